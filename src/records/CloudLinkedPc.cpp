#include "records/CloudLinkedPc.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject CloudLinkedPc::toJson() const {
    return QJsonObject{{QStringLiteral("pcId"), pcId},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("lastSeenAt"), lastSeenAt},
                       {QStringLiteral("platform"), platform}};
}

std::optional<CloudLinkedPc> CloudLinkedPc::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QLatin1String("pcId"));
    const QJsonValue name = o.value(QLatin1String("name"));
    const QJsonValue seen = o.value(QLatin1String("lastSeenAt"));
    const QJsonValue platform = o.value(QLatin1String("platform"));
    if (!id.isString() || !name.isString() || !seen.isDouble() || !platform.isString())
        return std::nullopt;
    return CloudLinkedPc{id.toString(), name.toString(), seen.toDouble(), platform.toString()};
}

QByteArray CloudLinkedPc::encodeList(const QList<CloudLinkedPc> &list) {
    QJsonArray a;
    for (const CloudLinkedPc &p : list)
        a.append(p.toJson());
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

std::optional<QList<CloudLinkedPc>> CloudLinkedPc::decodeList(const QByteArray &json) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<CloudLinkedPc> out;
    const QJsonArray a = doc.array();
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        auto p = fromJson(v);
        if (!p)
            return std::nullopt;
        out.append(*p);
    }
    return out;
}
