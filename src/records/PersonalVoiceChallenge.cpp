/*
 * Looks for a step by its own number first, and by position only when none bears that number.
 */
#include "records/PersonalVoiceChallenge.h"

std::optional<PersonalVoiceChallengeStep> PersonalVoiceChallenge::step(qint64 n) const {
    for (const PersonalVoiceChallengeStep &s : steps) {
        if (s.stepIndex == n)
            return s;
    }
    if (n >= 1 && n <= steps.size())
        return steps.at(n - 1);
    return std::nullopt;
}
