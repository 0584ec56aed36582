#pragma once

#include <optional>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// A PC linked to the cloud account. Identity: pcId.
struct CloudLinkedPc {
    Q_GADGET
    Q_PROPERTY(QString pcId MEMBER pcId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double lastSeenAt MEMBER lastSeenAt)
    Q_PROPERTY(QString platform MEMBER platform)
public:
    QString pcId;
    QString name;
    double lastSeenAt = 0; // seconds; 0 when unknown
    QString platform;

    bool operator==(const CloudLinkedPc &) const = default;

    // JSON form: "pcId", "name", "platform" strings and "lastSeenAt" a number, all required.
    QJsonObject toJson() const;
    static std::optional<CloudLinkedPc> fromJson(const QJsonValue &value);

    static QByteArray encodeList(const QList<CloudLinkedPc> &list);
    static std::optional<QList<CloudLinkedPc>> decodeList(const QByteArray &json);
};
