/*
 * Derives the quota answers and the active voice from the stored state on each call.
 */
#include "records/PersonalVoiceState.h"

bool PersonalVoiceState::isQuotaReached() const {
    if (unlimited)
        return false;
    // A limit of 0 is reached at once, even with no voices.
    return limit >= 0 && currentCount >= limit;
}

QString PersonalVoiceState::quotaBadgeText() const {
    if (!unlimited && limit >= 0)
        return QString::number(currentCount) + QLatin1Char('/') + QString::number(limit);
    return QString::number(currentCount) + QStringLiteral("/\u221E");
}

std::optional<PersonalVoiceItem> PersonalVoiceState::activeVoiceItem() const {
    if (!activeAssistantVoice.startsWith(QLatin1String("pv:")))
        return std::nullopt;
    for (const PersonalVoiceItem &v : voices) {
        // Either form matches: the voice's own key, or "pv:" followed by its id.
        if (v.voiceKey == activeAssistantVoice || QStringLiteral("pv:") + v.id == activeAssistantVoice)
            return v;
    }
    return std::nullopt;
}
