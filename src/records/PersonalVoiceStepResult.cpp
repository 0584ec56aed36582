/*
 * Matches the trimmed, lower-cased error code against those that end a challenge; any other code,
 * or none, gives false.
 */
#include "records/PersonalVoiceStepResult.h"

bool PersonalVoiceStepResult::requiresNewChallenge() const {
    const QString code = errorCode.trimmed().toLower();
    return code == QLatin1String("challenge_expired") ||
           code == QLatin1String("challenge_not_found_or_expired") ||
           code == QLatin1String("challenge_already_used") ||
           code == QLatin1String("step_max_retries_exceeded") ||
           code == QLatin1String("voice_quota_exceeded");
}
