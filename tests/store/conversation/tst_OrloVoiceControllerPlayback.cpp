/*
 * Drives a voice controller through clip playback with fakes for the microphone, recognizer,
 * players and clock, so no sound device or real waiting is needed. Each test builds its own Rig,
 * starts a clip with playTtsAudio, then moves the fake player or clock by hand and checks the
 * controller, the progress tracker and the completion callback. A player's end or decode error
 * arrives through the event loop, so its effects show only after settle(), while progress moves
 * when the timers are advanced.
 */
#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakeSpeechRecognizerProvider.h"
#include "platform/OrloFakeTimerSource.h"
#include "store/conversation/OrloTtsProgressTracker.h"
#include "store/conversation/OrloVoiceController.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The default of 1000 bytes is well over the 16 that the controller still treats as nothing to
// play. The content is just filler, not decodable audio.
QByteArray clipBytes(int size = 1000) {
    return QByteArray(size, 'a');
}

struct Rig {
    std::shared_ptr<OrloFakeTimerSource> timers = std::make_shared<OrloFakeTimerSource>();
    std::shared_ptr<OrloFakeSpeechRecognizerProvider> speech =
        std::make_shared<OrloFakeSpeechRecognizerProvider>();
    std::shared_ptr<OrloFakeAudioPlayerFactory> players = std::make_shared<OrloFakeAudioPlayerFactory>();
    OrloFakeAudioInput *input = nullptr;
    std::unique_ptr<OrloVoiceController> voice;
    OrloTtsProgressTracker tracker;

    Rig() {
        auto in = std::make_unique<OrloFakeAudioInput>();
        input = in.get();
        voice = std::make_unique<OrloVoiceController>(std::move(in), speech, timers);
        // Must be set before the first playTtsAudio, since the tests reach the player that call
        // creates through players->last().
        voice->setAudioPlayerFactory(players);
        voice->setProgressTracker(&tracker);
    }
    // Lets queued player signals through.
    static void settle() {
        QCoreApplication::processEvents();
        // The second pass can deliver events that handlers posted during the first.
        QCoreApplication::processEvents();
    }
};

} // namespace

class tst_OrloVoiceControllerPlayback : public QObject {
    Q_OBJECT

private slots:
    void playsWithProgressAndEnds() {
        Rig rig;
        int finished = 0;
        // Set before playTtsAudio, because the player is created inside that call.
        rig.players->nextDuration = 2.0;
        rig.voice->playTtsAudio(clipBytes(), 5, [&] { ++finished; });
        OrloFakeAudioPlayer *p = rig.players->last();
        QVERIFY(p);
        QCOMPARE(p->volume(), 1.0f);
        QVERIFY(p->prepared());
        QVERIFY(p->playing());
        QCOMPARE(p->category(), OrloAudioSessionCategory::PlayAndRecord);
        QCOMPARE(rig.voice->isPlayingTts(), true);
        QCOMPARE(rig.voice->activeTtsId(), qint64(5));
        QCOMPARE(rig.tracker.activeTtsId(), qint64(5));
        QCOMPARE(rig.tracker.progress(), 0.0);
        QCOMPARE(rig.tracker.isPlaying(), true);

        // Progress is position over duration, read on a 0.05 s tick: 1.0 of 2.0 s gives 0.5.
        // Moving the position alone changes nothing until the timers advance.
        p->setCurrentTime(1.0);
        rig.timers->advance(0.05);
        QCOMPARE(rig.tracker.progress(), 0.5);
        // 1.004 / 2.0 is 0.502, so the tracker keeps the 0.5 it already holds. The later move to
        // 1.5 s gives 0.75 and is written.
        p->setCurrentTime(1.004); // 0.002 further: below the step
        rig.timers->advance(0.05);
        QCOMPARE(rig.tracker.progress(), 0.5);
        p->setCurrentTime(1.5);
        rig.timers->advance(0.05);
        QCOMPARE(rig.tracker.progress(), 0.75);

        p->finish(true);
        QCOMPARE(finished, 0); // handled on a later turn of the event loop
        Rig::settle();
        QCOMPARE(finished, 1);
        QCOMPARE(rig.voice->isPlayingTts(), false);
        QCOMPARE(rig.voice->activeTtsId(), qint64(0));
        QCOMPARE(rig.tracker.activeTtsId(), qint64(0));
        QCOMPARE(rig.tracker.progress(), 0.0);
        QCOMPARE(rig.tracker.isPlaying(), false);
        QVERIFY(!rig.voice->voiceError().has_value());
        QCOMPARE(rig.timers->pendingCount(), 0); // the progress ticks stopped
        // Another second of fake time shows that no leftover timer runs the callback again.
        rig.timers->advance(1.0);
        QCOMPARE(finished, 1);
    }

    // 0.004 of 0.005 s would be 0.8, but for a clip this short the controller reports 0 instead of
    // the ratio.
    void tinyClipReportsZero() {
        Rig rig;
        rig.players->nextDuration = 0.005;
        rig.voice->playTtsAudio(clipBytes(), 8, nullptr);
        rig.players->last()->setCurrentTime(0.004);
        // Created after playback began, so it counts only the signals from the three ticks below.
        QSignalSpy progress(&rig.tracker, &OrloTtsProgressTracker::progressChanged);
        for (int i = 0; i < 3; ++i) {
            rig.timers->advance(0.05);
            QCOMPARE(rig.tracker.progress(), 0.0);
        }
        QCOMPARE(progress.count(), 3); // 0 is written on every tick
    }

    // Data of 10 or 16 bytes never reaches the player factory: the callback runs inside
    // playTtsAudio, which is why no settle() is needed, and clip 1 keeps its id and its player.
    void shortDataFinishesAtOnceAndLeavesPlayingClip() {
        Rig rig;
        int first = 0;
        int second = 0;
        rig.voice->playTtsAudio(clipBytes(), 1, [&] { ++first; });
        rig.voice->playTtsAudio(QByteArray(10, 'x'), 2, [&] { ++second; });
        QCOMPARE(second, 1);
        QCOMPARE(rig.voice->activeTtsId(), qint64(1));
        QCOMPARE(rig.voice->isPlayingTts(), true);
        QCOMPARE(rig.players->made.size(), 1);
        QVERIFY(!rig.players->last()->stopped());
        rig.voice->playTtsAudio(QByteArray(16, 'x'), 3, [&] { ++second; }); // 16 bytes: still nothing
        QCOMPARE(second, 2);
        QCOMPARE(first, 0);
    }

    // The end of clip 1 is already waiting in the event queue when clip 2 starts. If the
    // controller took it for the current player's end, it would clear id 2 and run the second
    // callback early.
    void newClipReplacesOldWithoutItsCallback() {
        Rig rig;
        int first = 0;
        int second = 0;
        rig.voice->playTtsAudio(clipBytes(), 1, [&] { ++first; });
        // A QPointer, since the replaced player may be deleted while the test still holds it.
        QPointer<OrloFakeAudioPlayer> a = rig.players->last();
        a->finish(true);                                            // its end is queued ...
        rig.voice->playTtsAudio(clipBytes(), 2, [&] { ++second; }); // ... when the next clip replaces it
        Rig::settle();
        QCOMPARE(first, 0);
        QCOMPARE(second, 0);
        QCOMPARE(rig.voice->activeTtsId(), qint64(2));
        QCOMPARE(rig.voice->isPlayingTts(), true);
        QCOMPARE(rig.tracker.activeTtsId(), qint64(2));
        rig.players->last()->finish(true);
        Rig::settle();
        QCOMPARE(second, 1);
        QCOMPARE(first, 0);
    }

    void stopDropsTheCallback() {
        Rig rig;
        int finished = 0;
        rig.voice->playTtsAudio(clipBytes(), 4, [&] { ++finished; });
        QPointer<OrloFakeAudioPlayer> p = rig.players->last();
        // Attached after the start, so the single signal counted is the change to not playing.
        QSignalSpy playing(rig.voice.get(), &OrloVoiceController::isPlayingTtsChanged);
        rig.voice->stopPlaybackInternal(false);
        QCOMPARE(playing.count(), 1);
        QCOMPARE(rig.voice->isPlayingTts(), false);
        QCOMPARE(rig.voice->activeTtsId(), qint64(0));
        QCOMPARE(rig.tracker.isPlaying(), false);
        // The stopped player may be gone already. If it still exists, an end arriving this late
        // must not bring the callback back.
        if (p) {
            QVERIFY(p->stopped());
            p->finish(true);
        }
        Rig::settle();
        rig.timers->advance(1.0);
        QCOMPARE(finished, 0);
        // Keeps running the event loop until the QPointer clears, which allows for deferred
        // deletion.
        QTRY_VERIFY(!p); // the player went away
    }

    // A clip that breaks midway still completes its callback, so waiting callers are released.
    // Only voiceError, which carries the player's own text, tells this from a normal end.
    void decodeErrorEndsWithText() {
        Rig rig;
        int finished = 0;
        rig.voice->playTtsAudio(clipBytes(), 6, [&] { ++finished; });
        rig.players->last()->failDecoding(QStringLiteral("The clip is damaged."));
        Rig::settle();
        QCOMPARE(finished, 1);
        QCOMPARE(rig.voice->voiceError().value_or(QString()), QStringLiteral("The clip is damaged."));
        QCOMPARE(rig.voice->isPlayingTts(), false);
        QCOMPARE(rig.voice->activeTtsId(), qint64(0));
    }

    void fallsBackToPlainPlayback() {
        Rig rig;
        rig.players->failPlayAndRecord = true;
        rig.voice->playTtsAudio(clipBytes(), 7, nullptr);
        // The order matters: the category that also allows recording is tried first, and plain
        // playback only after it is refused.
        QCOMPARE(rig.players->attempts,
                 (QList<OrloAudioSessionCategory>{OrloAudioSessionCategory::PlayAndRecord,
                                                  OrloAudioSessionCategory::Playback}));
        QCOMPARE(rig.players->last()->category(), OrloAudioSessionCategory::Playback);
        QCOMPARE(rig.voice->isPlayingTts(), true);
    }

    // With both categories refused, the callback runs before playTtsAudio returns, and the clip
    // leaves no active id or progress timer behind.
    void noPlayerAtAll() {
        Rig rig;
        rig.players->failPlayAndRecord = true;
        rig.players->failPlayback = true;
        int finished = 0;
        rig.voice->playTtsAudio(clipBytes(), 7, [&] { ++finished; });
        QCOMPARE(finished, 1);
        QCOMPARE(rig.voice->voiceError().value_or(QString()), QStringLiteral("playback output refused"));
        QCOMPARE(rig.voice->isPlayingTts(), false);
        QCOMPARE(rig.voice->activeTtsId(), qint64(0));
        QCOMPARE(rig.tracker.isPlaying(), false);
        QCOMPARE(rig.timers->pendingCount(), 0);
    }

    // Here a player is created but refuses to start. The callback still runs at once, yet unlike
    // the case with no player, no error is set.
    void playbackThatDoesNotStart() {
        Rig rig;
        rig.players->nextStartResult = false;
        int finished = 0;
        rig.voice->playTtsAudio(clipBytes(), 9, [&] { ++finished; });
        QCOMPARE(finished, 1);
        QVERIFY(!rig.voice->voiceError().has_value());
        QCOMPARE(rig.voice->isPlayingTts(), false);
        QCOMPARE(rig.voice->activeTtsId(), qint64(0));
        QCOMPARE(rig.tracker.activeTtsId(), qint64(0));
    }

    void clipStopsDictationWithoutSending() {
        Rig rig;
        QStringList sent;
        rig.voice->startRecording(QStringLiteral("en"), false, [&](const QString &t) { sent << t; });
        QVERIFY(rig.voice->isRecording());
        QVERIFY(rig.speech->lastTask());
        // Leaves recognized words pending, so there is something that could wrongly be sent when
        // the clip takes over.
        QVERIFY(rig.speech->lastTask()->partial(QStringLiteral("turn on the lights")));
        Rig::settle();
        rig.voice->playTtsAudio(clipBytes(), 11, nullptr);
        QCOMPARE(rig.voice->isRecording(), false);
        QCOMPARE(rig.voice->isPlayingTts(), true);
        rig.timers->advance(5.0); // no silence timer delivers it later either
        Rig::settle();
        QVERIFY(sent.isEmpty());
    }

    // Starting to record ends the clip before startRecording returns and drops its callback, as an
    // explicit stop does. The settle() gives a queued end the chance to show up.
    void recordingStopsTheClip() {
        Rig rig;
        int finished = 0;
        rig.voice->playTtsAudio(clipBytes(), 12, [&] { ++finished; });
        rig.voice->startRecording(QStringLiteral("en"), false, [](const QString &) {});
        QCOMPARE(rig.voice->isPlayingTts(), false);
        QCOMPARE(rig.voice->activeTtsId(), qint64(0));
        Rig::settle();
        QCOMPARE(finished, 0);
    }
};

QTEST_GUILESS_MAIN(tst_OrloVoiceControllerPlayback)
#include "tst_OrloVoiceControllerPlayback.moc"
