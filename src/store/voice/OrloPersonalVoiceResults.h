#pragma once

#include "records/PersonalVoiceChallenge.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A new enrolment challenge, or the reason there is none.
struct PersonalVoiceChallengeOutcome {
    std::optional<PersonalVoiceChallenge> challenge;
    QString errorCode;
    QString errorMessage;
};

// Select and delete: whether it worked, and the text to show when not.
struct PersonalVoiceActionResult {
    bool ok = false;
    QString errorMessage;
};

// A spoken sample of a voice (WAV bytes) with the sentence spoken, or the text of the failure.
struct PersonalVoicePreviewResult {
    std::optional<QByteArray> wavData;
    QString text;
    QString errorMessage;
};
