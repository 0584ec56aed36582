/*
 * Checks how the store fetches and plays queued spoken replies: one clip at a time, in order,
 * skipping bad clips and discarding stale answers. An enqueued or replayed id becomes an HTTP
 * request to the fake PC, and the bytes that come back go to a fake player. The chain moves on
 * when a test finishes that player. Clips carry their id in their bytes, so the data handed to
 * players doubles as the playback log.
 */
#include "FakePc.h"

#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloFakeSpeechRecognizerProvider.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloMemorySecureStore.h"
#include "platform/OrloTimerSource.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloTtsProgressTracker.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <cmath>

namespace {

// A clip whose bytes name its id, so a test can tell which clip a player got.
QByteArray clipFor(qint64 id, int size = 200) {
    QByteArray b = "clip-" + QByteArray::number(id) + "-";
    // For id 5 the prefix clip-5- takes 7 bytes, so size 44 gets 37 bytes of padding. The max
    // stops a size below the prefix length from giving a negative count.
    b.append(QByteArray(std::max<qsizetype>(0, size - b.size()), 'x'));
    return b.left(size);
}

qint64 clipIdOf(const QByteArray &bytes) {
    const QList<QByteArray> parts = bytes.split('-');
    // Splitting clip-5-xxx puts the id in part 1. Bytes without a dash give -1, and a part that is
    // no number gives 0.
    return parts.size() >= 2 ? parts.at(1).toLongLong() : -1;
}

// A short mono 16-bit WAV tone, for the real player.
QByteArray wavTone(double seconds, int rate = 22050) {
    const int samples = int(seconds * rate);
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        qToLittleEndian(v, pcm.data() + 2 * i);
    }
    QByteArray wav;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own 8 bytes and counts 4 for WAVE, 24 for the fmt chunk, 8 for
    // the data header and the samples. 0.8 s is 17640 samples, so 36 + 35280 = 35316.
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16);
    // Format 1 is PCM, and the next 1 is the channel count. Bytes per second and bytes per frame
    // below follow from mono 16-bit and must change with either.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(pcm.size());
    wav.append(pcm);
    return wav;
}

// Members are destroyed in reverse order, so dir, which holds the settings file, outlives the
// rest. players is held through a shared_ptr and can be inspected after the store has gone.
struct Rig {
    QTemporaryDir dir;
    FakePc pc;
    QSettings *settings = nullptr;
    OrloMemorySecureStore *secure = nullptr;
    OrloPrefs *prefs = nullptr;
    std::shared_ptr<OrloFakeTimerSource> timers = std::make_shared<OrloFakeTimerSource>();
    std::shared_ptr<OrloFakeSpeechRecognizerProvider> speech =
        std::make_shared<OrloFakeSpeechRecognizerProvider>();
    std::shared_ptr<OrloFakeAudioPlayerFactory> players = std::make_shared<OrloFakeAudioPlayerFactory>();
    OrloVoiceController *voice = nullptr;
    std::unique_ptr<OrloAppStore> store;
    QHash<qint64, FakePc::Reply> special; // answers other than the id's clip

    // With realAudio the controller gets system timers and no fake player factory. players then
    // stays empty, so played, madePlayers and finishCurrent are of use only with fake audio.
    explicit Rig(bool realAudio = false) {
        settings = new QSettings(dir.filePath("prefs.ini"), QSettings::IniFormat);
        secure = new OrloMemorySecureStore;
        prefs = new OrloPrefs(settings, secure);
        QVERIFY(pc.start());
        prefs->saveManualPairing(QStringLiteral("Desk"), pc.baseUrl(), QString(), QStringLiteral("tok-1"));
        voice = new OrloVoiceController(std::make_unique<OrloFakeAudioInput>(), speech,
                                        realAudio ? OrloTimerSource::system() : timers);
        if (!realAudio)
            voice->setAudioPlayerFactory(players);
        OrloAppStoreDeps deps;
        deps.prefs = prefs;
        deps.voice = voice;
        deps.pathMonitor = new OrloFakePathMonitor;
        store = std::make_unique<OrloAppStore>(deps);
        pc.setHandler(QStringLiteral("GET"), QStringLiteral("/api/orlo/tts"),
                      [this](const FakePc::Request &r) {
                          const qint64 id = r.query.queryItemValue(QStringLiteral("id")).toLongLong();
                          // Looked up when the request arrives, so a test can insert an answer
                          // after building the Rig, as long as it does so before the fetch.
                          if (special.contains(id))
                              return special.value(id);
                          return FakePc::Reply::raw(clipFor(id), "audio/wav");
                      });
    }
    ~Rig() {
        // The store goes first because the prefs it was given were built on the raw settings and
        // secure pointers.
        store.reset(); // takes the settings store with it
        delete secure;
        delete settings;
    }

    // Counts requests that reached the server, including held ones and those whose clip is later
    // skipped. Compared with madePlayers, it tells a skipped clip from one never asked for.
    int fetches() const { return int(pc.requestsTo(QStringLiteral("/api/orlo/tts")).size()); }
    qint64 lastFetchedId() const {
        const auto r = pc.requestsTo(QStringLiteral("/api/orlo/tts"));
        return r.isEmpty() ? -1 : r.last().query.queryItemValue(QStringLiteral("id")).toLongLong();
    }
    // Ids of the clips handed to a player, in order.
    QList<qint64> played() const {
        QList<qint64> ids;
        for (const QByteArray &bytes : players->madeData)
            ids << clipIdOf(bytes);
        return ids;
    }
    int madePlayers() const { return int(players->made.size()); }
    // Reports success on the newest player, the one sounding now because clips run one at a time.
    // The store then fetches the next queued id, or goes idle if there is none.
    void finishCurrent() {
        QVERIFY(players->last());
        players->last()->finish(true);
    }
};

} // namespace

class tst_OrloSpokenReplyQueue : public QObject {
    Q_OBJECT

private slots:
    void playsOneAtATimeInOrder() {
        Rig rig;
        rig.store->enqueueTtsPlayback(4);
        // Enqueueing on an idle store raises the flag within the call, before any reply can
        // arrive.
        QVERIFY(rig.store->isFetchingOrPlayingTtsQueue);
        QTRY_COMPARE(rig.madePlayers(), 1);
        QCOMPARE(rig.played(), QList<qint64>{4});
        QCOMPARE(rig.pc.requestsTo("/api/orlo/tts").first().target, QByteArray("/api/orlo/tts?id=4"));
        QCOMPARE(rig.pc.requestsTo("/api/orlo/tts").first().header("accept"), QByteArray("*/*"));
        QCOMPARE(rig.pc.requestsTo("/api/orlo/tts").first().header("x-orlo-token"), QByteArray("tok-1"));

        rig.store->enqueueTtsPlayback(5);
        rig.store->enqueueTtsPlayback(6);
        rig.store->enqueueTtsPlayback(7);
        // Showing that nothing happens takes time: these 50 ms of event loop would let a premature
        // request reach the server.
        QTest::qWait(50);
        QCOMPARE(rig.fetches(), 1); // nothing else while 4 plays
        QCOMPARE(rig.store->ttsQueue, (QList<qint64>{5, 6, 7}));

        // i is the number of players expected after finishing the previous one: finishing 4 makes
        // player 2 with clip 5, and i = 4 brings clip 7. The equal fetch count shows that nothing
        // is fetched ahead.
        for (int i = 2; i <= 4; ++i) {
            rig.finishCurrent();
            QTRY_COMPARE(rig.madePlayers(), i);
            QCOMPARE(rig.fetches(), i);
        }
        QCOMPARE(rig.played(), (QList<qint64>{4, 5, 6, 7}));
        rig.finishCurrent();
        QTRY_VERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
        QVERIFY(rig.store->ttsQueue.isEmpty());
        QCOMPARE(rig.fetches(), 4);
    }

    void enqueueKeepsOneEntryPerId() {
        Rig rig;
        rig.store->enqueueTtsPlayback(4);
        QTRY_COMPARE(rig.madePlayers(), 1);
        // While 4 plays, these calls fill the queue without starting anything. The second 5 is
        // dropped, 4 is accepted because a playing clip is no longer queued, and 0 and -3 are
        // refused, which leaves 5, 4.
        rig.store->enqueueTtsPlayback(5);
        rig.store->enqueueTtsPlayback(5);
        rig.store->enqueueTtsPlayback(4); // 4 has left the queue: it may come again
        rig.store->enqueueTtsPlayback(0);
        rig.store->enqueueTtsPlayback(-3);
        QCOMPARE(rig.store->ttsQueue, (QList<qint64>{5, 4}));
    }

    void emptyOrFailedClipsAreSkipped() {
        Rig rig;
        // 44 bytes is just the WAV header as wavTone lays it out, with no samples, so the clip
        // counts as empty despite its good status. fortyFiveBytesArePlayed covers the other side
        // of the limit.
        rig.special.insert(5, FakePc::Reply::raw(clipFor(5, 44), "audio/wav"));
        rig.special.insert(6, FakePc::Reply::raw("gone", "text/plain", 404));
        rig.store->enqueueTtsPlayback(5);
        rig.store->enqueueTtsPlayback(6);
        rig.store->enqueueTtsPlayback(7);
        // No finishCurrent is needed to get here: skipped clips make no player, and the chain
        // moves past them by itself.
        QTRY_COMPARE(rig.madePlayers(), 1);
        QCOMPARE(rig.played(), QList<qint64>{7});
        QCOMPARE(rig.fetches(), 3);
        QVERIFY(rig.store->isFetchingOrPlayingTtsQueue);
    }

    void clipsBeyondTheLimitAreSkipped() {
        // A clip larger than the limit is refused as it arrives and skipped like a missing one.
        Rig rig;
        OrloDownloadLimits limits;
        limits.spokenReplyBytes = 1000;
        rig.store->setDownloadLimits(limits);
        // The limit is inclusive: 1001 bytes are refused and 1000 are played in full. Two requests
        // in total mean the refused clip is not retried.
        rig.special.insert(5, FakePc::Reply::raw(clipFor(5, 1001), "audio/wav"));
        rig.special.insert(6, FakePc::Reply::raw(clipFor(6, 1000), "audio/wav"));
        rig.store->enqueueTtsPlayback(5);
        rig.store->enqueueTtsPlayback(6);
        QTRY_COMPARE(rig.madePlayers(), 1);
        QCOMPARE(rig.played(), QList<qint64>{6});
        QCOMPARE(rig.players->last()->data().size(), 1000);
        QCOMPARE(rig.fetches(), 2);
    }

    void fortyFiveBytesArePlayed() {
        Rig rig;
        rig.special.insert(8, FakePc::Reply::raw(clipFor(8, 45), "audio/wav"));
        rig.store->enqueueTtsPlayback(8);
        QTRY_COMPARE(rig.madePlayers(), 1);
        QCOMPARE(rig.players->last()->data().size(), 45);
    }

    void stopWhileFetchingNeverPlays() {
        Rig rig;
        FakePc::Reply held = FakePc::Reply::raw(clipFor(5), "audio/wav");
        // A held answer waits at the server until releaseHeld, which freezes the store in
        // mid-fetch. Set it before the insert, because special stores a copy.
        held.hold = true;
        rig.special.insert(5, held);
        rig.store->enqueueTtsPlayback(5);
        rig.store->enqueueTtsPlayback(6);
        // A held request has reached the server, so the stop lands during a fetch and not before
        // it.
        QTRY_COMPARE(rig.pc.heldCount(), 1);
        const int epoch = rig.store->ttsPlaybackEpoch;
        rig.store->stopTtsPlayback();
        QCOMPARE(rig.store->ttsPlaybackEpoch, epoch + 1);
        QVERIFY(rig.store->ttsQueue.isEmpty());
        QVERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
        rig.pc.releaseHeld();
        QTest::qWait(100);
        QCOMPARE(rig.madePlayers(), 0);
        QCOMPARE(rig.fetches(), 1);
        QVERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
    }

    void stopWhilePlayingDropsTheEnd() {
        Rig rig;
        rig.store->enqueueTtsPlayback(4);
        rig.store->enqueueTtsPlayback(5);
        QTRY_COMPARE(rig.madePlayers(), 1);
        // Stopping may delete the player. QPointer turns null in that case and the late finish is
        // skipped; if the player survives, its finish must not start clip 5.
        QPointer<OrloFakeAudioPlayer> first = rig.players->last();
        rig.store->stopTtsPlayback();
        QCOMPARE(rig.voice->isPlayingTts(), false);
        if (first)
            first->finish(true);
        QTest::qWait(50);
        QCOMPARE(rig.fetches(), 1);       // 5 was dropped with the queue
        rig.store->enqueueTtsPlayback(9); // a new chain starts at once
        QVERIFY(rig.store->isFetchingOrPlayingTtsQueue);
        QTRY_COMPARE(rig.madePlayers(), 2);
        QCOMPARE(rig.played().last(), qint64(9));
    }

    void replayTogglesAndReplays() {
        Rig rig;
        const OrloMessage a(10, 1000, "assistant", "text", "First.", 3, {3, 4}, {}, {}, {}, {}, std::nullopt,
                            {});
        const OrloMessage b(11, 1001, "assistant", "text", "Second.", 0, {6, 7}, {}, {}, {}, {}, std::nullopt,
                            {});
        // All four ids are marked as heard, yet replay plays them and leaves this set unchanged.
        // Clips come from the id list: b plays 6 although the number before its list is 0.
        rig.store->playedTtsIds = {3, 4, 6, 7};
        rig.store->replayTts(a);
        QTRY_COMPARE(rig.madePlayers(), 1);
        QCOMPARE(rig.voice->activeTtsId(), qint64(3));
        QCOMPARE(rig.store->ttsQueue, QList<qint64>{4});

        // The same message again: playback stops and nothing is queued.
        rig.store->replayTts(a);
        QCOMPARE(rig.voice->isPlayingTts(), false);
        QVERIFY(rig.store->ttsQueue.isEmpty());
        QTest::qWait(50);
        QCOMPARE(rig.madePlayers(), 1);

        // Another message: its clips play in order, even though they were heard before.
        rig.store->replayTts(a);
        QTRY_COMPARE(rig.madePlayers(), 2);
        rig.store->replayTts(b);
        QTRY_COMPARE(rig.madePlayers(), 3);
        QCOMPARE(rig.voice->activeTtsId(), qint64(6));
        rig.finishCurrent();
        QTRY_COMPARE(rig.madePlayers(), 4);
        // Clip 3 appears twice because a was started twice, and 4 never does, since a was cut off
        // both times while 3 played. Replaying b replaces a instead of queueing behind it.
        QCOMPARE(rig.played(), (QList<qint64>{3, 3, 6, 7}));
        QCOMPARE(rig.store->playedTtsIds, (QSet<qint64>{3, 4, 6, 7}));

        // A message without clips does nothing.
        const OrloMessage none(12, 1002, "assistant", "text", "Quiet.", 0, {}, {}, {}, {}, {}, std::nullopt,
                               {});
        rig.store->replayTts(none);
        QCOMPARE(rig.voice->isPlayingTts(), true);
    }

    // Speech start, cancel, PC switch and reconnect make a fetch in flight stale: it must never
    // play afterwards, least of all into the user's dictation.
    void invalidatedFetchNeverCutsDictation() {
        Rig rig;
        FakePc::Reply held = FakePc::Reply::raw(clipFor(5), "audio/wav");
        held.hold = true;
        rig.special.insert(5, held);
        rig.store->enqueueTtsPlayback(5);
        QTRY_COMPARE(rig.pc.heldCount(), 1);

        // This has to precede the recording: a fetch that still counted as current could start a
        // player during dictation once its answer is released.
        rig.store->invalidatePendingPlayback();
        rig.voice->startRecording(QStringLiteral("en"), false, [](const QString &) {});
        QVERIFY2(rig.voice->isRecording(), qPrintable(rig.voice->voiceErrorText()));
        rig.pc.releaseHeld();
        QTest::qWait(100);
        QCOMPARE(rig.madePlayers(), 0);
        QVERIFY(rig.voice->isRecording());
        QVERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
    }

    // Reconnecting while a clip is still being fetched: that clip never plays, later ones still do.
    void reconnectMakesAFetchingClipStale() {
        Rig rig;
        FakePc::Reply held = FakePc::Reply::raw(clipFor(5), "audio/wav");
        held.hold = true;
        rig.special.insert(5, held);
        rig.store->enqueueTtsPlayback(5);
        rig.store->enqueueTtsPlayback(7);
        QTRY_COMPARE(rig.pc.heldCount(), 1);

        rig.store->reconnect(false);
        // 7 was still waiting at the reconnect, so it is dropped along with the fetch of 5. The
        // final log therefore holds just 6, enqueued afterwards.
        QVERIFY(rig.store->ttsQueue.isEmpty());
        QVERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
        rig.pc.releaseHeld();

        // A clip asked for after the release answers after the stale one on a separate connection.
        rig.store->enqueueTtsPlayback(6);
        QTRY_VERIFY_WITH_TIMEOUT(rig.madePlayers() >= 1, 15000);
        rig.finishCurrent();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.store->isFetchingOrPlayingTtsQueue, 15000);
        QCOMPARE(rig.played(), QList<qint64>{6});
        QCOMPARE(rig.lastFetchedId(), qint64(6));
    }

    // Unlike stopTtsPlayback, invalidating leaves the sounding clip alone and clears what was to
    // follow. When 4 ends the queue is empty, so no second request goes out.
    void invalidateLeavesAPlayingClipButEndsTheChain() {
        Rig rig;
        rig.store->enqueueTtsPlayback(4);
        rig.store->enqueueTtsPlayback(5);
        QTRY_COMPARE(rig.madePlayers(), 1);
        rig.store->invalidatePendingPlayback();
        QCOMPARE(rig.voice->isPlayingTts(), true);
        QVERIFY(rig.store->ttsQueue.isEmpty());
        rig.finishCurrent();
        QTest::qWait(50);
        QCOMPARE(rig.fetches(), 1);
        QVERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
    }

    void storeGoneMidFetch() {
        Rig rig;
        FakePc::Reply held = FakePc::Reply::raw(clipFor(5), "audio/wav");
        held.hold = true;
        rig.special.insert(5, held);
        rig.store->enqueueTtsPlayback(5);
        QTRY_COMPARE(rig.pc.heldCount(), 1);
        // From here the test uses just pc and players, which the Rig holds itself. The second
        // reset in ~Rig finds an empty pointer and does nothing.
        rig.store.reset();
        rig.pc.releaseHeld();
        QTest::qWait(50);
        QCOMPARE(rig.madePlayers(), 0);
    }

    // A real clip through Qt Multimedia on the private sound server.
    void realPlaybackOnNullSink() {
        if (qEnvironmentVariable("OVALIN_TEST_AUDIO") != QLatin1String("1"))
            QSKIP("no private sound server (OVALIN_TEST_AUDIO is not 1)");
        Rig rig(true);
        rig.special.insert(21, FakePc::Reply::raw(wavTone(0.8), "audio/wav"));
        OrloTtsProgressTracker *tracker = rig.store->ttsProgress();
        QVERIFY(tracker);
        // Peak and flag are collected from signals, because the tracker is back at rest once the
        // clip has ended. isPlayingChanged fires in both directions, so its handler records just
        // the rising one.
        double highest = 0;
        bool sawPlaying = false;
        connect(tracker, &OrloTtsProgressTracker::progressChanged, this,
                [&] { highest = std::max(highest, tracker->progress()); });
        connect(tracker, &OrloTtsProgressTracker::isPlayingChanged, this, [&] {
            if (tracker->isPlaying())
                sawPlaying = true;
        });
        rig.store->enqueueTtsPlayback(21);
        QTRY_VERIFY_WITH_TIMEOUT(rig.voice->isPlayingTts(), 10000);
        QCOMPARE(rig.voice->activeTtsId(), qint64(21));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.voice->isPlayingTts(), 15000);
        QVERIFY(sawPlaying);
        QVERIFY2(highest > 0.2 && highest <= 1.0, qPrintable(QString::number(highest)));
        QVERIFY2(!rig.voice->voiceError().has_value(), qPrintable(rig.voice->voiceErrorText()));
        QTRY_VERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
        QCOMPARE(tracker->isPlaying(), false);
        QCOMPARE(tracker->activeTtsId(), qint64(0));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_OrloSpokenReplyQueue)
#include "tst_OrloSpokenReplyQueue.moc"
