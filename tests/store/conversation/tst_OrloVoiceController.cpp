/*
 * Drives the voice controller through fakes for microphone, recognizer, clock and haptics, so
 * permissions, errors and silence happen exactly when a test says so. Most tests build a Rig,
 * start a recording, feed partial texts or audio, move the clock and compare the delivered
 * transcripts. Recognizer and level events wait in the event queue until pump() runs, while timers
 * fire inside advance(); the races between them are staged by leaving out or moving a pump(). The
 * locale and spectrum tests call static functions and need no recording.
 */
#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeSpeechRecognizerProvider.h"
#include "platform/OrloFakeTimerSource.h"
#include "store/conversation/OrloVoiceController.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Error domain of the benign-error tests. A code may be harmless under this domain alone, so the
// tests pass domain and code together.
const QString kAssistant = QStringLiteral("kAFAssistantErrorDomain");
// Expected both when no recognizer can be used and when the microphone reports an unusable format.
const QString kUnavailableEn = QStringLiteral("Speech recognizer is currently unavailable.");

// Handling one event may post another, so a single pass could stop halfway. A fixed number of
// rounds lets such chains finish without waiting for real time.
void pump() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A controller over the three fakes, with the final transcripts it delivered.
struct Rig {
    // Borrowed: the controller owns the fake, so this pointer is good only while voice exists.
    OrloFakeAudioInput *input = nullptr;
    std::shared_ptr<OrloFakeSpeechRecognizerProvider> speech =
        std::make_shared<OrloFakeSpeechRecognizerProvider>();
    std::shared_ptr<OrloFakeTimerSource> clock = std::make_shared<OrloFakeTimerSource>();
    std::unique_ptr<OrloVoiceController> voice;
    // Filled by the callback from start(), in order of delivery. A transcript that is delivered
    // twice shows up as a second entry.
    QStringList finals;

    Rig() {
        auto in = std::make_unique<OrloFakeAudioInput>();
        // The raw pointer has to be taken before the move, which leaves in empty.
        input = in.get();
        voice = std::make_unique<OrloVoiceController>(std::move(in), speech, clock);
    }
    void start(const QString &lang = QStringLiteral("en"), bool continuous = false) {
        // The callback keeps this, so a Rig must stay where it was built while a recording can
        // still deliver.
        voice->startRecording(lang, continuous, [this](const QString &t) { finals.append(t); });
        pump();
    }
    // The newest task. After a continuous restart this is a different object, so tests that need
    // the replaced one store it beforehand.
    std::shared_ptr<OrloFakeSpeechRecognitionTask> task() const { return speech->lastTask(); }
    // Delivers a partial text and lets the controller handle it. A test that wants the text to
    // remain queued calls partial() on the task itself. A failing QVERIFY here leaves this helper,
    // not the calling test.
    void partial(const QString &text) {
        QVERIFY(task()->partial(text));
        pump();
    }
};

// The band formula written out once more, in single precision, as an independent check.
double referenceBand(const std::vector<float> &x, float fs, int band) {
    static const float centres[9] = {120.f, 220.f, 360.f, 560.f, 880.f, 1350.f, 2000.f, 3000.f, 4400.f};
    const auto n = static_cast<long>(x.size());
    float total = 0.f;
    for (float v : x)
        total += v * v;
    const float L = std::sqrt(total / static_cast<float>(n)) * 5.2f;
    // The buffer is cut into nine equal pieces of at least one frame. 1024 frames give pieces of
    // 113, so the last 7 frames belong to no piece.
    const long e = n < 9 ? 1 : n / 9;
    const long N = std::min<long>(n, 256);
    // The recurrence below is the Goertzel algorithm: it measures one frequency over the first N
    // samples without a full transform. Rates under 8000 count as 8000, which also keeps a rate of
    // 0 out of the division.
    const float c = 2.f * std::cos(6.283185f * centres[band] / std::max(fs, 8000.f));
    float s1 = 0, s2 = 0;
    for (long k = 0; k < N; ++k) {
        const float s = c * s1 - s2 + x[static_cast<size_t>(k)];
        s2 = s1;
        s1 = s;
    }
    float P = s2 * s2 + s1 * s1 - c * s2 * s1;
    // Rounding can push a power near zero slightly below it, and the root of that would be NaN.
    // Written as a negated comparison, the test catches NaN as well.
    if (!(P >= 0.f))
        P = 0.f;
    const long from = band * e;
    // With 5 frames each piece is one frame long, so band 5 runs from 5 to 5 and band 8 from 8 to
    // 5. Both count as zero frames and add nothing.
    const long to = std::min(from + e, n);
    float seg = 0.f;
    for (long k = from; k < to; ++k)
        seg += x[static_cast<size_t>(k)] * x[static_cast<size_t>(k)];
    const long m = std::max(0L, to - from);
    const float S = m > 0 ? std::sqrt(seg / static_cast<float>(m)) * 3.f : 0.f;
    float level = (std::sqrt(P) / static_cast<float>(N)) * 10.5f + (L + S) + 0.08f;
    if (!(level >= 0.08f))
        level = 0.08f;
    if (level >= 1.f)
        level = 1.f;
    return level;
}

OrloAudioBuffer monoBuffer(std::vector<float> samples, double rate) {
    OrloAudioBuffer b;
    b.sampleRate = rate;
    b.channelCount = 1;
    // The count must be read before samples is moved from in the next assignment.
    b.frameCount = static_cast<qint64>(samples.size());
    b.floatChannels = {std::move(samples)};
    return b;
}

} // namespace

// Holds no state of its own: the recording tests build a fresh Rig each, so they don't depend on
// their order. Qt pairs a slot with the _data slot of the same name and runs it once per row.
class tst_OrloVoiceController : public QObject {
    Q_OBJECT

private slots:
    void localeIdentifier_data();
    void localeIdentifier();
    void bandsOfNothingRest();
    void bandsOfSilenceSitOnTheFloor();
    void bandsFollowTheFormula_data();
    void bandsFollowTheFormula();
    void bandsOfALowRateUse8000();
    void loudBufferSaturates();

    void startInitialState();
    void levelUpdatesAreSmoothedAndThrottled();
    void levelsAfterContinuousRestartAreRaw();
    void levelsOfAnOldSessionAreDropped();
    void singleModeSilenceDeliversOnceAndEnds();
    void finalAfterSilenceDeliversNothingMore();
    void continuousSilenceStartsANewUtterance();
    void blankPartialsChangeNothing();
    void finalResultEndsSingleRecording();
    void stopWithoutSendingDropsLateResults();
    void stopWithSendingDeliversOnce();
    void restartDropsEventsOfTheReplacedTask();
    void benignErrors_data();
    void benignErrors();
    void failureWithNothingHeardShowsTheError();
    void failureAfterWordsDeliversThem();
    void continuousFailureAfterWordsDeliversAndExplains();
    void continuousStopsWhenTheRecognizerDies();
    void localeFallbackChain();
    void noRecognizerAtAll_data();
    void noRecognizerAtAll();
    void speechPermission();
    void speechPermissionAskedLater();
    void microphonePermission();
    void lateAnswersOfAnOlderStartAreDropped();
    void unusableInputFormat();
    void inputStartFailure();
    void tapFeedsTheRequest();
    void microphoneDiesMidRecording();
};

// The rows show that blanks and case are ignored, that the start of the text decides, and that the
// region is dropped: de-AT becomes de-DE, and every Chinese variant here zh-CN. Unlisted languages
// and empty text end at en-US.
void tst_OrloVoiceController::localeIdentifier_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("locale");
    QTest::newRow("vi") << "vi"
                        << "vi-VN";
    QTest::newRow("upper VI with blanks") << "  VI \n"
                                          << "vi-VN";
    QTest::newRow("vi-VN") << "vi-VN"
                           << "vi-VN";
    QTest::newRow("vietnamese") << "vietnamese"
                                << "vi-VN";
    QTest::newRow("fr") << "fr"
                        << "fr-FR";
    QTest::newRow("de-AT") << "de-AT"
                           << "de-DE";
    QTest::newRow("ja") << "ja"
                        << "ja-JP";
    QTest::newRow("ko") << "ko"
                        << "ko-KR";
    QTest::newRow("zh-Hant-TW") << "zh-Hant-TW"
                                << "zh-CN";
    QTest::newRow("zh_HK") << "zh_HK"
                           << "zh-CN";
    QTest::newRow("pt") << "pt-BR"
                        << "en-US";
    QTest::newRow("en") << "en"
                        << "en-US";
    QTest::newRow("empty") << ""
                           << "en-US";
}

void tst_OrloVoiceController::localeIdentifier() {
    QFETCH(QString, lang);
    QFETCH(QString, locale);
    QCOMPARE(OrloVoiceController::localeIdentifier(lang), locale);
}

void tst_OrloVoiceController::bandsOfNothingRest() {
    OrloAudioBuffer noFloat;
    noFloat.sampleRate = 48000;
    noFloat.channelCount = 1;
    noFloat.frameCount = 1024; // frames announced, but no float data
    // Without samples there is nothing to measure, so the bands take the resting value 0.12. Real
    // silence is measured and gives 0.08, as the next test shows.
    for (double v : OrloVoiceController::computeSpectrumBands(noFloat))
        QCOMPARE(v, 0.12);
    const OrloAudioBuffer noFrames = monoBuffer({}, 48000);
    for (double v : OrloVoiceController::computeSpectrumBands(noFrames))
        QCOMPARE(v, 0.12);
}

void tst_OrloVoiceController::bandsOfSilenceSitOnTheFloor() {
    const auto bands =
        OrloVoiceController::computeSpectrumBands(monoBuffer(std::vector<float>(1024, 0.f), 48000));
    QCOMPARE(int(bands.size()), 9);
    // The level is computed as a float, and 0.08f widened to double is not the double 0.08.
    // Comparing with plain 0.08 would fail by about 2e-9.
    for (double v : bands)
        QCOMPARE(v, 0.07999999821186066); // 0.08 in single precision, widened
}

void tst_OrloVoiceController::bandsFollowTheFormula_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("rate");
    QTest::newRow("5 frames: empty segments for bands 5..8") << 5 << 48000.0;
    QTest::newRow("9 frames") << 9 << 44100.0;
    QTest::newRow("300 frames: window of 256") << 300 << 16000.0;
    QTest::newRow("1024 frames") << 1024 << 48000.0;
}

void tst_OrloVoiceController::bandsFollowTheFormula() {
    QFETCH(int, frames);
    QFETCH(double, rate);
    std::vector<float> x(static_cast<size_t>(frames));
    // The samples stay within 0.006, so a level can't pass 0.08 + 0.063 + 0.031 + 0.018 = 0.192. A
    // louder signal would hit the upper limit of 1 and hide differences in the formula.
    for (int k = 0; k < frames; ++k)
        x[static_cast<size_t>(k)] = 0.004f * std::sin(0.37f * k) + 0.002f * std::cos(1.9f * k);
    const auto bands = OrloVoiceController::computeSpectrumBands(monoBuffer(x, rate));
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(bands[size_t(i)], referenceBand(x, float(rate), i));
        QVERIFY(bands[size_t(i)] >= 0.0799 && bands[size_t(i)] <= 1.0);
    }
}

void tst_OrloVoiceController::bandsOfALowRateUse8000() {
    std::vector<float> x(512);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = 0.01f * std::sin(0.2f * float(k));
    // All three rates are raised to or already equal 8000, so the bands must be identical. A rate
    // of 0 must not produce NaN either.
    const auto at0 = OrloVoiceController::computeSpectrumBands(monoBuffer(x, 0));
    const auto at4000 = OrloVoiceController::computeSpectrumBands(monoBuffer(x, 4000));
    const auto at8000 = OrloVoiceController::computeSpectrumBands(monoBuffer(x, 8000));
    QCOMPARE(at0, at8000);
    QCOMPARE(at4000, at8000);
}

void tst_OrloVoiceController::loudBufferSaturates() {
    const auto bands = OrloVoiceController::computeSpectrumBands(OrloFakeAudioInput::tone(440, 0.9, 1024));
    // The overall loudness alone fills a band once its root mean square passes about 0.18, since
    // 0.18 * 5.2 + 0.08 is just over 1. This tone is far louder, so the bands stop at exactly 1.
    for (double v : bands)
        QCOMPARE(v, 1.0);
}

void tst_OrloVoiceController::startInitialState() {
    auto haptics = std::make_shared<OrloFakeHaptics>();
    // Installed before the recording starts so that its single light impact is caught, and taken
    // out again at the end because the setting is global.
    OrloHaptics::setCurrent(haptics);
    Rig rig;
    QCOMPARE(rig.voice->inputLevels(), QList<qreal>(9, 0.12));
    QVERIFY(!rig.voice->isRecording());
    rig.start();
    QVERIFY(rig.voice->isRecording());
    QCOMPARE(rig.input->startCount(), 1);
    QCOMPARE(rig.input->tapFrames(), 1024);
    QVERIFY(rig.task());
    QVERIFY(rig.task()->request()->shouldReportPartialResults);
    // Recording has begun but no audio has arrived, so the levels still rest at 0.12.
    QCOMPARE(rig.voice->inputLevels(), QList<qreal>(9, 0.12));
    QCOMPARE(rig.voice->voiceError(), std::nullopt);
    QCOMPARE(haptics->impacts, QList<OrloHaptics::Impact>{OrloHaptics::Impact::Light});
    OrloHaptics::setCurrent(nullptr);
}

void tst_OrloVoiceController::levelUpdatesAreSmoothedAndThrottled() {
    Rig rig;
    rig.start();
    QSignalSpy spy(rig.voice.get(), &OrloVoiceController::inputLevelsChanged);
    // Quiet enough to leave the bands below the limit, so that the blending with earlier levels
    // remains visible.
    const OrloAudioBuffer buffer = OrloFakeAudioInput::tone(360, 0.01, 1024);
    const auto bands = OrloVoiceController::computeSpectrumBands(buffer);

    QVERIFY(rig.input->deliver(buffer)); // the first update after creation is published at once
    pump();
    QCOMPARE(spy.count(), 1);
    QList<qreal> expected;
    // A published level is 58 % new value and 42 % previous one, kept between 0.08 and 1. From
    // rest at 0.12 a full band of 1.0 would show as 0.58 + 0.0504 = 0.6304.
    for (double b : bands)
        expected.append(std::min(std::max(0.58 * b + 0.42 * 0.12, 0.08), 1.0));
    QCOMPARE(rig.voice->inputLevels(), expected);

    rig.clock->advance(0.010); // a second buffer 10 ms later is not published
    rig.input->deliver(buffer);
    pump();
    QCOMPARE(spy.count(), 1);

    rig.clock->advance(0.030); // 40 ms after the first
    rig.input->deliver(buffer);
    pump();
    QCOMPARE(spy.count(), 2);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(rig.voice->inputLevels()[i],
                 std::min(std::max(0.58 * bands[size_t(i)] + 0.42 * expected[i], 0.08), 1.0));

    rig.voice->stopRecording(false);
    QCOMPARE(rig.voice->inputLevels(), QList<qreal>(9, 0.12));
}

void tst_OrloVoiceController::levelsAfterContinuousRestartAreRaw() {
    Rig rig;
    rig.start(QStringLiteral("en"), true);
    rig.partial(QStringLiteral("hello"));
    // 1.65 seconds is the silence limit in continuous mode. It ends the utterance and restarts
    // recognition, and the tap is installed a second time for the new request.
    rig.clock->advance(1.65);
    pump();
    QCOMPARE(rig.finals, QStringList{"hello"});
    QCOMPARE(rig.input->tapInstallCount(), 2);
    const OrloAudioBuffer buffer = OrloFakeAudioInput::tone(880, 0.02, 1024);
    const auto bands = OrloVoiceController::computeSpectrumBands(buffer);
    // Steps well past the throttle interval, so the buffer is sure to be published.
    rig.clock->advance(1);
    rig.input->deliver(buffer);
    pump();
    // After a restart there is no previous level to blend with, so the first update shows the
    // computed bands as they are.
    QList<qreal> raw(bands.begin(), bands.end());
    QCOMPARE(rig.voice->inputLevels(), raw);
}

void tst_OrloVoiceController::levelsOfAnOldSessionAreDropped() {
    Rig rig;
    rig.start();
    rig.input->deliver(OrloFakeAudioInput::tone(360, 0.05, 1024)); // queued, not yet handled
    // No pump() comes between the delivery and the stop: the level update is still queued when its
    // session ends, and must not overwrite the resting levels afterwards.
    rig.voice->stopRecording(false);
    pump();
    QCOMPARE(rig.voice->inputLevels(), QList<qreal>(9, 0.12));
    QVERIFY(!rig.input->hasTap());
    QVERIFY(!rig.input->isRunning());
}

void tst_OrloVoiceController::singleModeSilenceDeliversOnceAndEnds() {
    Rig rig;
    rig.start();
    // Blanks around the text are trimmed before it becomes the live transcript, and the delivered
    // text is the trimmed one.
    rig.partial(QStringLiteral("  hello there \n"));
    QCOMPARE(rig.voice->liveTranscript(), QStringLiteral("hello there"));
    // Single mode waits 2.35 seconds after the last words, longer than the 1.65 of continuous
    // mode. The small tolerance is for floating-point sums in the clock.
    QVERIFY(qAbs(rig.clock->nextDueIn() - 2.35) < 1e-6);
    rig.clock->advance(2.3);
    QVERIFY(rig.finals.isEmpty());
    rig.clock->advance(0.05);
    // Checked without a pump(): the timer delivers the text and ends the recording within
    // advance() itself.
    QCOMPARE(rig.finals, QStringList{"hello there"});
    QVERIFY(!rig.voice->isRecording());
    QCOMPARE(rig.voice->liveTranscript(), QString());
    QVERIFY(!rig.input->isRunning());
    QVERIFY(rig.task()->isCancelled());
}

void tst_OrloVoiceController::finalAfterSilenceDeliversNothingMore() {
    Rig rig;
    rig.start();
    const auto task = rig.task();
    rig.partial(QStringLiteral("hello"));
    // Called on the task and not through the Rig, which would pump and so handle the longer text
    // before the timer. The timer then knows only "hello", and what arrives later must not cause a
    // second delivery.
    task->partial(QStringLiteral("hello again")); // reaches the queue before the timer fires
    rig.clock->advance(2.35);
    pump();
    task->final(QStringLiteral("hello again"));
    pump();
    QCOMPARE(rig.finals, QStringList{"hello"});
}

void tst_OrloVoiceController::continuousSilenceStartsANewUtterance() {
    Rig rig;
    rig.start(QStringLiteral("en"), true);
    const auto first = rig.task();
    rig.partial(QStringLiteral("one"));
    QVERIFY(qAbs(rig.clock->nextDueIn() - 1.65) < 1e-6);
    rig.clock->advance(1.65);
    pump();
    QCOMPARE(rig.finals, QStringList{"one"});
    QVERIFY(rig.voice->isRecording());
    // The live text is emptied at the restart, or the next silence would deliver "one" again.
    QCOMPARE(rig.voice->liveTranscript(), QString());
    QVERIFY(first->isCancelled());
    // The old request is told that its audio is over in addition to its task being cancelled, so
    // nothing of the new utterance can flow into it.
    QVERIFY(first->request()->isAudioEnded());
    QVERIFY(rig.task() != first);
    QCOMPARE(rig.input->startCount(), 1); // the microphone kept running
    const QUuid session = rig.voice->recordingSessionId();

    rig.partial(QStringLiteral("two"));
    rig.clock->advance(1.65);
    pump();
    QCOMPARE(rig.finals, (QStringList{"one", "two"}));
    QCOMPARE(rig.voice->recordingSessionId(), session); // a restart keeps the session
}

void tst_OrloVoiceController::blankPartialsChangeNothing() {
    Rig rig;
    rig.start();
    QSignalSpy spy(rig.voice.get(), &OrloVoiceController::liveTranscriptChanged);
    rig.partial(QStringLiteral("   \n"));
    QCOMPARE(spy.count(), 0);
    // A blank text must not start the silence timer either, because there would be nothing to
    // deliver when it fires.
    QCOMPARE(rig.clock->pendingCount(), 0);

    // A silence timer that fires once the transcript is empty again changes nothing: here a benign
    // end delivers "hi" and starts over while the timer of "hi" is still pending.
    Rig other;
    other.start(QStringLiteral("en"), true);
    other.partial(QStringLiteral("hi"));
    other.task()->fail(kAssistant, 1110, QStringLiteral("No speech detected"));
    pump();
    QCOMPARE(other.clock->pendingCount(), 1);
    const auto restarted = other.task();
    other.clock->advance(2);
    pump();
    QCOMPARE(other.finals, QStringList{"hi"});
    QVERIFY(other.voice->isRecording());
    // The timer left over from "hi" fires 1.65 seconds on, finds no text and leaves the new task
    // in place. Had it restarted recognition, words being spoken at that moment could be lost.
    QCOMPARE(other.task(), restarted);
}

void tst_OrloVoiceController::finalResultEndsSingleRecording() {
    Rig rig;
    rig.start();
    QVERIFY(rig.task()->final(QStringLiteral("turn on the light")));
    pump();
    QCOMPARE(rig.finals, QStringList{"turn on the light"});
    QVERIFY(!rig.voice->isRecording());
    // The final result overtakes the silence timer. One still pending could deliver the same
    // sentence again.
    QCOMPARE(rig.clock->pendingCount(), 0);
}

void tst_OrloVoiceController::stopWithoutSendingDropsLateResults() {
    Rig rig;
    rig.start();
    const auto task = rig.task();
    rig.partial(QStringLiteral("secret"));
    task->partial(QStringLiteral("secret words")); // queued before the stop
    rig.voice->stopRecording(false);
    pump();
    task->final(QStringLiteral("secret words")); // after cancel: never delivered
    // Well beyond both silence limits, so a timer that survived the stop would show itself here.
    rig.clock->advance(10);
    pump();
    QVERIFY(rig.finals.isEmpty());
    QVERIFY(!rig.voice->isRecording());
    QCOMPARE(rig.voice->liveTranscript(), QString());
}

void tst_OrloVoiceController::stopWithSendingDeliversOnce() {
    Rig rig;
    rig.start(QStringLiteral("en"), true);
    rig.partial(QStringLiteral(" what time is it "));
    const QUuid before = rig.voice->recordingSessionId();
    rig.voice->stopRecording(true);
    QCOMPARE(rig.finals, QStringList{"what time is it"});
    // A stop changes the session id. Events that carry the old id can thus be recognised as late,
    // whereas a continuous restart keeps the id.
    QVERIFY(rig.voice->recordingSessionId() != before);
    // A second stop finds no recording and no text, so it must not deliver anything.
    rig.voice->stopRecording(true);
    QCOMPARE(rig.finals.size(), 1);
}

void tst_OrloVoiceController::restartDropsEventsOfTheReplacedTask() {
    Rig rig;
    rig.start(QStringLiteral("en"), true);
    const auto first = rig.task();
    rig.partial(QStringLiteral("hello"));
    first->partial(QStringLiteral("hello world")); // still queued when the restart happens
    rig.clock->advance(1.65);                      // fires before the queue is handled
    pump();
    QCOMPARE(rig.finals, QStringList{"hello"});
    QCOMPARE(rig.voice->liveTranscript(), QString()); // the old task's words stay out of the new one
}

// These errors mean that listening ended without a real fault. Four rows use the assistant domain,
// and the last shows that code 3072 is accepted under a foreign domain too.
void tst_OrloVoiceController::benignErrors_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<bool>("continuous");
    QTest::newRow("1110 continuous") << kAssistant << qint64(1110) << true;
    QTest::newRow("1110 single") << kAssistant << qint64(1110) << false;
    QTest::newRow("216 continuous") << kAssistant << qint64(216) << true;
    QTest::newRow("209 single") << kAssistant << qint64(209) << false;
    QTest::newRow("3072 any domain") << QStringLiteral("SomeOtherDomain") << qint64(3072) << true;
}

void tst_OrloVoiceController::benignErrors() {
    QFETCH(QString, domain);
    QFETCH(qint64, code);
    QFETCH(bool, continuous);
    Rig rig;
    rig.start(QStringLiteral("en"), continuous);
    const auto first = rig.task();
    QVERIFY(first->fail(domain, code, QStringLiteral("benign")));
    pump();
    // No error text in either mode. What differs is the next step: continuous mode goes on with a
    // new task, single mode ends.
    QCOMPARE(rig.voice->voiceError(), std::nullopt);
    QCOMPARE(rig.voice->isRecording(), continuous);
    QCOMPARE(rig.task() != first, continuous); // continuous: a fresh task; single: ended
    QVERIFY(rig.finals.isEmpty());
}

void tst_OrloVoiceController::failureWithNothingHeardShowsTheError() {
    Rig rig;
    rig.start();
    rig.task()->fail(QStringLiteral("OrloPocketsphinx"), 2, QStringLiteral("Speech recognition failed."));
    pump();
    // With no words to deliver, the recognizer's own message is all the user gets, and it is
    // passed on unchanged.
    QCOMPARE(rig.voice->voiceErrorText(), QStringLiteral("Speech recognition failed."));
    QVERIFY(!rig.voice->isRecording());
}

void tst_OrloVoiceController::failureAfterWordsDeliversThem() {
    Rig rig;
    rig.start();
    rig.partial(QStringLiteral("book a table"));
    rig.task()->fail(QStringLiteral("OrloPocketsphinx"), 2, QStringLiteral("Speech recognition failed."));
    pump();
    QCOMPARE(rig.finals, QStringList{"book a table"}); // heard words are not thrown away
    // In single mode the delivered words replace the error: the user has a result, so no message
    // is shown.
    QCOMPARE(rig.voice->voiceError(), std::nullopt);
    QVERIFY(!rig.voice->isRecording());

    // A benign end after words were heard, in single mode, delivers them too.
    Rig benign;
    benign.start();
    benign.partial(QStringLiteral("call mum"));
    benign.task()->fail(kAssistant, 1110, QStringLiteral("No speech detected"));
    pump();
    QCOMPARE(benign.finals, QStringList{"call mum"});
    QVERIFY(!benign.voice->isRecording());

    // ...and in continuous mode before listening starts over.
    Rig again;
    again.start(QStringLiteral("en"), true);
    again.partial(QStringLiteral("next song"));
    again.task()->fail(kAssistant, 216, QStringLiteral("cancelled"));
    pump();
    QCOMPARE(again.finals, QStringList{"next song"});
    QVERIFY(again.voice->isRecording());
    QCOMPARE(again.voice->liveTranscript(), QString());
}

void tst_OrloVoiceController::continuousFailureAfterWordsDeliversAndExplains() {
    Rig rig;
    rig.start(QStringLiteral("en"), true);
    rig.partial(QStringLiteral("one"));
    rig.clock->advance(1.65); // "one" delivered, a new utterance begins
    pump();
    rig.partial(QStringLiteral("two"));
    rig.task()->fail(QStringLiteral("OrloPocketsphinx"), 2, QStringLiteral("Speech recognition failed."));
    pump();
    // Continuous mode does both: "two" is delivered, and the error is shown because listening has
    // stopped without the user asking for it.
    QCOMPARE(rig.finals, (QStringList{"one", "two"}));
    QVERIFY(!rig.voice->isRecording()); // never left on with a recognition that stopped
    QCOMPARE(rig.voice->voiceErrorText(), QStringLiteral("Speech recognition failed."));
    QVERIFY(!rig.input->isRunning());
}

void tst_OrloVoiceController::continuousStopsWhenTheRecognizerDies() {
    Rig rig;
    rig.start(QStringLiteral("vi"), true);
    rig.partial(QStringLiteral("xin chào"));
    // The recognizer serves the recording until the silence limit, and its loss is noticed when
    // the restart asks for it again. Vietnamese is running on the en-US recognizer here, yet the
    // error below is in the user's language.
    rig.speech->made(QStringLiteral("en-US"))->available = false;
    rig.clock->advance(1.65);
    pump();
    QCOMPARE(rig.finals, QStringList{"xin chào"});
    QVERIFY(!rig.voice->isRecording());
    QCOMPARE(rig.voice->voiceErrorText(), QStringLiteral("Bộ nhận diện giọng nói hiện chưa sẵn sàng."));
    QVERIFY(!rig.input->isRunning());
}

// asked records each locale in the order of the requests. The chain is the language's own locale,
// then en-US, then the device default, and it stops at the first recognizer that exists.
void tst_OrloVoiceController::localeFallbackChain() {
    {
        Rig rig;
        rig.speech->locales = {QStringLiteral("vi-VN"), QStringLiteral("en-US")};
        rig.start(QStringLiteral("vi"));
        QCOMPARE(rig.speech->asked, QStringList{"vi-VN"});
        QVERIFY(rig.speech->made(QStringLiteral("vi-VN"))->lastTask());
    }
    {
        Rig rig; // only en-US exists: Vietnamese falls back to it
        rig.start(QStringLiteral("vi"));
        QCOMPARE(rig.speech->asked, (QStringList{"vi-VN", "en-US"}));
        QVERIFY(rig.voice->isRecording());
    }
    {
        Rig rig; // Portuguese has no listed locale and goes straight to en-US
        rig.start(QStringLiteral("pt"));
        // en-US is already the first choice for this language, so it must not be asked for twice.
        QCOMPARE(rig.speech->asked, QStringList{"en-US"});
    }
    {
        Rig rig; // neither: the device's own recognizer
        rig.speech->locales = {QStringLiteral("de-DE")};
        rig.speech->deviceLocale = QStringLiteral("de-DE");
        rig.start(QStringLiteral("fr"));
        QCOMPARE(rig.speech->asked, (QStringList{"fr-FR", "en-US", "default"}));
        QVERIFY(rig.voice->isRecording());
    }
}

void tst_OrloVoiceController::noRecognizerAtAll_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("madeButUnavailable");
    QTest::addColumn<QString>("text");
    QTest::newRow("none, en") << "en" << false << kUnavailableEn;
    QTest::newRow("none, vi") << "vi" << false << "Bộ nhận diện giọng nói hiện chưa sẵn sàng.";
    QTest::newRow("unavailable, en") << "en" << true << kUnavailableEn;
}

void tst_OrloVoiceController::noRecognizerAtAll() {
    QFETCH(QString, lang);
    QFETCH(bool, madeButUnavailable);
    QFETCH(QString, text);
    Rig rig;
    if (madeButUnavailable) {
        // made() finds only recognizers that were requested before, so one is created here in
        // order to be switched off ahead of the start.
        rig.speech->recognizer(QStringLiteral("en-US"));
        rig.speech->made(QStringLiteral("en-US"))->available = false;
    } else {
        rig.speech->locales.clear();
    }
    rig.start(lang);
    QCOMPARE(rig.voice->voiceErrorText(), text);
    QVERIFY(!rig.voice->isRecording());
    // The recognizer is checked before the microphone is opened, so a start that can't succeed
    // doesn't switch it on.
    QCOMPARE(rig.input->startCount(), 0);
}

void tst_OrloVoiceController::speechPermission() {
    // Denied and restricted lead to the same message, since in both cases recording can't begin.
    for (auto status : {OrloSpeechRecognizerProvider::Authorization::Denied,
                        OrloSpeechRecognizerProvider::Authorization::Restricted}) {
        Rig rig;
        rig.speech->status = status;
        rig.start(QStringLiteral("en"));
        QCOMPARE(rig.voice->voiceErrorText(),
                 QStringLiteral("Speech recognition permission is required in Settings."));
        QVERIFY(!rig.voice->isRecording());
    }
    Rig vi;
    vi.speech->status = OrloSpeechRecognizerProvider::Authorization::Denied;
    vi.start(QStringLiteral("vi-VN"));
    QCOMPARE(vi.voice->voiceErrorText(),
             QStringLiteral("Chưa được cấp quyền nhận diện giọng nói trong Cài đặt."));

    // The next start clears the old error.
    vi.speech->status = OrloSpeechRecognizerProvider::Authorization::Authorized;
    vi.start(QStringLiteral("vi"));
    QCOMPARE(vi.voice->voiceError(), std::nullopt);
}

void tst_OrloVoiceController::speechPermissionAskedLater() {
    Rig rig;
    rig.speech->status = OrloSpeechRecognizerProvider::Authorization::NotDetermined;
    rig.start();
    QVERIFY(!rig.voice->isRecording()); // awaiting permission
    QCOMPARE(rig.speech->pendingAuthorizationRequests(), 1);
    // The answer comes back through the event queue, so the waiting start goes on only after the
    // pump.
    rig.speech->answerAuthorization(OrloSpeechRecognizerProvider::Authorization::Authorized);
    pump();
    QVERIFY(rig.voice->isRecording());

    Rig refused;
    refused.speech->status = OrloSpeechRecognizerProvider::Authorization::NotDetermined;
    refused.start();
    refused.speech->answerAuthorization(OrloSpeechRecognizerProvider::Authorization::Denied);
    pump();
    QCOMPARE(refused.voice->voiceErrorText(),
             QStringLiteral("Speech recognition permission is required in Settings."));
}

void tst_OrloVoiceController::microphonePermission() {
    Rig denied;
    denied.input->permission = OrloAudioInput::Permission::Denied;
    denied.start(QStringLiteral("en"));
    QCOMPARE(denied.voice->voiceErrorText(),
             QStringLiteral("Microphone permission is required in Settings."));
    QVERIFY(!denied.voice->isRecording());

    Rig later;
    later.input->permission = OrloAudioInput::Permission::Undetermined;
    later.start(QStringLiteral("vi"));
    // The refusal arrives after start() has returned, and the message must still be in the
    // language of that start.
    QVERIFY(later.input->answerPermission(false));
    pump();
    QCOMPARE(later.voice->voiceErrorText(), QStringLiteral("Chưa được cấp quyền Micro trong Cài đặt."));

    Rig granted;
    granted.input->permission = OrloAudioInput::Permission::Undetermined;
    granted.start();
    QVERIFY(granted.input->answerPermission(true));
    pump();
    QVERIFY(granted.voice->isRecording());
}

void tst_OrloVoiceController::lateAnswersOfAnOlderStartAreDropped() {
    Rig rig;
    rig.input->permission = OrloAudioInput::Permission::Undetermined;
    rig.start();
    rig.voice->stopRecording(false);
    rig.start(); // asks again
    // Both requests are open at once and are answered oldest first. The first answer belongs to a
    // stopped recording, so its refusal may neither show an error nor end the second start.
    QCOMPARE(rig.input->pendingPermissionRequests(), 2);
    rig.input->answerPermission(false); // the first recording's answer
    pump();
    QCOMPARE(rig.voice->voiceError(), std::nullopt);
    rig.input->answerPermission(true);
    pump();
    QVERIFY(rig.voice->isRecording());
    // Two starts were made but the microphone was opened once, for the one that is still wanted.
    QCOMPARE(rig.input->startCount(), 1);
}

void tst_OrloVoiceController::unusableInputFormat() {
    Rig rig;
    // Rate 0 first, then no channels. Either one alone makes the format unusable, and the same
    // controller has to cope with both in a row.
    rig.input->format = {0, 1};
    rig.start();
    QCOMPARE(rig.voice->voiceErrorText(), kUnavailableEn);
    QVERIFY(!rig.voice->isRecording());
    rig.input->format = {48000, 0};
    rig.start();
    QCOMPARE(rig.voice->voiceErrorText(), kUnavailableEn);
}

void tst_OrloVoiceController::inputStartFailure() {
    Rig rig;
    rig.input->failStart = true;
    QSignalSpy recording(rig.voice.get(), &OrloVoiceController::isRecordingChanged);
    rig.start();
    QCOMPARE(rig.voice->voiceErrorText(), rig.input->startError);
    QVERIFY(!rig.voice->isRecording());
    // The tap has to go again after the failed start, and no recognition task may be left waiting
    // for audio that never comes.
    QVERIFY(!rig.input->hasTap());
    QCOMPARE(rig.speech->taskCount(), 0);
}

void tst_OrloVoiceController::tapFeedsTheRequest() {
    Rig rig;
    rig.start();
    const auto request = rig.task()->request();
    for (int i = 0; i < 3; ++i)
        rig.input->deliver(OrloFakeAudioInput::tone(200, 0.1, 1024));
    // Counted without a pump(): audio goes to the request as it is delivered, not through the
    // event queue as the level updates do, so blocks aren't held up by a busy event loop.
    QCOMPARE(request->appendedBlockCount(), qint64(3));
    rig.voice->stopRecording(false);
    QVERIFY(request->isAudioEnded());
}

void tst_OrloVoiceController::microphoneDiesMidRecording() {
    Rig rig;
    rig.start(QStringLiteral("en"), true);
    rig.partial(QStringLiteral("half a sentence"));
    QVERIFY(rig.input->fail(QStringLiteral("The microphone stopped working.")));
    pump();
    // The words heard so far are delivered although the sentence was cut off, and the error is
    // shown as well, because the recording ended by itself.
    QCOMPARE(rig.finals, QStringList{"half a sentence"});
    QVERIFY(!rig.voice->isRecording());
    QCOMPARE(rig.voice->voiceErrorText(), QStringLiteral("The microphone stopped working."));
    QVERIFY(!rig.input->fail(QStringLiteral("again"))); // the handler went with the recording

    Rig late; // a failure report that arrives after the recording ended changes nothing
    late.start();
    late.input->fail(QStringLiteral("gone"));
    // The failure is queued but not yet handled when the user stops. From then on it belongs to an
    // ended recording, so no message may appear.
    late.voice->stopRecording(false);
    pump();
    QCOMPARE(late.voice->voiceError(), std::nullopt);
}

// A QCoreApplication is all these tests need: it supplies the event queue that pump() works
// through.
QTEST_GUILESS_MAIN(tst_OrloVoiceController)
#include "tst_OrloVoiceController.moc"
