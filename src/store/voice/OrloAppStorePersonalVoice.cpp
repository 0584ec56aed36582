// Personal voices on the PC: list, enrolment challenge, recorded takes, select, preview and delete.

#include "records/OrloCrypto.h"
#include "records/OrloPrefs.h"
#include "records/OrloUnicodeScalars.h"
#include "store/account/OrloBusyHold.h"
#include "store/conversation/OrloJsonNumber.h"
#include "store/conversation/OrloUploader.h"
#include "store/OrloAppStore.h"
#include "store/OrloLinkRules.h"
#include "store/voice/OrloPersonalVoiceBodies.h"
#include "store/voice/OrloPersonalVoiceErrors.h"
#include "store/voice/OrloPersonalVoiceReaders.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

// Calls the PC's personal voice endpoints and keeps m_personalVoiceState, the local copy of the
// voice list and the active voice, in step with the answers. The calls refuse at once when no PC
// is paired, send their request, and on resuming check through a QPointer that the store still
// exists before they touch it. A failure becomes an error code and a message in the interface
// language. Finished enrolments and deletions patch the local copy and then fetch the list again;
// selecting a voice only patches it, while challenge and preview leave it alone.
const QString kBase = QStringLiteral("/api/personal-voices");
const QString kScheme = QStringLiteral("aes-256-gcm-v1");
constexpr double kListTimeoutSec = 12;
constexpr double kChallengeTimeoutSec = 15;
constexpr double kEnrollTimeoutSec = 90;
constexpr double kPreviewTimeoutSec = 45;

// Only a JSON true counts: a missing "ok", the number 1 or the string "true" is read as a failure.
bool okTrue(const QJsonObject &obj) {
    const QJsonValue ok = obj.value(QStringLiteral("ok"));
    return ok.isBool() && ok.toBool();
}

// The error code of a failed call: no answer is a network error; else the PC's "error" as received;
// else an authorisation refusal; else the call's own fallback.
QString failureCode(const std::optional<QJsonObject> &reply, const QString &fallback) {
    if (!reply) {
        return QStringLiteral("network_error");
    }
    const QJsonValue error = reply->value(QStringLiteral("error"));
    if (error.isString()) {
        // Any string wins here, even an empty one, so auth_error and the fallback are reached only
        // when "error" is missing or not a string.
        return error.toString();
    }
    const QJsonValue auth = reply->value(QStringLiteral("auth_error"));
    if (auth.isBool() && auth.toBool()) {
        return QStringLiteral("auth_error");
    }
    return fallback;
}

} // namespace

std::optional<PersonalVoiceItem> OrloAppStore::parsePersonalVoiceItem(const QJsonObject &obj) {
    return OrloPersonalVoiceReaders::parseItem(obj);
}

std::optional<PersonalVoiceChallengeStep>
OrloAppStore::parsePersonalVoiceChallengeStep(const QJsonObject &obj) {
    return OrloPersonalVoiceReaders::parseStep(obj);
}

QString OrloAppStore::personalVoiceErrorMessage(const QString &code, const std::optional<QJsonObject> &resp,
                                                const QString &lang) const {
    // The message also depends on the voice state held at this moment, not only on the code and
    // the answer.
    return OrloPersonalVoiceErrors::message(code, resp, lang, m_personalVoiceState);
}

void OrloAppStore::beginPersonalVoiceBusy() {
    // Counts the calls in progress, so that overlapping ones share one flag: two begins give 2,
    // the first end leaves 1 and the flag stays on, the second end gives 0 and turns it off.
    ++m_personalVoiceBusyCount;
    setIsPersonalVoiceBusy(true);
}

void OrloAppStore::endPersonalVoiceBusy() {
    // Held at 0 because a surplus end would otherwise leave -1, and then two later begins would
    // reach only 1, with the flag going off while one of them is still running.
    m_personalVoiceBusyCount = std::max(0, m_personalVoiceBusyCount - 1);
    setIsPersonalVoiceBusy(m_personalVoiceBusyCount > 0);
}

OrloHeaderList OrloAppStore::personalVoiceExtraHeaders() const {
    // Sealed answers are asked for only when the stored key could open them; without a valid key
    // the header is left out.
    if (!OrloCrypto::isValidKeyB64(m_prefs->e2eeKeyB64())) {
        return {};
    }
    return {{QByteArrayLiteral("X-Orlo-Accept-E2EE"), kScheme.toLatin1()}};
}

namespace {

// GET and DELETE answers arrive as bytes: a JSON object, opened when it is an envelope that the
// stored key opens (otherwise kept as it came, and then it fails the "ok" test).
std::optional<QJsonObject> openRawReply(const std::optional<QByteArray> &bytes, const QString &keyB64) {
    if (!bytes) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject()) {
        // Bytes that are not a JSON object give the same result as no answer at all, so
        // deletePersonalVoice reports both as a network error.
        return std::nullopt;
    }
    QJsonObject obj = doc.object();
    const QJsonValue scheme = obj.value(QStringLiteral("e2ee"));
    // The scheme name is compared without regard to case, and a plain answer without "e2ee" passes
    // through unchanged.
    if (!obj.isEmpty() && scheme.isString() && scheme.toString().compare(kScheme, Qt::CaseInsensitive) == 0 &&
        OrloCrypto::isValidKeyB64(keyB64)) {
        if (auto opened = OrloCrypto::decryptEnvelope(obj, keyB64)) {
            obj = *opened;
        }
    }
    return obj;
}

} // namespace

QCoro::Task<std::optional<PersonalVoiceState>> OrloAppStore::fetchPersonalVoices() {
    if (!m_prefs->isPaired()) {
        // Without a pairing the list is emptied, so voices of a PC that is no longer paired do not
        // stay on show.
        setPersonalVoiceState(PersonalVoiceState{});
        co_return std::nullopt;
    }
    QPointer<OrloAppStore> self(this);
    // Noted before the request, to tell after the wait whether the pairing has changed in the
    // meantime.
    const int epoch = activePairingEpoch;
    OrloBusyHold busy(this, OrloBusyHold::Kind::PersonalVoice);
    const std::optional<QByteArray> bytes = co_await requestRawData(
        QStringLiteral("GET"), kBase, std::nullopt, std::nullopt, true, kListTimeoutSec,
        QStringLiteral("application/json"), personalVoiceExtraHeaders(), false);
    // The store may be destroyed while the request is awaited, so from here on members are reached
    // through self and not through this.
    if (!self) {
        co_return std::nullopt;
    }
    const std::optional<QJsonObject> reply = openRawReply(bytes, self->m_prefs->e2eeKeyB64());
    if (!reply || reply->isEmpty() || !okTrue(*reply)) {
        // A failed fetch leaves the last known list in place; the caller learns of it from the
        // empty result.
        co_return std::nullopt;
    }
    const PersonalVoiceState state = OrloPersonalVoiceReaders::parseState(*reply);
    // Another PC's list never replaces this one's.
    if (self->activePairingEpoch == epoch) {
        self->setPersonalVoiceState(state);
    }
    // The caller gets the parsed list even when the pairing has changed; only the store's own copy
    // is guarded by the epoch.
    co_return state;
}

QCoro::Task<PersonalVoiceChallengeOutcome>
OrloAppStore::createPersonalVoiceChallenge(QString lang, bool ownerOrConsent, bool noImpersonationOrFraud,
                                           bool contentResponsibilityAndLaw) {
    // Taken before the request, so the messages keep the language the call began with. It is
    // separate from lang, which goes to the PC.
    const QString uiLang = effectiveLang();
    if (!m_prefs->isPaired()) {
        const QString code = QStringLiteral("not_paired");
        co_return PersonalVoiceChallengeOutcome{std::nullopt, code,
                                                personalVoiceErrorMessage(code, {}, uiLang)};
    }
    // All three statements must be confirmed before anything is sent, which is why the body below
    // can state each of them as true.
    if (!ownerOrConsent || !noImpersonationOrFraud || !contentResponsibilityAndLaw) {
        const QString code = QStringLiteral("missing_consent");
        co_return PersonalVoiceChallengeOutcome{std::nullopt, code,
                                                personalVoiceErrorMessage(code, {}, uiLang)};
    }
    const QString sentLang = OrloPersonalVoiceReaders::requestLang(lang);
    // The version comes from the voice state held now; while that names none, for instance before
    // a list has been fetched, the built-in default is sent.
    QString consentVersion = m_personalVoiceState.consentVersion;
    if (consentVersion.isEmpty()) {
        consentVersion = OrloPersonalVoiceReaders::kDefaultConsentVersion;
    }
    const QJsonObject body{
        {QStringLiteral("lang"), sentLang},
        {QStringLiteral("source_device"), QStringLiteral("ios")},
        {QStringLiteral("consent"),
         QJsonObject{{QStringLiteral("consent_version"), consentVersion},
                     {QStringLiteral("checkboxes"),
                      QJsonObject{{QStringLiteral("owner_or_consent"), true},
                                  {QStringLiteral("no_impersonation_or_fraud"), true},
                                  {QStringLiteral("content_responsibility_and_law"), true}}}}},
    };
    QPointer<OrloAppStore> self(this);
    const std::optional<QJsonObject> reply =
        co_await requestJson(QStringLiteral("POST"), kBase + QStringLiteral("/challenge"), body, true,
                             kChallengeTimeoutSec, true, personalVoiceExtraHeaders(), false);
    if (!self) {
        // An empty outcome, with neither challenge nor error code: the message would need the
        // store, which is gone.
        co_return PersonalVoiceChallengeOutcome{};
    }
    if (reply) {
        // The language sent and the present UTC time go to the reader along with the answer. An
        // answer without a readable challenge falls through to the error path, and if it names no
        // error itself the code is challenge_failed.
        if (auto challenge =
                OrloPersonalVoiceReaders::parseChallenge(*reply, sentLang, QDateTime::currentDateTimeUtc())) {
            co_return PersonalVoiceChallengeOutcome{challenge, QString(), QString()};
        }
    }
    const QString code = failureCode(reply, QStringLiteral("challenge_failed"));
    co_return PersonalVoiceChallengeOutcome{std::nullopt, code,
                                            self->personalVoiceErrorMessage(code, reply, uiLang)};
}

QCoro::Task<PersonalVoiceStepResult>
OrloAppStore::enrollPersonalVoiceStep(QString challengeId, qint64 stepIndex, QString displayName,
                                      QByteArray wavData, bool setAsDefault) {
    const QString uiLang = effectiveLang();
    PersonalVoiceStepResult failed;
    // The failure result is filled in up front, because the early returns below hand it back with
    // only the code and the message added.
    failed.stepIndex = stepIndex;
    // Steps count from 1, so a failure in step 3 reports 2 completed steps. A step index of 0
    // gives 0 and not -1.
    failed.completedSteps = std::max<qint64>(0, stepIndex - 1);
    failed.totalSteps = 5;
    // Pairing is checked before the key, so an unpaired phone reports not_paired even when it has
    // no valid key either.
    if (!m_prefs->isPaired()) {
        failed.errorCode = QStringLiteral("not_paired");
        failed.errorMessage = personalVoiceErrorMessage(failed.errorCode, {}, uiLang);
        co_return failed;
    }
    // A recorded voice leaves the phone only sealed.
    if (!OrloCrypto::isValidKeyB64(m_prefs->e2eeKeyB64())) {
        failed.errorCode = QStringLiteral("e2ee_required");
        failed.errorMessage = personalVoiceErrorMessage(failed.errorCode, {}, uiLang);
        co_return failed;
    }
    const QJsonObject body =
        OrloPersonalVoiceBodies::enrollStep(challengeId, stepIndex, displayName, wavData, setAsDefault);
    wavData.clear(); // the body holds the only copy now
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::PersonalVoice);
    const std::optional<QJsonObject> reply =
        co_await requestJson(QStringLiteral("POST"), kBase + QStringLiteral("/enroll-step"), body, true,
                             kEnrollTimeoutSec, true, personalVoiceExtraHeaders(), true);
    if (!self) {
        // Carries the step numbers but no code or message, as the message would need the store.
        co_return failed;
    }
    if (!reply) {
        failed.errorCode = QStringLiteral("network_error");
        failed.errorMessage = self->personalVoiceErrorMessage(failed.errorCode, {}, uiLang);
        co_return failed;
    }
    PersonalVoiceStepResult result = OrloPersonalVoiceReaders::parseStepResult(*reply, stepIndex);
    // From here the parsed result is returned instead of the prepared failure, so what the PC's
    // answer says about progress is kept.
    if (!result.ok) {
        result.errorCode = failureCode(reply, QStringLiteral("enroll_failed"));
        result.errorMessage = self->personalVoiceErrorMessage(result.errorCode, reply, uiLang);
        co_return result;
    }
    // The steps before the last leave the voice state alone; only a completed enrolment adds a
    // voice and is worth a new fetch.
    if (result.completed) {
        if (result.activeAssistantVoice && !result.activeAssistantVoice->isEmpty()) {
            // The state is copied after the wait, so a list that arrived in the meantime is kept
            // and only the active voice changes. Setting it here makes the choice hold even if the
            // fetch below fails.
            PersonalVoiceState state = self->m_personalVoiceState;
            state.activeAssistantVoice = *result.activeAssistantVoice;
            self->setPersonalVoiceState(state);
        }
        // The outcome of the fetch is ignored, since the enrolment has already succeeded. The
        // store may go away during this second wait, so only the local result is used after it.
        co_await self->fetchPersonalVoices();
    }
    co_return result;
}

QCoro::Task<PersonalVoiceEnrollResult> OrloAppStore::enrollPersonalVoice(QString challengeId,
                                                                         QString displayName,
                                                                         QByteArray wavData,
                                                                         bool setAsDefault) {
    const QString uiLang = effectiveLang();
    PersonalVoiceEnrollResult failed;
    if (!m_prefs->isPaired()) {
        failed.errorCode = QStringLiteral("not_paired");
        failed.errorMessage = personalVoiceErrorMessage(failed.errorCode, {}, uiLang);
        co_return failed;
    }
    // Checked before the body is built, so without a valid key no request with the recording is
    // made at all.
    if (!OrloCrypto::isValidKeyB64(m_prefs->e2eeKeyB64())) {
        failed.errorCode = QStringLiteral("e2ee_required");
        failed.errorMessage = personalVoiceErrorMessage(failed.errorCode, {}, uiLang);
        co_return failed;
    }
    const QJsonObject body = OrloPersonalVoiceBodies::enroll(challengeId, displayName, wavData, setAsDefault);
    // Must follow the building of the body, which reads the recording. Without it this coroutine
    // would hold on to the bytes through a wait of up to 90 seconds.
    wavData.clear();
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::PersonalVoice);
    const std::optional<QJsonObject> reply =
        co_await requestJson(QStringLiteral("POST"), kBase + QStringLiteral("/enroll"), body, true,
                             kEnrollTimeoutSec, true, personalVoiceExtraHeaders(), true);
    if (!self) {
        co_return failed;
    }
    if (!reply) {
        // With no answer this gives network_error; the fallback enroll_failed can only come from
        // the call further down, where there is an answer.
        failed.errorCode = failureCode(reply, QStringLiteral("enroll_failed"));
        failed.errorMessage = self->personalVoiceErrorMessage(failed.errorCode, reply, uiLang);
        co_return failed;
    }
    PersonalVoiceEnrollResult result = OrloPersonalVoiceReaders::parseEnrollResult(*reply);
    if (!result.ok) {
        result.errorCode = failureCode(reply, QStringLiteral("enroll_failed"));
        result.errorMessage = self->personalVoiceErrorMessage(result.errorCode, reply, uiLang);
        co_return result;
    }
    // An answer that names no active voice, or an empty one, leaves the current choice as it is.
    if (result.activeAssistantVoice && !result.activeAssistantVoice->isEmpty()) {
        PersonalVoiceState state = self->m_personalVoiceState;
        state.activeAssistantVoice = *result.activeAssistantVoice;
        self->setPersonalVoiceState(state);
    }
    // Brings in the new voice itself, which the patch above does not add to the list.
    co_await self->fetchPersonalVoices();
    co_return result;
}

QCoro::Task<PersonalVoiceActionResult> OrloAppStore::selectPersonalVoice(QString voiceKey) {
    const QString uiLang = effectiveLang();
    if (!m_prefs->isPaired()) {
        co_return PersonalVoiceActionResult{
            false, personalVoiceErrorMessage(QStringLiteral("not_paired"), {}, uiLang)};
    }
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::PersonalVoice);
    // Built first: GCC 12 cannot keep a braced temporary alive across the suspension.
    const QJsonObject body{{QStringLiteral("voice_key"), voiceKey}};
    const std::optional<QJsonObject> reply =
        co_await requestJson(QStringLiteral("POST"), kBase + QStringLiteral("/select"), body, true,
                             kListTimeoutSec, true, personalVoiceExtraHeaders(), false);
    if (!self) {
        co_return PersonalVoiceActionResult{};
    }
    // Both a missing answer and one without a true "ok" end here, and the local choice stays on
    // the voice used before.
    if (!reply || !okTrue(*reply)) {
        const QString code = failureCode(reply, QStringLiteral("select_failed"));
        co_return PersonalVoiceActionResult{false, self->personalVoiceErrorMessage(code, reply, uiLang)};
    }
    const QJsonValue active = reply->value(QStringLiteral("active_assistant_voice"));
    // The PC's word goes before the key that was asked for: with no string in the answer, " v1 "
    // becomes "v1".
    QString key = (active.isString() ? active.toString() : voiceKey).trimmed();
    // A key that is blank after trimming stands for the default voice, so the active voice is not
    // left empty here.
    if (key.isEmpty()) {
        key = QStringLiteral("default");
    }
    // Copied after the wait so that a list fetched meanwhile survives. No new fetch follows,
    // because selecting changes nothing but the active voice.
    PersonalVoiceState state = self->m_personalVoiceState;
    state.activeAssistantVoice = key;
    self->setPersonalVoiceState(state);
    co_return PersonalVoiceActionResult{true, QString()};
}

QCoro::Task<PersonalVoicePreviewResult> OrloAppStore::previewPersonalVoice(QString voiceKey, QString lang) {
    const QString uiLang = effectiveLang();
    if (!m_prefs->isPaired()) {
        co_return PersonalVoicePreviewResult{
            std::nullopt, QString(), personalVoiceErrorMessage(QStringLiteral("not_paired"), {}, uiLang)};
    }
    // The sound is asked for as base64 inside JSON because requestJson hands back a JSON object
    // and not raw bytes.
    const QJsonObject body{{QStringLiteral("voice_key"), voiceKey},
                           {QStringLiteral("lang"), OrloPersonalVoiceReaders::requestLang(lang)},
                           {QStringLiteral("as_json_b64"), true}};
    QPointer<OrloAppStore> self(this);
    const std::optional<QJsonObject> reply =
        co_await requestJson(QStringLiteral("POST"), kBase + QStringLiteral("/preview"), body, true,
                             kPreviewTimeoutSec, true, personalVoiceExtraHeaders(), true);
    if (!self) {
        co_return PersonalVoicePreviewResult{};
    }
    if (reply) {
        // Readable audio decides success here. An answer without it goes on to the error path,
        // with preview_failed when it gives no reason of its own.
        if (std::optional<QByteArray> audio = OrloPersonalVoiceReaders::parsePreviewAudio(*reply)) {
            // The spoken text is optional: if it is missing, the preview still succeeds with an
            // empty text.
            co_return PersonalVoicePreviewResult{
                *audio,
                OrloPersonalVoiceReaders::trimmedString(*reply, QStringLiteral("text")).value_or(QString()),
                QString()};
        }
    }
    const QString code = failureCode(reply, QStringLiteral("preview_failed"));
    co_return PersonalVoicePreviewResult{std::nullopt, QString(),
                                         self->personalVoiceErrorMessage(code, reply, uiLang)};
}

QCoro::Task<PersonalVoiceActionResult> OrloAppStore::deletePersonalVoice(QString voiceId) {
    const QString uiLang = effectiveLang();
    if (!m_prefs->isPaired()) {
        co_return PersonalVoiceActionResult{
            false, personalVoiceErrorMessage(QStringLiteral("not_paired"), {}, uiLang)};
    }
    // The trimmed id serves for the check, the path and the removal from the local list, so all
    // three mean the same voice.
    const QString id = voiceId.trimmed();
    // "." and ".." would name another path, never a voice.
    if (id.isEmpty() || id == u"." || id == u"..") {
        // Refused without a request. An empty id would leave the path ending at the collection
        // itself instead of at one voice.
        co_return PersonalVoiceActionResult{
            false, personalVoiceErrorMessage(QStringLiteral("personal_voice_not_found"), {}, uiLang)};
    }
    const QString path = kBase + u'/' + QString::fromLatin1(OrloLinkRules::encodeQueryValue(id));
    QPointer<OrloAppStore> self(this);
    // Noted before the request: if the phone is paired with another PC during the wait, the
    // removal below must not touch that PC's list.
    const int epoch = activePairingEpoch;
    OrloBusyHold busy(this, OrloBusyHold::Kind::PersonalVoice);
    const std::optional<QByteArray> bytes = co_await requestRawData(
        QStringLiteral("DELETE"), path, std::nullopt, std::nullopt, true, kListTimeoutSec,
        QStringLiteral("application/json"), personalVoiceExtraHeaders(), false);
    if (!self) {
        co_return PersonalVoiceActionResult{};
    }
    const std::optional<QJsonObject> reply = openRawReply(bytes, self->m_prefs->e2eeKeyB64());
    if (!reply) {
        co_return PersonalVoiceActionResult{
            false, self->personalVoiceErrorMessage(QStringLiteral("network_error"), {}, uiLang)};
    }
    if (!okTrue(*reply)) {
        // The local list is still untouched at this point, so a refused deletion leaves the voice
        // on show.
        const QString code = failureCode(reply, QStringLiteral("delete_failed"));
        co_return PersonalVoiceActionResult{false, self->personalVoiceErrorMessage(code, reply, uiLang)};
    }
    if (self->activePairingEpoch == epoch) {
        PersonalVoiceState state = self->m_personalVoiceState;
        // Removed at once, so the voice disappears even if the fetch below fails. If a fetch has
        // already dropped it, this changes nothing.
        state.voices.removeIf([&id](const PersonalVoiceItem &v) { return v.id == id; });
        // Kept equal to the list's length: deleting one of 3 voices leaves a count of 2.
        state.currentCount = state.voices.size();
        const QJsonValue active = reply->value(QStringLiteral("active_assistant_voice"));
        // The PC may name another active voice after the deletion; a missing or empty value keeps
        // the present one.
        if (active.isString() && !active.toString().isEmpty()) {
            state.activeAssistantVoice = active.toString();
        }
        self->setPersonalVoiceState(state);
    }
    // A successful fetch replaces the patched state with the PC's own list. A failed one does not
    // turn the deletion into a failure, because its result is not looked at.
    co_await self->fetchPersonalVoices();
    co_return PersonalVoiceActionResult{true, QString()};
}
