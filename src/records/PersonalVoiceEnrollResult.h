/*
 * Plain result record that starts out as a failure with no voice and no error text.
 */
#pragma once

#include "records/PersonalVoiceItem.h"

#include <optional>
#include <QString>

// The PC's verdict on a single-take enrolment.
struct PersonalVoiceEnrollResult {
    bool ok = false;
    std::optional<PersonalVoiceItem> voice;
    // Empty optional means no value was given, which differs from an empty string.
    std::optional<QString> activeAssistantVoice;
    QString errorCode;
    QString errorMessage;
    QString transcript;
    QString heardDigits;

    bool operator==(const PersonalVoiceEnrollResult &) const = default;
};
