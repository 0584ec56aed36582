/*
 * Drives the speech input and recognition back ends with known sound: WAV files built byte by
 * byte, a sentence spoken by espeak-ng, and a live Qt source where the environment provides one.
 * Audio goes from an input's tap into a request; a recognizer task reads the request and reports
 * through a callback. Taps and callbacks may run on other threads, so the counters and results
 * they share with a test are atomic or under a mutex, and the tests poll for them with a time-out.
 * A missing engine, model, program or sound server makes a test skip, not fail.
 */
#include "platform/OrloAudioExitGuard.h"
#include "platform/OrloPocketsphinxRecognizer.h"
#include "platform/OrloPocketsphinxRecognizerProvider.h"
#include "platform/OrloQtAudioInput.h"
#include "platform/OrloSpeechRecognitionRequest.h"
#include "platform/OrloWavFileAudioInput.h"
#include "store/conversation/OrloVoiceController.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <atomic>
#include <mutex>

namespace {

// Writes a small WAV by hand so that the reader is checked against known bytes.
QByteArray wavBytes(quint16 formatTag, quint16 channels, quint32 rate, quint16 bits, const QByteArray &data,
                    bool openSize = false) {
    // Bytes per second and bytes per frame are derived from the arguments: 22050 Hz, 2 channels
    // and 16 bits give 88200 and 4. No argument is checked, so a test can also build a header that
    // makes no sense, such as one with no channels.
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(formatTag, fmt.data());
    qToLittleEndian<quint16>(channels, fmt.data() + 2);
    qToLittleEndian<quint32>(rate, fmt.data() + 4);
    qToLittleEndian<quint32>(rate * channels * bits / 8, fmt.data() + 8);
    qToLittleEndian<quint16>(channels * bits / 8, fmt.data() + 12);
    qToLittleEndian<quint16>(bits, fmt.data() + 14);
    QByteArray out("RIFF");
    QByteArray size(4, '\0');
    // The RIFF size counts what follows it: "WAVE", the fmt header and body, the data header and
    // the samples. Eight bytes of samples give 4 + 8 + 16 + 8 + 8 = 44. It stays the true size
    // even with openSize.
    qToLittleEndian<quint32>(quint32(4 + 8 + fmt.size() + 8 + data.size()), size.data());
    out += size + "WAVE" + "fmt ";
    // The same four bytes serve for each size field; the earlier value is already copied into out.
    qToLittleEndian<quint32>(quint32(fmt.size()), size.data());
    out += size + fmt + "data";
    // With openSize the header promises far more data than follows, so a reader has to stop at the
    // end of the file.
    qToLittleEndian<quint32>(openSize ? 0x7fffffffu : quint32(data.size()), size.data());
    out += size + data;
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // A short write counts as failure. WriteOnly truncates, so a test can reuse one path without a
    // tail of the earlier file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class tst_OrloSpeechBackends : public QObject {
    Q_OBJECT

private slots:
    void wavReader();
    void wavReaderRejects();
    void wavInputDeliversBlocksThenSilence();
    void requestHandsOverAudio();
    void providerLocales();
    void recognizerOnSpokenWav();
    void recognizerGoesAwayDuringATask();
    void qtInputOnTheNullSource();
};

// One path is rewritten for each encoding, and rate, ch and error are reused, so a read has to
// replace what the last one left in ch: the stereo file's two channels become one.
void tst_OrloSpeechBackends::wavReader() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));

    QByteArray pcm16(8, '\0'); // two stereo frames: (16384, -32768), (0, 32767)
    qToLittleEndian<qint16>(16384, pcm16.data());
    qToLittleEndian<qint16>(-32768, pcm16.data() + 2);
    qToLittleEndian<qint16>(0, pcm16.data() + 4);
    qToLittleEndian<qint16>(32767, pcm16.data() + 6);
    QVERIFY(writeFile(path, wavBytes(1, 2, 22050, 16, pcm16)));
    double rate = 0;
    std::vector<std::vector<float>> ch;
    QString error;
    QVERIFY(OrloWavFileAudioInput::readWav(path, &rate, &ch, &error));
    QCOMPARE(rate, 22050.0);
    QCOMPARE(int(ch.size()), 2);
    // Interleaved frames come out as one vector per channel, scaled by 32768: 16384 becomes 0.5
    // and -32768 becomes exactly -1.
    QCOMPARE(ch[0], (std::vector<float>{0.5f, 0.f}));
    QCOMPARE(ch[1][0], -1.f);

    // Float samples, and a streaming writer's open data size.
    QByteArray f32(8, '\0');
    const float a = 0.25f, b = -0.75f;
    qToLittleEndian(a, f32.data());
    qToLittleEndian(b, f32.data() + 4);
    QVERIFY(writeFile(path, wavBytes(3, 1, 16000, 32, f32, true)));
    QVERIFY(OrloWavFileAudioInput::readWav(path, &rate, &ch, &error));
    QCOMPARE(ch[0], (std::vector<float>{0.25f, -0.75f}));

    // 24-bit and 8-bit integers.
    QByteArray s24("\x00\x00\x40\x00\x00\xc0", 6); // 0.5, -0.5
    // The three bytes are little-endian and signed: 00 00 40 is 0x400000, over 0x800000 that is
    // 0.5; 00 00 c0 is its negative.
    QVERIFY(writeFile(path, wavBytes(1, 1, 8000, 24, s24)));
    QVERIFY(OrloWavFileAudioInput::readWav(path, &rate, &ch, &error));
    QCOMPARE(ch[0], (std::vector<float>{0.5f, -0.5f}));
    // 8-bit WAV samples are unsigned with silence at 128: 0x80 gives 0 and 0xc0 gives (192 - 128)
    // / 128 = 0.5. The explicit length keeps the array at these two bytes.
    QVERIFY(writeFile(path, wavBytes(1, 1, 8000, 8, QByteArray("\x80\xc0", 2))));
    QVERIFY(OrloWavFileAudioInput::readWav(path, &rate, &ch, &error));
    QCOMPARE(ch[0], (std::vector<float>{0.f, 0.5f}));
}

// Four ways to fail: no file, no RIFF header, an encoding that is not read, and a channel count of
// 0. Only the first also checks that the reader gives a reason.
void tst_OrloSpeechBackends::wavReaderRejects() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.wav"));
    double rate = 0;
    std::vector<std::vector<float>> ch;
    QString error;
    QVERIFY(!OrloWavFileAudioInput::readWav(dir.filePath(QStringLiteral("missing.wav")), &rate, &ch, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(writeFile(path, "not a wav file at all"));
    QVERIFY(!OrloWavFileAudioInput::readWav(path, &rate, &ch, &error));
    QVERIFY(writeFile(path, wavBytes(2 /* ADPCM */, 1, 8000, 4, QByteArray(4, '\0'))));
    QVERIFY(!OrloWavFileAudioInput::readWav(path, &rate, &ch, &error));
    QVERIFY(writeFile(path, wavBytes(1, 0, 8000, 16, QByteArray(4, '\0'))));
    QVERIFY(!OrloWavFileAudioInput::readWav(path, &rate, &ch, &error));

    // The path still holds the file with no channels. Constructing an input on it does not fail by
    // itself; the failure shows in isValid(), in an unusable format and in start().
    OrloWavFileAudioInput input(path);
    QVERIFY(!input.isValid());
    QVERIFY(!input.inputFormat().isUsable());
    QString startError;
    QVERIFY(!input.start(&startError));
    QVERIFY(!startError.isEmpty());
}

void tst_OrloSpeechBackends::wavInputDeliversBlocksThenSilence() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    // 3000 frames are no multiple of the 1024-frame tap: two full blocks, then 952 frames with 72
    // of padding. The fourth block, index 3, is the first one wholly after the file.
    QByteArray pcm(2 * 3000, '\0');
    for (int i = 0; i < 3000; ++i)
        qToLittleEndian<qint16>(qint16(8000), pcm.data() + 2 * i);
    QVERIFY(writeFile(path, wavBytes(1, 1, 16000, 16, pcm)));

    OrloWavFileAudioInput input(path, 50.0);
    QCOMPARE(input.inputFormat().sampleRate, 16000.0);
    QCOMPARE(input.inputFormat().channelCount, 1);
    std::mutex mutex;
    QList<qint64> sizes;
    QList<float> firsts;
    // The buffer is only borrowed for the call, so the tap notes the length and first sample
    // instead of keeping a reference.
    input.installTap(1024, [&](const OrloAudioBuffer &b) {
        std::lock_guard lock(mutex);
        sizes.append(b.frameCount);
        firsts.append(b.floatChannels[0][0]);
    });
    QVERIFY(input.start(nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(input.reachedEnd(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The lock is held for one look at a time; held across the whole wait it would block
            // the tap that has to add the blocks. Five blocks are more than the file fills, so the
            // input must go on after reachedEnd().
            std::lock_guard lock(mutex);
            return sizes.size() >= 5;
        }(),
        5000);
    input.stop();
    input.removeTap();
    std::lock_guard lock(mutex);
    for (qint64 s : sizes)
        QCOMPARE(s, qint64(1024)); // full blocks; the last file block is padded with silence
    QCOMPARE(firsts[0], 8000.f / 32768.f);
    QCOMPARE(firsts[3], 0.f); // after the file: silence, as a live microphone would give
}

// A request is a queue between the tap and the recognizer. One take() hands over all the blocks
// waiting, and the end is reported once they are gone. The block appended after endAudio() is not
// counted either, so the count stays 2.
void tst_OrloSpeechBackends::requestHandsOverAudio() {
    OrloSpeechRecognitionRequest request;
    std::deque<OrloAudioBuffer> out;
    QCOMPARE(request.take(out, 0), OrloSpeechRecognitionRequest::Take::Empty);
    OrloAudioBuffer b;
    b.frameCount = 1;
    b.floatChannels = {{0.5f}};
    request.append(b);
    request.append(b);
    QCOMPARE(request.take(out, 0), OrloSpeechRecognitionRequest::Take::Audio);
    QCOMPARE(int(out.size()), 2);
    request.endAudio();
    request.append(b); // after the end: ignored
    QCOMPARE(request.take(out, 0), OrloSpeechRecognitionRequest::Take::Ended);
    QCOMPARE(request.appendedBlockCount(), qint64(2));
}

void tst_OrloSpeechBackends::providerLocales() {
    QCOMPARE(OrloPocketsphinxRecognizerProvider::supportedLocale(QStringLiteral("en-US")),
             QStringLiteral("en-US"));
    QCOMPARE(OrloPocketsphinxRecognizerProvider::supportedLocale(QStringLiteral("en_us")),
             QStringLiteral("en-US"));
    // An unsupported locale gives an empty string here and a null recognizer below. The checks up
    // to the skip hold whether or not the engine is built in.
    QCOMPARE(OrloPocketsphinxRecognizerProvider::supportedLocale(QStringLiteral("vi-VN")), QString());
    OrloPocketsphinxRecognizerProvider provider;
    QCOMPARE(provider.authorizationStatus(), OrloSpeechRecognizerProvider::Authorization::Authorized);
    QVERIFY(!provider.recognizer(QStringLiteral("fr-FR")));
    if (!OrloPocketsphinxRecognizer::isBuiltIn())
        QSKIP("built without pocketsphinx");
    const auto r = provider.recognizer(QStringLiteral("en-US"));
    QVERIFY(r);
    QCOMPARE(provider.recognizer(QStringLiteral("en-US")), r); // kept: the model loads once
    OrloPocketsphinxRecognizerProvider nowhere(QStringLiteral("/nonexistent/model"));
    // A missing model still gives a recognizer object, one that says it is not available. Callers
    // therefore need both checks: for null and for isAvailable().
    QVERIFY(!nowhere.recognizer(QStringLiteral("en-US"))->isAvailable());
}

void tst_OrloSpeechBackends::recognizerOnSpokenWav() {
    if (!OrloPocketsphinxRecognizer::isBuiltIn())
        QSKIP("built without pocketsphinx");
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (espeak.isEmpty())
        QSKIP("espeak-ng is not installed");
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("spoken.wav"));
    QCOMPARE(
        QProcess::execute(espeak, {QStringLiteral("-w"), wav, QStringLiteral("what is the weather today")}),
        0);

    auto provider = std::make_shared<OrloPocketsphinxRecognizerProvider>();
    const auto recognizer = provider->recognizer(QStringLiteral("en-US"));
    if (!recognizer->isAvailable())
        QSKIP("the pocketsphinx en-US model is not installed");

    // The file goes in at its own rate (22050 Hz from espeak-ng): the back end resamples.
    OrloWavFileAudioInput input(wav, 4.0, false);
    QVERIFY(input.isValid());
    auto request = std::make_shared<OrloSpeechRecognitionRequest>();
    // The tap holds its own share of the request. Tap and task are both in place before start(),
    // so the first words are not lost.
    input.installTap(1024, [request](const OrloAudioBuffer &b) { request->append(b); });

    std::mutex mutex;
    QStringList partials;
    QString finalText;
    std::atomic<bool> done{false};
    auto task = recognizer->startTask(
        request, [&](std::optional<OrloSpeechResult> r, std::optional<OrloSpeechError> e) {
            std::lock_guard lock(mutex);
            if (r && !r->isFinal)
                partials.append(r->bestTranscription);
            if (r && r->isFinal)
                finalText = r->bestTranscription;
            // An error is stored as text with a prefix, so that the last check fails with the
            // engine's own message.
            if (e)
                finalText = QStringLiteral("error: ") + e->localizedDescription;
            // Set last, after finalText is written, because the test thread goes on as soon as it
            // sees done.
            if ((r && r->isFinal) || e)
                done = true;
        });
    QVERIFY(input.start(nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(input.reachedEnd(), 20000);
    // Without the end of audio the task would go on waiting for more blocks and no final result
    // would come.
    request->endAudio();
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
    std::lock_guard lock(mutex);
    QVERIFY2(!partials.isEmpty(), "no partial result");
    QVERIFY2(!finalText.isEmpty() && !finalText.startsWith(QLatin1String("error:")), qPrintable(finalText));

    // A cancelled task stays silent.
    auto quiet = std::make_shared<OrloSpeechRecognitionRequest>();
    std::atomic<int> calls{0};
    // Cancelled before its audio ends, so the end that would otherwise bring a result finds a task
    // that must not call back. The wait gives a wrong call time to arrive.
    auto cancelled = recognizer->startTask(quiet, [&](auto, auto) { ++calls; });
    cancelled->cancel();
    quiet->endAudio();
    QTest::qWait(300);
    QCOMPARE(calls.load(), 0);
}

void tst_OrloSpeechBackends::recognizerGoesAwayDuringATask() {
    // A task whose audio never ends must not keep the recognizer's thread (and the program's exit)
    // waiting.
    auto request = std::make_shared<OrloSpeechRecognitionRequest>();
    // Declared outside the block so that the task outlives its recognizer. The request is never
    // ended; leaving the block at all is what is tested.
    std::shared_ptr<OrloSpeechRecognitionTask> task;
    {
        OrloPocketsphinxRecognizer recognizer(QStringLiteral("en-US"),
                                              OrloPocketsphinxRecognizer::defaultModelDir());
        task = recognizer.startTask(request, [](auto, auto) {});
        OrloAudioBuffer b;
        b.sampleRate = 16000;
        b.channelCount = 1;
        b.frameCount = 1024;
        b.floatChannels = {std::vector<float>(1024, 0.f)};
        request->append(b);
        // Gives the recognizer's thread time to take up the block and wait for the next before the
        // destructor runs.
        QTest::qWait(50);
    }
    QVERIFY(task);
}

void tst_OrloSpeechBackends::qtInputOnTheNullSource() {
    if (qEnvironmentVariableIsEmpty("OVALIN_TEST_AUDIO"))
        QSKIP("no private sound server (run through scripts/test-env.sh)");
    OrloQtAudioInput input;
    const auto format = input.inputFormat();
    QVERIFY(format.isUsable());
    std::atomic<int> blocks{0};
    std::atomic<qint64> frames{0};
    input.installTap(1024, [&](const OrloAudioBuffer &b) {
        ++blocks;
        frames = b.frameCount;
    });
    QString error;
    QVERIFY2(input.start(&error), qPrintable(error));
    QVERIFY(input.isRunning());
    // The audio library's racy exit-time teardown is skipped from now on.
    QVERIFY(OrloAudioExitGuard::isArmed());
    QTRY_VERIFY_WITH_TIMEOUT(blocks.load() >= 2, 10000);
    QCOMPARE(frames.load(), qint64(1024));
    input.removeTap();
    // Read after removeTap(), so a block delivered just before it is not mistaken for a late one.
    // The input still runs during the wait; only the tap is gone.
    const int seen = blocks.load();
    QTest::qWait(100);
    QCOMPARE(blocks.load(), seen); // no tap call after removeTap()
    input.stop();
    QVERIFY(!input.isRunning());
}

QTEST_GUILESS_MAIN(tst_OrloSpeechBackends)
#include "tst_OrloSpeechBackends.moc"
