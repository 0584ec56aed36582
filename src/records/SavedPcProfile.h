#pragma once

#include <optional>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// A PC this phone has paired with. Identity: pcId. Holds two secrets (token, ek), so lists of it are
// kept in the secure store only.
struct SavedPcProfile {
    Q_GADGET
    Q_PROPERTY(QString pcId MEMBER pcId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString lan MEMBER lan)
    Q_PROPERTY(QString ts MEMBER ts)
    Q_PROPERTY(QString ext MEMBER ext)
public:
    QString pcId;
    QString name;
    QString lan;
    QString ts;
    QString ext;
    QString token;
    QString ek;

    bool operator==(const SavedPcProfile &) const = default;

    // JSON form: keys equal to the field names, all required strings; extra keys are ignored.
    QJsonObject toJson() const;
    static std::optional<SavedPcProfile> fromJson(const QJsonValue &value);

    // A whole stored list: any element that does not decode fails the whole list.
    static QByteArray encodeList(const QList<SavedPcProfile> &list);
    static std::optional<QList<SavedPcProfile>> decodeList(const QByteArray &json);
};
