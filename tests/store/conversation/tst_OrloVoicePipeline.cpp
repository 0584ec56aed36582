// Spoken words all the way to the PC: a sentence spoken by espeak-ng is played into the real
// recognizer (pocketsphinx) through the file-backed microphone, and the store sends what was heard
// to the fake PC. Only the flow is checked, not how well the words were recognized.

#include "FakePc.h"

#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloMemorySecureStore.h"
#include "platform/OrloPocketsphinxRecognizer.h"
#include "platform/OrloPocketsphinxRecognizerProvider.h"
#include "platform/OrloTimerSource.h"
#include "platform/OrloWavFileAudioInput.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_OrloVoicePipeline : public QObject {
    Q_OBJECT

private slots:
    void spokenSentenceReachesThePc();
    // A store that ends with a request in flight lets it finish on the event loop, which this test
    // does not run again before it exits: let it finish, so no coroutine is left waiting.
    void cleanup() { QCoreApplication::sendPostedEvents(); }
};

void tst_OrloVoicePipeline::spokenSentenceReachesThePc() {
    if (!OrloPocketsphinxRecognizer::isBuiltIn())
        QSKIP("built without pocketsphinx");
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (espeak.isEmpty())
        QSKIP("espeak-ng is not installed");
    auto speech = std::make_shared<OrloPocketsphinxRecognizerProvider>();
    if (!speech->recognizer(QStringLiteral("en-US"))->isAvailable())
        QSKIP("the pocketsphinx en-US model is not installed");

    QTemporaryDir dir;
    const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
    QCOMPARE(
        QProcess::execute(espeak, {QStringLiteral("-w"), spoken, QStringLiteral("please open the window")}),
        0);
    QString wav = spoken;
    // The decoder's own rate when sox is there; otherwise the input resamples on its way in.
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (!sox.isEmpty()) {
        const QString converted = dir.filePath(QStringLiteral("spoken16k.wav"));
        if (QProcess::execute(sox, {spoken, QStringLiteral("-r"), QStringLiteral("16000"),
                                    QStringLiteral("-c"), QStringLiteral("1"), converted}) == 0)
            wav = converted;
    }

    FakePc pc;
    QVERIFY(pc.start());
    pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/state"),
                FakePc::Reply::json({{"ok", true}}));
    pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"),
                FakePc::Reply::json({{"ok", true}}));

    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    OrloMemorySecureStore secure;
    auto *prefs = new OrloPrefs(&settings, &secure);
    prefs->setLangOverride(QStringLiteral("en"));
    prefs->setAuthToken(QStringLiteral("tok-1"));
    prefs->setLanUrl(pc.baseUrl());

    // Twice real time: the words, then the silence that ends the utterance after 2.35 s.
    auto input = std::make_unique<OrloWavFileAudioInput>(wav, 2.0, true);
    QVERIFY(input->isValid());
    auto *voice = new OrloVoiceController(std::move(input), speech, OrloTimerSource::system());
    OrloAppStoreDeps deps;
    deps.prefs = prefs;
    deps.voice = voice;
    deps.pathMonitor = new OrloFakePathMonitor;
    OrloAppStore store(deps);

    QStringList partials;
    connect(voice, &OrloVoiceController::liveTranscriptChanged, this, [&] {
        if (!voice->liveTranscript().isEmpty())
            partials.append(voice->liveTranscript());
    });
    int levelUpdates = 0;
    connect(voice, &OrloVoiceController::inputLevelsChanged, this, [&] { ++levelUpdates; });

    store.startOrStopVoice(false);
    QVERIFY(voice->isRecording());
    QVERIFY(pc.waitForRequest(QStringLiteral("/api/orlo/voice"), 60000));

    QVERIFY2(!partials.isEmpty(), "no partial result reached the controller");
    QVERIFY(levelUpdates > 0);
    const QJsonObject body = pc.requestsTo(QStringLiteral("/api/orlo/voice")).first().json();
    const QString sent = body.value(QStringLiteral("transcript")).toString();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent, partials.last()); // the last words heard are the ones sent
    QCOMPARE(body.value(QStringLiteral("cid")).toString(), QStringLiteral("default"));
    QTRY_VERIFY(!voice->isRecording()); // one utterance in single mode
}

QTEST_GUILESS_MAIN(tst_OrloVoicePipeline)
#include "tst_OrloVoicePipeline.moc"
