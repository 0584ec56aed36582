#pragma once

#include "records/PersonalVoiceChallengeStep.h"
#include "records/PersonalVoiceItem.h"

#include <optional>
#include <QString>

// The PC's verdict on one recorded take.
struct PersonalVoiceStepResult {
    bool ok = false;
    bool completed = false;
    qint64 stepIndex = 0;
    qint64 completedSteps = 0;
    qint64 totalSteps = 0;
    std::optional<PersonalVoiceChallengeStep> nextStep;
    std::optional<PersonalVoiceItem> voice;
    std::optional<QString> activeAssistantVoice;
    QString errorCode;
    QString errorMessage;
    QString transcript;
    QString heardDigits;

    // Errors after which the challenge cannot be continued.
    bool requiresNewChallenge() const;

    bool operator==(const PersonalVoiceStepResult &) const = default;
};
