/*
 * Turns JSON answers into records, doing no I/O and keeping no state. The functions are layered:
 * trimmedString and textOr read single texts, parseItem and parseStep build one voice or one step,
 * and the readers of whole answers call those for lists and nested objects. The small readers
 * refuse an object that lacks its identity, and their caller then skips it or leaves the optional
 * empty. Other gaps get a default or stay blank.
 */
#include "store/voice/OrloPersonalVoiceReaders.h"

#include "store/conversation/OrloJsonNumber.h"

#include <QJsonArray>

#include <algorithm>

namespace OrloPersonalVoiceReaders {

// Absent, null and non-text values come back as nothing, while a blank text comes back as an empty
// string; parseChallenge depends on that difference.
std::optional<QString> trimmedString(const QJsonObject &obj, const QString &key) {
    const QJsonValue v = obj.value(key);
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString().trimmed();
}

namespace {

bool okTrue(const QJsonObject &obj) {
    const QJsonValue ok = obj.value(QStringLiteral("ok"));
    return ok.isBool() && ok.toBool();
}

QString textOr(const QJsonObject &obj, const QString &key, const QString &fallback) {
    const QString s = trimmedString(obj, key).value_or(QString());
    return s.isEmpty() ? fallback : s;
}

} // namespace

QString requestLang(const QString &lang) {
    // An empty language becomes "vi" as well, and so does "fr".
    return lang.trimmed().toLower().startsWith(u"en") ? QStringLiteral("en") : QStringLiteral("vi");
}

std::optional<PersonalVoiceItem> parseItem(const QJsonObject &obj) {
    PersonalVoiceItem item;
    item.id = trimmedString(obj, QStringLiteral("id")).value_or(QString());
    if (item.id.isEmpty()) {
        return std::nullopt;
    }
    // Built from the id, so it has to come after the id check: id "a1" without a key gives
    // "pv:a1".
    item.voiceKey = textOr(obj, QStringLiteral("voice_key"), QStringLiteral("pv:") + item.id);
    item.name = textOr(obj, QStringLiteral("name"), QStringLiteral("Personal Voice"));
    item.lang = trimmedString(obj, QStringLiteral("lang")).value_or(QString()).toLower();
    if (item.lang.isEmpty()) {
        item.lang = QStringLiteral("vi");
    }
    item.createdAtUtc = trimmedString(obj, QStringLiteral("created_at_utc")).value_or(QString());
    item.enrolledFromDevice =
        trimmedString(obj, QStringLiteral("enrolled_from_device")).value_or(QString()).toLower();
    if (item.enrolledFromDevice.isEmpty()) {
        item.enrolledFromDevice = QStringLiteral("pc");
    }
    item.takesFused = std::max<qint64>(1, OrloJsonNumber::intVal(obj.value(QStringLiteral("takes_fused"))));
    return item;
}

std::optional<PersonalVoiceChallengeStep> parseStep(const QJsonObject &obj) {
    PersonalVoiceChallengeStep step;
    step.stepIndex = OrloJsonNumber::intVal(obj.value(QStringLiteral("step_index")));
    if (step.stepIndex < 1) {
        return std::nullopt;
    }
    step.kind = trimmedString(obj, QStringLiteral("kind")).value_or(QString()).toLower();
    if (step.kind.isEmpty()) {
        step.kind = QStringLiteral("natural");
    }
    step.text = trimmedString(obj, QStringLiteral("text")).value_or(QString());
    // A step without text is dropped. The empty object that parseStepResult passes on for a
    // missing "next_step" therefore ends up as no step too.
    if (step.text.isEmpty()) {
        return std::nullopt;
    }
    step.otpDigits = trimmedString(obj, QStringLiteral("otp_digits")).value_or(QString());
    step.maxDurationSec = OrloJsonNumber::doubleVal(obj.value(QStringLiteral("max_duration_sec")));
    // Written as a negated test so that NaN takes the default too, not only 0 and below.
    if (!(step.maxDurationSec > 0)) {
        step.maxDurationSec = 8.0;
    }
    return step;
}

PersonalVoiceState parseState(const QJsonObject &obj) {
    PersonalVoiceState state;
    // toArray gives an empty list when "voices" is missing or not a list. A voice without an id is
    // skipped without failing the whole answer.
    for (const QJsonValue &v : obj.value(QStringLiteral("voices")).toArray()) {
        if (auto item = parseItem(v.toObject())) {
            state.voices.append(*item);
        }
    }
    state.activeAssistantVoice =
        textOr(obj, QStringLiteral("active_assistant_voice"), QStringLiteral("default"));
    // A present "limit" counts even when null (then 0); an absent one allows one voice.
    state.limit = obj.contains(QStringLiteral("limit"))
                      ? OrloJsonNumber::intVal(obj.value(QStringLiteral("limit")))
                      : 1;
    const QJsonValue unlimited = obj.value(QStringLiteral("unlimited"));
    // A boolean decides alone; without one a negative limit means unlimited, so -1 gives true and
    // 0 gives false. The limit must therefore be read first.
    state.unlimited = unlimited.isBool() ? unlimited.toBool() : state.limit < 0;
    // The fallback counts the voices kept above, so entries dropped by parseItem are not in it.
    state.currentCount = obj.contains(QStringLiteral("current_count"))
                             ? OrloJsonNumber::intVal(obj.value(QStringLiteral("current_count")))
                             : state.voices.size();
    state.consentVersion = textOr(obj, QStringLiteral("consent_version"), kDefaultConsentVersion);
    return state;
}

std::optional<PersonalVoiceChallenge> parseChallenge(const QJsonObject &obj, const QString &sentLang,
                                                     const QDateTime &now) {
    const QJsonValue ok = obj.value(QStringLiteral("ok"));
    if (!(ok.isBool() && ok.toBool())) {
        return std::nullopt;
    }
    PersonalVoiceChallenge c;
    c.challengeId = trimmedString(obj, QStringLiteral("challenge_id")).value_or(QString());
    if (c.challengeId.isEmpty()) {
        return std::nullopt;
    }
    c.lang = trimmedString(obj, QStringLiteral("lang")).value_or(QString()).toLower();
    if (c.lang.isEmpty()) {
        c.lang = sentLang;
    }
    c.otpDigits = trimmedString(obj, QStringLiteral("otp_digits")).value_or(QString());
    // Only an absent or non-text value is rebuilt, by joining the digits with spaces: "4821"
    // becomes "4 8 2 1". A blank text that was sent stays blank.
    if (auto spaced = trimmedString(obj, QStringLiteral("otp_spaced"))) {
        c.otpSpaced = *spaced;
    } else {
        QStringList chars;
        for (const QChar ch : c.otpDigits) {
            chars.append(QString(ch));
        }
        c.otpSpaced = chars.join(u' ');
    }
    c.consentLine = trimmedString(obj, QStringLiteral("consent_line")).value_or(QString());
    c.sentence = trimmedString(obj, QStringLiteral("sentence")).value_or(QString());
    if (auto prompt = trimmedString(obj, QStringLiteral("prompt_text"))) {
        c.promptText = *prompt;
    } else {
        c.promptText = (c.consentLine + u' ' + c.sentence).trimmed();
    }
    c.expiresInSec = OrloJsonNumber::intVal(obj.value(QStringLiteral("expires_in_sec")));
    if (c.expiresInSec < 1) {
        c.expiresInSec = 360;
    }
    // Raises short lifetimes after the default is in: 0 has become 360, 10 becomes 30, and 120
    // stays.
    c.expiresInSec = std::max<qint64>(c.expiresInSec, 30);
    auto positiveOr = [&obj](const char *key, double fallback) {
        const double v = OrloJsonNumber::doubleVal(obj.value(QLatin1String(key)));
        return v > 0 ? v : fallback;
    };
    c.stepMinDurationSec = positiveOr("step_min_duration_sec", 2.2);
    c.stepMaxDurationSec = positiveOr("step_max_duration_sec", 8.0);
    c.minDurationSec = positiveOr("min_duration_sec", 4.2);
    c.maxDurationSec = positiveOr("max_duration_sec", 30.0);
    for (const QJsonValue &v : obj.value(QStringLiteral("steps")).toArray()) {
        if (auto step = parseStep(v.toObject())) {
            c.steps.append(*step);
        }
    }
    // Orders the steps by index whatever order they came in. The sort is stable, so steps with the
    // same index keep their order of arrival; duplicates are not removed.
    std::stable_sort(c.steps.begin(), c.steps.end(),
                     [](const auto &a, const auto &b) { return a.stepIndex < b.stepIndex; });
    // An answer with no usable step still yields one, made from the challenge's own texts and
    // digits. This needs stepMaxDurationSec, set above, and comes before the total so that the
    // fallback count includes the new step.
    if (c.steps.isEmpty()) {
        PersonalVoiceChallengeStep step;
        step.stepIndex = 1;
        step.kind = QStringLiteral("consent_otp");
        step.text = c.consentLine.isEmpty() ? c.promptText : c.consentLine;
        step.otpDigits = c.otpDigits;
        step.maxDurationSec = c.stepMaxDurationSec;
        c.steps.append(step);
    }
    c.totalSteps = OrloJsonNumber::intVal(obj.value(QStringLiteral("total_steps")));
    if (c.totalSteps < 1) {
        c.totalSteps = c.steps.size();
    }
    c.createdAt = now;
    return c;
}

PersonalVoiceStepResult parseStepResult(const QJsonObject &obj, qint64 sentStepIndex) {
    auto intOr = [&obj](const char *key, qint64 fallback) {
        // Counts and indexes start at 1 here, so 0 and below are treated as missing.
        const qint64 v = OrloJsonNumber::intVal(obj.value(QLatin1String(key)));
        return v < 1 ? fallback : v;
    };
    PersonalVoiceStepResult r;
    r.ok = okTrue(obj);
    r.totalSteps = intOr("total_steps", 5);
    r.stepIndex = intOr("step_index", sentStepIndex);
    // A refused take leaves only the steps before it as done: a failure on step 3 gives 2. The
    // early return keeps the completed flag, the next step and the voice at their initial values.
    if (!r.ok) {
        r.completedSteps = std::max<qint64>(0, sentStepIndex - 1);
        r.transcript = trimmedString(obj, QStringLiteral("transcript")).value_or(QString());
        r.heardDigits = trimmedString(obj, QStringLiteral("heard_digits")).value_or(QString());
        return r;
    }
    const QJsonValue completed = obj.value(QStringLiteral("completed"));
    r.completed = completed.isBool() && completed.toBool();
    // Without a usable count, an accepted take 3 counts as three steps done and a completed set as
    // five.
    r.completedSteps = intOr("completed_steps", r.completed ? 5 : sentStepIndex);
    r.nextStep = parseStep(obj.value(QStringLiteral("next_step")).toObject());
    r.voice = parseItem(obj.value(QStringLiteral("voice")).toObject());
    r.activeAssistantVoice = trimmedString(obj, QStringLiteral("active_assistant_voice"));
    return r;
}

// The transcript and heard digits are filled on failure only, the voice and active voice on
// success only, so look at ok before reading either group.
PersonalVoiceEnrollResult parseEnrollResult(const QJsonObject &obj) {
    PersonalVoiceEnrollResult r;
    r.ok = okTrue(obj);
    if (!r.ok) {
        r.transcript = trimmedString(obj, QStringLiteral("transcript")).value_or(QString());
        r.heardDigits = trimmedString(obj, QStringLiteral("heard_digits")).value_or(QString());
        return r;
    }
    r.voice = parseItem(obj.value(QStringLiteral("voice")).toObject());
    r.activeAssistantVoice = trimmedString(obj, QStringLiteral("active_assistant_voice"));
    return r;
}

std::optional<QByteArray> parsePreviewAudio(const QJsonObject &obj) {
    if (!okTrue(obj)) {
        return std::nullopt;
    }
    const QJsonValue audio = obj.value(QStringLiteral("audio_b64"));
    if (!audio.isString()) {
        return std::nullopt;
    }
    // Strict: padded to whole groups of four, and any character outside the standard alphabet fails
    // the decoding (Qt alone would accept a text without its padding).
    const QByteArray text = audio.toString().toLatin1();
    // Seven characters fail here. An empty text passes, since 0 is a multiple of 4, and is caught
    // by the test for empty bytes below.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace OrloPersonalVoiceReaders
