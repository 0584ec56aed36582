/*
 * Converts linked PC records to and from JSON, one object per record, with the list forms
 * delegating to the shared record-list templates, which call toJson() and fromJson() for each
 * element.
 */
#include "records/CloudLinkedPc.h"

#include "records/JsonRecordList.h"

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
    // A missing key reads as an undefined value and fails these checks just like a wrong type;
    // unknown extra keys are ignored.
    if (!id.isString() || !name.isString() || !seen.isDouble() || !platform.isString())
        return std::nullopt;
    // Filled by position, so this order must match the member declarations; swapped strings would
    // still compile.
    return CloudLinkedPc{id.toString(), name.toString(), seen.toDouble(), platform.toString()};
}

QByteArray CloudLinkedPc::encodeList(const QList<CloudLinkedPc> &list) {
    return encodeJsonRecordList(list);
}

// "[]" gives an empty list, whereas empty input is a parse error and gives nullopt.
std::optional<QList<CloudLinkedPc>> CloudLinkedPc::decodeList(const QByteArray &json) {
    return decodeJsonRecordList<CloudLinkedPc>(json);
}
