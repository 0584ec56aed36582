/*
 * Turns paired-PC records into JSON and back, singly or as a whole list. Writing and reading use
 * the same seven string keys, so a field added on one side must be added on the other too, or
 * saved records lose it or fail to load. The list calls leave the work to the shared record-list
 * helpers.
 */
#include "records/SavedPcProfile.h"

#include "records/JsonRecordList.h"

namespace {
bool readString(const QJsonObject &o, const char *key, QString &out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}
} // namespace

QJsonObject SavedPcProfile::toJson() const {
    return QJsonObject{{QStringLiteral("pcId"), pcId}, {QStringLiteral("name"), name},
                       {QStringLiteral("lan"), lan},   {QStringLiteral("ts"), ts},
                       {QStringLiteral("ext"), ext},   {QStringLiteral("token"), token},
                       {QStringLiteral("ek"), ek}};
}

std::optional<SavedPcProfile> SavedPcProfile::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SavedPcProfile p;
    // Reading stops at the first key that is missing or not a string; an empty string passes.
    if (!readString(o, "pcId", p.pcId) || !readString(o, "name", p.name) || !readString(o, "lan", p.lan) ||
        !readString(o, "ts", p.ts) || !readString(o, "ext", p.ext) || !readString(o, "token", p.token) ||
        !readString(o, "ek", p.ek))
        return std::nullopt;
    return p;
}

QByteArray SavedPcProfile::encodeList(const QList<SavedPcProfile> &list) {
    return encodeJsonRecordList(list);
}

std::optional<QList<SavedPcProfile>> SavedPcProfile::decodeList(const QByteArray &json) {
    return decodeJsonRecordList<SavedPcProfile>(json);
}
