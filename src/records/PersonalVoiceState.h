/*
 * Value record of the voice list and quota, whose derived answers are computed from the members
 * and so cannot go stale.
 */
#pragma once

#include "records/PersonalVoiceItem.h"

#include <optional>
#include <QList>
#include <QObject>
#include <QString>

// The PC's voice list with the active assistant voice and the quota.
struct PersonalVoiceState {
    Q_GADGET
    Q_PROPERTY(QList<PersonalVoiceItem> voices MEMBER voices)
    Q_PROPERTY(QString activeAssistantVoice MEMBER activeAssistantVoice)
    Q_PROPERTY(qint64 limit MEMBER limit)
    Q_PROPERTY(bool unlimited MEMBER unlimited)
    Q_PROPERTY(qint64 currentCount MEMBER currentCount)
    Q_PROPERTY(QString consentVersion MEMBER consentVersion)
    Q_PROPERTY(bool isQuotaReached READ isQuotaReached)
    Q_PROPERTY(QString quotaBadgeText READ quotaBadgeText)
public:
    QList<PersonalVoiceItem> voices;
    // Lacks the "pv:" prefix, so activeVoiceItem() finds nothing until a personal voice is active.
    QString activeAssistantVoice = QStringLiteral("default");
    qint64 limit = 1; // negative: no limit
    // Overrides the limit, whatever its value.
    bool unlimited = false;
    qint64 currentCount = 0;
    QString consentVersion = QStringLiteral("personal_voice_terms_v1.0");

    bool isQuotaReached() const;
    // "3/5", or "3/∞" without a limit.
    QString quotaBadgeText() const;
    // Returns a copy, or nullopt when the active voice is not personal or is not in the list.
    std::optional<PersonalVoiceItem> activeVoiceItem() const;

    bool operator==(const PersonalVoiceState &) const = default;
};
