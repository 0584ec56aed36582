#pragma once

#include "records/PersonalVoiceChallenge.h"
#include "records/PersonalVoiceChallengeStep.h"
#include "records/PersonalVoiceEnrollResult.h"
#include "records/PersonalVoiceItem.h"
#include "records/PersonalVoiceState.h"
#include "records/PersonalVoiceStepResult.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// Readers of the PC's personal-voice answers, lenient like the other readers: missing or malformed
// values take defaults, numbers may come as text, and an object without its identity is left out.
namespace OrloPersonalVoiceReaders {

inline const QString kDefaultConsentVersion = QStringLiteral("personal_voice_terms_v1.0");

std::optional<PersonalVoiceItem> parseItem(const QJsonObject &obj);
std::optional<PersonalVoiceChallengeStep> parseStep(const QJsonObject &obj);

// The list answer (its "ok" already checked) into the state.
PersonalVoiceState parseState(const QJsonObject &obj);

// The challenge answer: nothing unless "ok" is true and "challenge_id" is not blank. sentLang is the
// language the request carried ("en" or "vi").
std::optional<PersonalVoiceChallenge> parseChallenge(const QJsonObject &obj, const QString &sentLang,
                                                     const QDateTime &now);

// The verdict on one take, all but the error code and text (the store words those). What the answer
// leaves out comes from the step the take was for; "ok" counts only as the boolean true.
PersonalVoiceStepResult parseStepResult(const QJsonObject &obj, qint64 sentStepIndex);
// The verdict on a one-take enrolment, likewise.
PersonalVoiceEnrollResult parseEnrollResult(const QJsonObject &obj);
// The preview clip of an answer whose "ok" is true: "audio_b64" in strict standard base64, at least
// one byte; nothing otherwise.
std::optional<QByteArray> parsePreviewAudio(const QJsonObject &obj);

// "en" when the language trimmed and lower-cased begins with "en", else "vi".
QString requestLang(const QString &lang);

// A text member trimmed; nothing when absent or not a string.
std::optional<QString> trimmedString(const QJsonObject &obj, const QString &key);

} // namespace OrloPersonalVoiceReaders
