// Feeds arbitrary PC answers to the personal-voice readers (voice list, enrolment challenge, a take's
// and a one-take enrolment's verdict, preview clip) and to the error wording, and arbitrary bytes to
// the check that decides whether a preview clip is a playable WAV.

#include "store/voice/OrloPersonalVoiceErrors.h"
#include "store/voice/OrloPersonalVoiceReaders.h"
#include "store/voice/PersonalVoiceLiveRecorder.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Whatever the bytes are, the WAV check answers without reading past them.
    (void)PersonalVoiceLiveRecorder::isPlayableWav(bytes);

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) {
        return 0;
    }
    const QJsonObject obj = doc.object();

    const PersonalVoiceState state = OrloPersonalVoiceReaders::parseState(obj);
    for (const PersonalVoiceItem &v : state.voices) {
        check(!v.id.isEmpty() && v.id == v.id.trimmed() && !v.voiceKey.isEmpty() && !v.name.isEmpty());
        check(!v.lang.isEmpty() && v.takesFused >= 1);
    }
    check(!state.activeAssistantVoice.isEmpty() && !state.consentVersion.isEmpty());
    check(!state.quotaBadgeText().isEmpty());
    if (state.unlimited) {
        check(!state.isQuotaReached());
    }
    (void)state.activeVoiceItem();

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    if (const auto c = OrloPersonalVoiceReaders::parseChallenge(obj, QStringLiteral("en"), now)) {
        check(!c->challengeId.isEmpty() && !c->lang.isEmpty());
        check(c->expiresInSec >= 30);
        check(c->stepMinDurationSec > 0 && c->stepMaxDurationSec > 0 && c->minDurationSec > 0 &&
              c->maxDurationSec > 0);
        check(!c->steps.isEmpty() && c->totalSteps >= 1);
        for (qsizetype i = 0; i < c->steps.size(); ++i) {
            check(c->steps.at(i).maxDurationSec > 0);
            check(i == 0 || c->steps.at(i - 1).stepIndex <= c->steps.at(i).stepIndex);
        }
        for (qint64 n = 0; n <= c->totalSteps + 1 && n < 64; ++n) {
            (void)c->step(n);
        }
    }

    for (const qint64 sent : {qint64(1), qint64(5)}) {
        const PersonalVoiceStepResult r = OrloPersonalVoiceReaders::parseStepResult(obj, sent);
        check(r.totalSteps >= 1 && r.stepIndex >= 1 && r.completedSteps >= 0);
        check(r.ok || (!r.completed && !r.nextStep && !r.voice));
        (void)r.requiresNewChallenge();
    }
    const PersonalVoiceEnrollResult e = OrloPersonalVoiceReaders::parseEnrollResult(obj);
    check(e.ok || !e.voice);

    if (const auto audio = OrloPersonalVoiceReaders::parsePreviewAudio(obj)) {
        check(!audio->isEmpty());
        (void)PersonalVoiceLiveRecorder::isPlayableWav(*audio);
    }

    // Every code gets a sentence in both languages, whatever else the answer holds.
    const QJsonValue error = obj.value(QStringLiteral("error"));
    const QString code = error.isString() ? error.toString() : QStringLiteral("enroll_failed");
    for (const char *lang : {"en", "vi"}) {
        check(!OrloPersonalVoiceErrors::message(code, obj, QString::fromLatin1(lang), state).isEmpty());
    }
    return 0;
}
