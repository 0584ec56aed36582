/*
 * Plain value record for one voice, also readable through gadget properties.
 */
#pragma once

#include <QObject>
#include <QString>

// An enrolled personal voice on the PC. Identity: id.
struct PersonalVoiceItem {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString voiceKey MEMBER voiceKey)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString lang MEMBER lang)
    Q_PROPERTY(QString createdAtUtc MEMBER createdAtUtc)
    Q_PROPERTY(QString enrolledFromDevice MEMBER enrolledFromDevice)
    Q_PROPERTY(qint64 takesFused MEMBER takesFused)
public:
    QString id;
    QString voiceKey;
    QString name;
    QString lang;
    // Kept as text; nothing here parses it or checks its form.
    QString createdAtUtc;
    QString enrolledFromDevice;
    qint64 takesFused = 0;

    // Compares all members, not just the id, so a renamed voice is unequal to its earlier copy.
    bool operator==(const PersonalVoiceItem &) const = default;
};
