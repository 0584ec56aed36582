#pragma once

// Stored lists of records kept as one compact JSON array. T gives toJson() and a static
// fromJson(QJsonValue) returning std::optional<T>.

#include <optional>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>

template <typename T> QByteArray encodeJsonRecordList(const QList<T> &list) {
    QJsonArray a;
    for (const T &item : list)
        a.append(item.toJson());
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Any element that does not decode fails the whole list, so a damaged list is never half-read.
template <typename T> std::optional<QList<T>> decodeJsonRecordList(const QByteArray &json) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<T> out;
    const QJsonArray a = doc.array();
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        auto item = T::fromJson(v);
        if (!item)
            return std::nullopt;
        out.append(*item);
    }
    return out;
}
