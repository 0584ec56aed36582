/*
 * Plain value record whose members are also gadget properties, so QML and other property-based
 * code can read and write them without a QObject.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The PC's settings mirrored on the phone, starting from the values used before the PC reported any.
struct OrloServerSettings {
    // The macro leaves the access level at private, hence the "public:" before the members.
    Q_GADGET
    Q_PROPERTY(QString lang MEMBER lang)
    Q_PROPERTY(QString uiTheme MEMBER uiTheme)
    Q_PROPERTY(QString chatTargetMode MEMBER chatTargetMode)
    Q_PROPERTY(bool autoSpeak MEMBER autoSpeak)
    Q_PROPERTY(bool narrateIdeTasks MEMBER narrateIdeTasks)
    Q_PROPERTY(bool autoRoutePinned MEMBER autoRoutePinned)
    Q_PROPERTY(bool passiveHotword MEMBER passiveHotword)
    Q_PROPERTY(bool playOnPc MEMBER playOnPc)
    Q_PROPERTY(QString speakerId MEMBER speakerId)
    Q_PROPERTY(QStringList availableVoices MEMBER availableVoices)
    Q_PROPERTY(QString orloBrainSource MEMBER orloBrainSource)
    Q_PROPERTY(QString orloApiProvider MEMBER orloApiProvider)
    Q_PROPERTY(QString orloApiModel MEMBER orloApiModel)
    Q_PROPERTY(bool orloApiKeySet MEMBER orloApiKeySet)
public:
    QString lang = QStringLiteral("en");
    QString uiTheme = QStringLiteral("system");
    QString chatTargetMode = QStringLiteral("orlo");
    bool autoSpeak = true;
    bool narrateIdeTasks = true;
    bool autoRoutePinned = true;
    bool passiveHotword = true;
    bool playOnPc = false;
    QString speakerId;
    // Order counts in the comparison below: the same voices listed in another order make two
    // settings unequal.
    QStringList availableVoices;
    QString orloBrainSource = QStringLiteral("auto");
    QString orloApiProvider;
    QString orloApiModel;
    // Tells only whether a key is set; the key itself has no place in this record.
    bool orloApiKeySet = false;

    // Compares member by member, so a member added later takes part without a change here.
    bool operator==(const OrloServerSettings &) const = default;
};
