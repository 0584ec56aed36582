/*
 * Checks the recorder's life cycle without a microphone or speaker: fake input, player factory and
 * timer source are built anew for each test, and audio and time move only when the test pushes
 * them. Audio delivered to the input goes through the recorder into a temporary WAV file, and the
 * tests compare meter, waveform, elapsed time, returned bytes and leftover file with numbers
 * worked out by hand. The file path has to be read before a take is stopped or cancelled, since
 * the recorder forgets it then. The last two tests use the system timers with a spoken WAV file
 * and a Qt audio input, and skip where the machine lacks what they need.
 */
#include "platform/OrloAudioExitGuard.h"
#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloQtAudioInput.h"
#include "platform/OrloWavFileAudioInput.h"
#include "store/voice/PersonalVoiceLiveRecorder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Reads through a byte pointer, so the offset needs no alignment. There is no bounds check: the
// caller must know that four bytes exist at that offset.
quint32 le32(const QByteArray &b, int at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}
quint16 le16(const QByteArray &b, int at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData() + at));
}

// A take's bytes must be exactly the 44-byte header of 48 kHz mono 16-bit PCM and its samples.
void checkTakeHeader(const QByteArray &wav) {
    // Has to come first, because the fixed offsets below are read unchecked. A failed check
    // returns only from this helper; the calling test is marked failed but runs on.
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out its own 8-byte preamble, while the data size at offset 40 leaves
    // out the whole 44-byte header. With 96000 sample bytes they are 96036 and 96000.
    QCOMPARE(le32(wav, 4), quint32(wav.size() - 8));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(le32(wav, 16), quint32(16));
    QCOMPARE(le16(wav, 20), quint16(1));
    QCOMPARE(le16(wav, 22), quint16(1));
    QCOMPARE(le32(wav, 24), quint32(48000));
    // Bytes per second follow from the fields around them: 48000 frames of one channel at 2 bytes
    // each make 96000.
    QCOMPARE(le32(wav, 28), quint32(96000));
    QCOMPARE(le16(wav, 32), quint16(2));
    QCOMPARE(le16(wav, 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(le32(wav, 40), quint32(wav.size() - 44));
}

// Each channel holds one constant value, so both the mono average and its power can be worked out
// by hand.
OrloAudioBuffer stereo(double rate, int frames, float left, float right) {
    OrloAudioBuffer b;
    b.sampleRate = rate;
    b.channelCount = 2;
    b.frameCount = frames;
    b.floatChannels = {std::vector<float>(static_cast<size_t>(frames), left),
                       std::vector<float>(static_cast<size_t>(frames), right)};
    return b;
}

// Takes the recorder's own header and overwrites only the format fields, so a row differs from a
// valid take just in what it tests. The byte rate at offset 28 stays as wavHeader wrote it.
QByteArray minimalWav(quint16 tag, quint16 channels, quint32 rate, quint16 bits, int dataBytes) {
    QByteArray w = PersonalVoiceLiveRecorder::wavHeader(static_cast<quint32>(dataBytes));
    auto *p = reinterpret_cast<uchar *>(w.data());
    qToLittleEndian<quint16>(tag, p + 20);
    qToLittleEndian<quint16>(channels, p + 22);
    qToLittleEndian<quint32>(rate, p + 24);
    // Integer division: 2 channels of 16 bits give a 4-byte frame, while 1 channel of 12 bits
    // gives 1.
    qToLittleEndian<quint16>(static_cast<quint16>(channels * bits / 8), p + 32);
    qToLittleEndian<quint16>(bits, p + 34);
    w.append(QByteArray(dataBytes, '\0'));
    return w;
}

} // namespace

class tst_PersonalVoiceLiveRecorder : public QObject {
    Q_OBJECT

    std::shared_ptr<OrloFakeAudioInput> input;
    // The test shares ownership of the fakes, so it can still question them after the recorder is
    // destroyed.
    std::shared_ptr<OrloFakeAudioPlayerFactory> players;
    std::shared_ptr<OrloFakeTimerSource> timers;
    std::unique_ptr<PersonalVoiceLiveRecorder> recorder;

    void make() {
        input = std::make_shared<OrloFakeAudioInput>();
        players = std::make_shared<OrloFakeAudioPlayerFactory>();
        timers = std::make_shared<OrloFakeTimerSource>();
        recorder = std::make_unique<PersonalVoiceLiveRecorder>(input, players, timers);
    }
    // One meter tick with a block of audio before it.
    void tick(const OrloAudioBuffer &block) {
        // The block must arrive before the clock moves, or the tick would meter what came before
        // it. Each call adds one bar to the waveform.
        input->deliver(block);
        timers->advance(PersonalVoiceLiveRecorder::kMeterInterval);
    }
    static QList<qreal> resting() {
        return QList<qreal>(PersonalVoiceLiveRecorder::kWaveformBars,
                            PersonalVoiceLiveRecorder::kRestingLevel);
    }

private slots:
    void init() { make(); }
    // The recorder goes first, so that its own teardown runs while the test still holds the input,
    // players and timers.
    void cleanup() {
        recorder.reset();
        input.reset();
        players.reset();
        timers.reset();
    }

    void maxDurationClamp_data() {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("kept");
        QTest::newRow("above") << 40.0 << 29.0;
        QTest::newRow("below") << 1.0 << 2.5;
        QTest::newRow("inside") << 7.8 << 7.8;
        QTest::newRow("negative") << -3.0 << 2.5;
        // NaN compares false with both bounds, so an ordinary clamp would hand it back unchanged.
        // It has to end at the lower bound.
        QTest::newRow("nan") << std::nan("") << 2.5;
    }
    void maxDurationClamp() {
        QFETCH(double, requested);
        QFETCH(double, kept);
        QCOMPARE(PersonalVoiceLiveRecorder::clampMaxDuration(requested), kept);
    }

    void levels_data() {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("level");
        QTest::newRow("-80") << -80.0 << 0.08;
        QTest::newRow("-55") << -55.0 << 0.08;
        // Halfway between the floor and full scale the level is well under the 0.54 of a straight
        // line from 0.08 to 1, so the curve is bent.
        QTest::newRow("-27.5") << -27.5 << 0.3625;
        QTest::newRow("0") << 0.0 << 1.0;
        QTest::newRow("+3") << 3.0 << 1.0;
        QTest::newRow("silence") << -160.0 << 0.08;
    }
    void levels() {
        QFETCH(double, dbfs);
        QFETCH(double, level);
        // qFuzzyCompare is a relative comparison and useless near zero; it works here because no
        // expected level is below 0.08.
        QVERIFY(qFuzzyCompare(PersonalVoiceLiveRecorder::levelForPower(dbfs), level));
    }

    void playableWav_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("playable");
        QTest::newRow("16-bit mono") << minimalWav(1, 1, 48000, 16, 4) << true;
        QTest::newRow("float stereo") << minimalWav(3, 2, 22050, 32, 8) << true;
        QTest::newRow("no samples") << minimalWav(1, 1, 48000, 16, 0) << false;
        // Two 16-bit channels need 4 bytes per frame and only 2 are there, so the data chunk is
        // not empty yet holds no whole frame.
        QTest::newRow("half a frame") << minimalWav(1, 2, 48000, 16, 2) << false;
        QTest::newRow("compressed") << minimalWav(85, 1, 48000, 16, 4) << false;
        // With no channels the frame size comes out as 0, which cannot serve as a divisor for
        // counting frames.
        QTest::newRow("no channels") << minimalWav(1, 0, 48000, 16, 4) << false;
        // The frame size rounds down to 1 byte, so the 4 data bytes still count as whole frames
        // and only the bit depth can be the reason for refusal.
        QTest::newRow("12-bit") << minimalWav(1, 1, 48000, 12, 4) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("RIFF....WAVEhello") << false;
        QTest::newRow("mp3") << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00 frames") << false;
        // The file has 48 bytes and the fmt body begins at 20, so 28 bytes are left for a chunk
        // that will claim 1000.
        QByteArray lying = minimalWav(1, 1, 48000, 16, 4);
        qToLittleEndian<quint32>(1000, reinterpret_cast<uchar *>(lying.data()) + 16); // fmt runs past the end
        QTest::newRow("fmt past end") << lying << false;
    }
    void playableWav() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, playable);
        QCOMPARE(PersonalVoiceLiveRecorder::isPlayableWav(bytes), playable);
    }

    void takeIsConvertedMeteredAndHandedOver() {
        // A stereo 44.1 kHz device: the take is still 48 kHz mono, the channels averaged.
        QCOMPARE(recorder->waveformLevels(), resting());
        QVERIFY(recorder->startRecording(7.8, [] {}));
        QVERIFY(recorder->isRecording());
        // Kept now because the stop clears the recorder's path, and the test must still look for
        // the deleted file.
        const QString path = recorder->takeFilePath();
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("ovalin_pv_live_")));
        QVERIFY(path.endsWith(QLatin1String(".wav")));
        // Masks out the owner's bits: nobody but the owner may read or write a voice recording
        // while it lies on disk.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(recorder->meterLevel(), 0.0);

        // Left 0.5, right 0: mono 0.25, about -12 dBFS.
        for (int k = 0; k < 20; ++k)
            tick(stereo(44100, 2205, 0.5f, 0.f));
        // The expected level goes through the recorder's own curve, so this test checks the mixing
        // and metering and leaves the curve to levels().
        const double expected = PersonalVoiceLiveRecorder::levelForPower(20 * std::log10(0.25));
        QVERIFY(qAbs(recorder->meterLevel() - expected) < 1e-6);
        QCOMPARE(recorder->waveformLevels().size(), 24);
        QVERIFY(qAbs(recorder->waveformLevels().constLast() - expected) < 1e-6);
        // Bars enter at the end and push the oldest out at the front: 20 ticks into 24 places
        // leave 4 resting ones.
        QCOMPARE(recorder->waveformLevels().constFirst(), 0.12); // four resting bars still in the window
        QVERIFY(qAbs(recorder->elapsedSec() - 1.0) < 0.001);

        const auto take = recorder->stopAndConsumeWavData();
        QVERIFY(take.data);
        checkTakeHeader(*take.data);
        const qint64 frames = (take.data->size() - 44) / 2;
        // Twenty blocks of 2205 frames at 44.1 kHz are one second, hence 48000 frames after
        // conversion. Two frames of slack allow for the resampler's edges.
        QVERIFY2(qAbs(frames - 48000) <= 2, qPrintable(QString::number(frames)));
        QVERIFY(qAbs(take.durationSec - 1.0) < 0.001);
        // Byte 2000 of the samples is frame 1000, well away from the edges of the conversion. The
        // offset must be even to hit a whole sample; 0.25 of 32768 is 8192, give or take one for
        // rounding.
        const auto mid =
            qFromLittleEndian<qint16>(reinterpret_cast<const uchar *>(take.data->constData() + 44 + 2000));
        QVERIFY(qAbs(mid - 8192) <= 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(recorder->takeFilePath().isEmpty());
        QVERIFY(!recorder->isRecording());
        QVERIFY(qAbs(recorder->elapsedSec() - 1.0) < 0.001); // kept after the stop
        QCOMPARE(recorder->meterLevel(), 0.0);
        QCOMPARE(recorder->waveformLevels(), resting());
        QVERIFY(!input->hasTap());
        QVERIFY(!input->isRunning());

        // Nothing running: no data, the last elapsed time as the length.
        const auto again = recorder->stopAndConsumeWavData();
        QVERIFY(!again.data);
        QVERIFY(qAbs(again.durationSec - 1.0) < 0.001);
    }

    void silentTakeGivesNoData() {
        // No block ever arrived: the file holds only its header, which is no take.
        QVERIFY(recorder->startRecording(5, {}));
        const QString path = recorder->takeFilePath();
        timers->advance(0.2);
        QVERIFY(qAbs(recorder->elapsedSec() - 0.2) < 0.02); // clock time while no frame is written
        // Metering without audio gives the floor of 0.08, which differs from the 0 shown right
        // after a start and after a stop.
        QCOMPARE(recorder->meterLevel(), 0.08);
        const auto take = recorder->stopAndConsumeWavData();
        QVERIFY(!take.data);
        QVERIFY(!QFile::exists(path));
    }

    void autoStopRunsOncePerTake() {
        int calls = 0;
        QVERIFY(recorder->startRecording(1.0, [&] { ++calls; })); // clamped to 2.5 s
        for (int k = 0; k < 70; ++k)                              // 3.5 s, the owner not stopping
            tick(OrloFakeAudioInput::tone(440, 0.3, 2400));
        // The recorder only reports the maximum and leaves stopping to the owner. Ticks go on for
        // another second after 2.5 s, so a callback tied to each tick would be counted many times.
        QCOMPARE(calls, 1);
        QVERIFY(recorder->isRecording());
        QVERIFY(recorder->elapsedSec() >= 2.5);

        // A new take arms it again; a cancel before the maximum means it never runs.
        int second = 0;
        // The first take is still running here, so this also shows that a start during a take
        // succeeds and begins a new one.
        QVERIFY(recorder->startRecording(3, [&] { ++second; }));
        const QString path = recorder->takeFilePath();
        // One second of audio, well short of the 3 s maximum.
        for (int k = 0; k < 20; ++k)
            tick(OrloFakeAudioInput::tone(440, 0.3, 2400));
        recorder->cancelRecording();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(recorder->elapsedSec(), 0.0);
        // Moves past the moment when the cancelled take would have reached its maximum; a timer
        // left behind would fire now and raise the count.
        timers->advance(5);
        QCOMPARE(second, 0);
        QCOMPARE(calls, 1);
        QCOMPARE(timers->pendingCount(), 0);
    }

    void startFailures() {
        // An unanswered permission counts as refused: the start fails without asking and without
        // touching the device.
        input->permission = OrloAudioInput::Permission::Undetermined;
        QVERIFY(!recorder->startRecording(5, {}));
        QCOMPARE(recorder->recorderError(), QStringLiteral("mic_permission_denied"));
        QCOMPARE(input->startCount(), 0);

        input->permission = OrloAudioInput::Permission::Granted;
        input->failStart = true;
        QVERIFY(!recorder->startRecording(5, {}));
        QCOMPARE(recorder->recorderError(), QStringLiteral("recorder_start_failed"));
        // By this point a failed start must have undone its preparations, leaving no path and no
        // tap on the input.
        QVERIFY(recorder->takeFilePath().isEmpty());
        QVERIFY(!recorder->isRecording());
        QVERIFY(!input->hasTap());

        input->failStart = false;
        input->format = {};
        QVERIFY(!recorder->startRecording(5, {}));
        QCOMPARE(recorder->recorderError(), QStringLiteral("recorder_start_failed"));

        input->format = {48000, 1};
        QVERIFY(recorder->startRecording(5, {}));
        // A successful start clears the error left by the failed one before it.
        QVERIFY(!recorder->hasRecorderError());
    }

    void permissionRequest() {
        input->permission = OrloAudioInput::Permission::Undetermined;
        std::optional<bool> answer;
        recorder->requestMicPermission([&](bool granted) { answer = granted; });
        QVERIFY(input->answerPermission(true));
        // The answer may come through the event loop, so the test waits for it instead of reading
        // it at once.
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        input->permission = OrloAudioInput::Permission::Denied;
        recorder->requestMicPermission([&](bool granted) { answer = granted; });
        // The answer still held true from the first request, so false proves that the second
        // callback ran, and ran before requestMicPermission returned.
        QVERIFY(!*answer);
    }

    void captureFailureEndsTheTake() {
        QVERIFY(recorder->startRecording(5, {}));
        const QString path = recorder->takeFilePath();
        tick(OrloFakeAudioInput::tone(440, 0.3, 2400));
        QVERIFY(input->fail(QStringLiteral("The device went away.")));
        // The failure may reach the recorder through the event loop, hence the wait; the error and
        // the file are looked at only after the take has ended.
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(recorder->recorderError(), QStringLiteral("The device went away."));
        QVERIFY(!QFile::exists(path));
    }

    void destructionRemovesTheFile() {
        QVERIFY(recorder->startRecording(5, {}));
        const QString path = recorder->takeFilePath();
        tick(OrloFakeAudioInput::tone(440, 0.3, 2400));
        // Without this check the one after the reset would also pass if no file had ever been
        // written.
        QVERIFY(QFile::exists(path));
        recorder.reset();
        QVERIFY(!QFile::exists(path));
        QVERIFY(!input->hasTap());
        QCOMPARE(timers->pendingCount(), 0);
    }

    void previews() {
        const QByteArray clip = minimalWav(1, 1, 24000, 16, 480);
        // Not a WAV: refused before anything changes.
        QVERIFY(recorder->startRecording(5, {}));
        QVERIFY(!recorder->playPreviewWav(QByteArray("{\"ok\":true}"), QStringLiteral("pv:a")));
        QVERIFY(recorder->isRecording());
        QVERIFY(players->attempts.isEmpty());

        // A preview during a take cancels the take and deletes its file.
        const QString path = recorder->takeFilePath();
        QVERIFY(recorder->playPreviewWav(clip, QStringLiteral("pv:a")));
        QVERIFY(!recorder->isRecording());
        QVERIFY(!QFile::exists(path));
        QVERIFY(recorder->isPlayingPreview());
        QCOMPARE(recorder->playingPreviewKey(), QStringLiteral("pv:a"));
        QCOMPARE(players->attempts, QList<OrloAudioSessionCategory>{OrloAudioSessionCategory::PlayAndRecord});
        QCOMPARE(players->last()->volume(), 1.0f);
        QVERIFY(players->last()->prepared());

        // A newer preview; the late end of the old one changes nothing.
        QPointer<OrloFakeAudioPlayer> first = players->last();
        QVERIFY(recorder->playPreviewWav(clip, QStringLiteral("pv:b")));
        QVERIFY(!first || first->stopped());
        if (first)
            first->finish(true);
        QCOMPARE(recorder->playingPreviewKey(), QStringLiteral("pv:b"));
        QVERIFY(recorder->isPlayingPreview());

        // A decode error of the current player stops it and says why.
        players->last()->failDecoding(QStringLiteral("bad clip"));
        QVERIFY(!recorder->isPlayingPreview());
        // The key must be null, not merely empty, when no preview plays.
        QVERIFY(recorder->playingPreviewKey().isNull());
        QCOMPARE(recorder->recorderError(), QStringLiteral("bad clip"));

        // A take during a preview stops it and clears the key.
        QVERIFY(recorder->playPreviewWav(clip, QStringLiteral("pv:c")));
        QVERIFY(recorder->startRecording(5, {}));
        QVERIFY(!recorder->isPlayingPreview());
        QVERIFY(recorder->playingPreviewKey().isNull());
        recorder->cleanup();
        QVERIFY(!recorder->isRecording());

        // The shared output refused: plain playback; both refused: the last reason.
        players->attempts.clear();
        players->failPlayAndRecord = true;
        QVERIFY(recorder->playPreviewWav(clip, QStringLiteral("pv:d")));
        QCOMPARE(players->attempts, (QList<OrloAudioSessionCategory>{OrloAudioSessionCategory::PlayAndRecord,
                                                                     OrloAudioSessionCategory::Playback}));
        players->last()->finish(true);
        QVERIFY(!recorder->isPlayingPreview());
        players->failPlayback = true;
        QVERIFY(!recorder->playPreviewWav(clip, QStringLiteral("pv:e")));
        QCOMPARE(recorder->recorderError(), QStringLiteral("playback output refused"));
        QVERIFY(recorder->playingPreviewKey().isNull());

        // A player that does not start: no preview, no second configuration.
        players->failPlayAndRecord = players->failPlayback = false;
        players->nextStartResult = false;
        players->attempts.clear();
        QVERIFY(!recorder->playPreviewWav(clip, QStringLiteral("pv:f")));
        // Only a refused output leads to the second category; a player that was made but does not
        // start ends the attempt.
        QCOMPARE(players->attempts.size(), 1);
        QVERIFY(!recorder->isPlayingPreview());
        QVERIFY(recorder->playingPreviewKey().isNull());
    }

    void takeFromSpokenWav() {
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        if (espeak.isEmpty())
            QSKIP("espeak-ng is not installed");
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("spoken.wav"));
        QCOMPARE(
            QProcess::execute(espeak, {QStringLiteral("-w"), wav, QStringLiteral("my voice, my choice")}), 0);
        double rate = 0;
        std::vector<std::vector<float>> channels;
        QVERIFY(OrloWavFileAudioInput::readWav(wav, &rate, &channels, nullptr));
        const double seconds = static_cast<double>(channels.front().size()) / rate;

        auto file = std::make_shared<OrloWavFileAudioInput>(wav, 8.0, false);
        QVERIFY(file->isValid());
        // A separate recorder on the system timers; the one from init() stays idle and only its
        // player factory is shared.
        PersonalVoiceLiveRecorder r(file, players, OrloTimerSource::system());
        QVERIFY(r.startRecording(7.9, {}));
        QTRY_VERIFY_WITH_TIMEOUT(file->reachedEnd(), 20000);
        // The meter is refreshed by a real timer, so its level is polled.
        QTRY_VERIFY(r.meterLevel() > 0.08); // speech is louder than the floor
        const QString path = r.takeFilePath();
        const auto take = r.stopAndConsumeWavData();
        QVERIFY(take.data);
        checkTakeHeader(*take.data);
        // Sample bytes to frames to seconds: 192000 bytes are 96000 frames, or 2 s. The result is
        // compared with the source's own length, whatever its rate.
        const double got = static_cast<double>(take.data->size() - 44) / 2 / 48000;
        QVERIFY2(qAbs(got - seconds) < 0.01, qPrintable(QStringLiteral("%1 vs %2").arg(got).arg(seconds)));
        // The reported length must come from the frames written; clock time would not agree this
        // closely.
        QVERIFY(qAbs(take.durationSec - got) < 1e-9);
        QVERIFY(!QFile::exists(path));
        QVERIFY(PersonalVoiceLiveRecorder::isPlayableWav(*take.data));
    }

    void takeFromTheNullSource() {
        if (qEnvironmentVariableIsEmpty("OVALIN_TEST_AUDIO"))
            QSKIP("no private sound server (run through scripts/test-env.sh)");
        auto mic = std::make_shared<OrloQtAudioInput>();
        PersonalVoiceLiveRecorder r(mic, players, OrloTimerSource::system());
        QVERIFY2(r.startRecording(7.9, {}), qPrintable(r.recorderError()));
        QVERIFY(OrloAudioExitGuard::isArmed());
        const QString path = r.takeFilePath();
        QVERIFY(QFile::exists(path));
        QTRY_VERIFY_WITH_TIMEOUT(r.elapsedSec() > 0.3, 10000);
        const auto take = r.stopAndConsumeWavData();
        // Elapsed time can come from the clock while no frame is written, so it is the returned
        // data that shows audio reached the file.
        QVERIFY(take.data);
        checkTakeHeader(*take.data);
        QVERIFY(take.durationSec > 0.3);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!mic->isRunning());
    }
};

// Runs under a QCoreApplication: no display is needed, yet there is an event loop for the waiting
// checks and the system timers.
QTEST_GUILESS_MAIN(tst_PersonalVoiceLiveRecorder)
#include "tst_PersonalVoiceLiveRecorder.moc"
