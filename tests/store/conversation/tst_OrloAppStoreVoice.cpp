/*
 * Drives an OrloAppStore against a fake PC and checks what the voice operations do on both sides.
 * A test builds a Rig, tells the fake PC how to answer, calls a store operation, and then reads
 * the local result (bubble, status, toast, voice state) and the requests that arrived. Local
 * checks placed straight after the call run before the event loop turns, so they pin down what the
 * store does synchronously. Replies that are held keep an operation in flight until releaseHeld,
 * which makes its middle state observable. Speech and its pauses come from the fake recognizer and
 * a clock moved by hand.
 */
#include "ConvTestClip.h"
#include "FakePc.h"

#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloFakeSpeechRecognizerProvider.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A store paired with the fake PC, over a speech controller on fakes (microphone, recognizer, clock,
// player). Nothing is started: no poll loop and no socket, only the requests the operations make.
struct Rig {
    // Members are destroyed in reverse order, so the directory outlasts the QSettings whose ini
    // file lies in it and which may still write on destruction.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    // prefs is given the address of this member. It is declared before the store, so it is still
    // alive while the store is torn down.
    OrloMemorySecureStore secure;
    FakePc pc;
    // The raw pointers here are for looking in and setting up; Rig deletes none of them. prefs and
    // voice go to the store through its deps, and input points into the object moved into the
    // voice controller.
    OrloPrefs *prefs = nullptr;
    OrloFakeAudioInput *input = nullptr;
    std::shared_ptr<OrloFakeSpeechRecognizerProvider> speech =
        std::make_shared<OrloFakeSpeechRecognizerProvider>();
    std::shared_ptr<OrloFakeTimerSource> clock = std::make_shared<OrloFakeTimerSource>();
    std::shared_ptr<OrloFakeAudioPlayerFactory> players = std::make_shared<OrloFakeAudioPlayerFactory>();
    std::shared_ptr<OrloFakeHaptics> haptics = std::make_shared<OrloFakeHaptics>();
    OrloVoiceController *voice = nullptr;
    std::unique_ptr<OrloAppStore> store;

    // Pairing consists of a token and the URL of the fake PC. With paired set to false both stay
    // unset although the fake PC still runs, so a test can prove that nothing was sent to it.
    explicit Rig(bool paired = true, const QString &lang = QStringLiteral("en")) {
        OrloHaptics::setCurrent(haptics);
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        pc.start();
        // Several operations finish by asking for the state, so this standing reply is there for
        // every rig before the test adds its own.
        pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/state"),
                    FakePc::Reply::json({{"ok", true}}));
        prefs = new OrloPrefs(settings.get(), &secure);
        prefs->setLangOverride(lang);
        if (paired) {
            prefs->setAuthToken(QStringLiteral("tok-1"));
            prefs->setLanUrl(pc.baseUrl());
        }
        auto in = std::make_unique<OrloFakeAudioInput>();
        input = in.get();
        voice = new OrloVoiceController(std::move(in), speech, clock);
        voice->setAudioPlayerFactory(players);
        OrloAppStoreDeps deps;
        deps.prefs = prefs;
        deps.voice = voice;
        deps.pathMonitor = new OrloFakePathMonitor;
        store = std::make_unique<OrloAppStore>(deps);
    }

    // The store goes first, while the fake haptics are still installed, and only then is the
    // shared setting cleared so that it does not leak into the next test. With two rigs in one
    // scope, the later one's haptics are the current ones.
    ~Rig() {
        store.reset();
        OrloHaptics::setCurrent(nullptr);
    }
    int lightTaps() const { return haptics->count(OrloHaptics::Impact::Light); }

    QJsonObject lastVoiceBody() const {
        const auto reqs = pc.requestsTo(QStringLiteral("/api/orlo/voice"));
        return reqs.isEmpty() ? QJsonObject() : reqs.last().json();
    }
    // Finds the first message with a negative id, the mark of a bubble shown before the server has
    // confirmed it, or null if there is none. Read the result before letting the event loop run,
    // because a refresh can change the message list.
    const OrloMessage *optimistic() const {
        for (const OrloMessage &m : store->messages()) {
            if (m.id < 0)
                return &m;
        }
        return nullptr;
    }
    // Feeds a partial result to the latest recognition task, so listening must have started. A
    // failed QVERIFY in here returns from speak alone; the calling test carries on with the
    // failure recorded.
    void speak(const QString &words) {
        QVERIFY(speech->lastTask());
        QVERIFY(speech->lastTask()->partial(words));
        // Lets queued deliveries reach the controller; the second pass picks up work queued during
        // the first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Each call makes a new id, so two staged images stay distinct. The bytes in pngData are not a
// decodable PNG, only a payload for the upload; the picture itself is in image.
PendingImageAttachment stagedImage() {
    PendingImageAttachment a;
    a.id = QUuid::createUuid();
    a.image = QImage(4, 4, QImage::Format_RGB32);
    a.image.fill(Qt::red);
    a.pngData = QByteArray("\x89PNG fake", 9);
    return a;
}

// The request is recorded on arrival but stays unanswered until releaseHeld, so a test can examine
// the store in between.
FakePc::Reply heldReply(const QByteArray &body = "{}", const QByteArray &contentType = "application/json") {
    FakePc::Reply r;
    r.body = body;
    r.contentType = contentType;
    r.hold = true;
    return r;
}

// Stands for a PC that gives no answer, as opposed to one that answers with an error.
FakePc::Reply droppedReply() {
    FakePc::Reply r;
    r.drop = true;
    return r;
}

// The extra keys are inserted after "ok", so an "ok" among them would replace the default true.
FakePc::Reply okReply(const QJsonObject &extra = {}) {
    QJsonObject o{{"ok", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return FakePc::Reply::json(o);
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot named with the suffix _data
// supplies the rows for the test of the same name, which then runs once for each row.
class tst_OrloAppStoreVoice : public QObject {
    Q_OBJECT

private slots:
    void optimisticIdFromClock();
    void transcriptIsTrimmedAndSent();
    void replyQuoteShowsButIsNotSent();
    void imagesAreMarkedBeforeTheTranscript();
    void failedImagesLeaveTheTranscriptAloneAndAreTold();
    void videoBranchMarksItsImages();
    void videoCancelledWhileCompressingIsDropped();
    void fileBranchCarriesTheImagesInItsCaption();
    void spokenReplyRule_data();
    void spokenReplyRule();
    void failedSendToast_data();
    void failedSendToast();
    void nothingToSendOrNotPaired();
    void toggleStartsAndStopsListening();
    void continuousChoice_data();
    void continuousChoice();
    void eachFinalUtteranceIsSent();
    void startingStopsTheReplyAndItsQueue();
    void startingMakesAClipInFlightStale();
    void cancelDiscardsSpeechAndTellsThePc();
    void cancelDropsAClipInFlight();
    void wakeUnpaired_data();
    void wakeUnpaired();
    void wakeAnswered();
    void wakeWithoutAnswer();
};

// The id is negative and built from milliseconds: 1.5 s gives -1500, and 1'700'000'000.123 s keeps
// just the low digits, -123. At exactly 2'000'000'000 s those digits would be zero, yet the result
// is -2, so the id cannot be mistaken for a server one.
void tst_OrloAppStoreVoice::optimisticIdFromClock() {
    QCOMPARE(OrloAppStore::voiceOptimisticIdFromClock(2'000'000'000.0), qint64(-2));
    QCOMPARE(OrloAppStore::voiceOptimisticIdFromClock(1'700'000'000.123), qint64(-123));
    QCOMPARE(OrloAppStore::voiceOptimisticIdFromClock(1.5), qint64(-1500));
}

void tst_OrloAppStoreVoice::transcriptIsTrimmedAndSent() {
    Rig rig;
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), okReply());
    rig.store->sendVoiceTranscript(QStringLiteral("  hello \n"));
    // No event has been processed since the call, so the bubble, the busy flag and the status must
    // all be set before any network traffic.
    const OrloMessage *m = rig.optimistic();
    QVERIFY(m);
    QCOMPARE(m->source, QStringLiteral("voice"));
    QCOMPARE(m->role, QStringLiteral("user"));
    QCOMPARE(m->text, QStringLiteral("hello"));
    QVERIFY(m->imageIds.isEmpty());
    QVERIFY(rig.store->serverBusy());
    QCOMPARE(rig.store->statusText(), QStringLiteral("Processing voice..."));

    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/voice")));
    const QJsonObject body = rig.lastVoiceBody();
    QCOMPARE(body.value("transcript").toString(), QStringLiteral("hello"));
    // No conversation was chosen, so the store falls back to the cid "default", which is also the
    // key of the optimistic list checked below.
    QCOMPARE(body.value("cid").toString(), QStringLiteral("default"));
    QCOMPARE(body.value("lang").toString(), QStringLiteral("en"));
    QCOMPARE(body.value("auto_speak"), QJsonValue(true)); // phone playback is on by default
    // Only the types are checked for these two, since their values come from the server settings
    // and not from this test.
    QVERIFY(body.value("play_on_pc").isBool());
    QVERIFY(body.value("target_mode").isString());
    QCOMPARE(rig.pc.requestsTo(QStringLiteral("/api/orlo/voice")).last().header("x-orlo-token"),
             QByteArray("tok-1"));
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/state")));
    // The bubble is dropped some time after the state request has arrived, hence the polling
    // check.
    QTRY_VERIFY(rig.store->optimisticUserMessages.value(QStringLiteral("default")).isEmpty());
}

// The quote belongs to the local bubble only. The request body must carry neither its id nor its
// text, while the chosen conversation does go along.
void tst_OrloAppStoreVoice::replyQuoteShowsButIsNotSent() {
    Rig rig;
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), okReply());
    rig.store->setActiveCid(QStringLiteral("c-7"));
    OrloMessage quote(42, 1, QStringLiteral("assistant"), QStringLiteral("orlo"),
                      QStringLiteral("the quoted line"), 0, {}, {}, QString(), {}, {}, std::nullopt,
                      QString());
    rig.store->setActiveReplyQuote(quote);
    rig.store->sendVoiceTranscript(QStringLiteral("and then?"));
    // Sending uses up the quote at once, so the next message does not repeat it.
    QCOMPARE(rig.store->activeReplyQuote(), std::nullopt);
    QVERIFY(rig.optimistic());
    QCOMPARE(rig.optimistic()->replyToText, std::optional<QString>(QStringLiteral("the quoted line")));
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/voice")));
    const QJsonObject body = rig.lastVoiceBody();
    QCOMPARE(body.value("cid").toString(), QStringLiteral("c-7"));
    QVERIFY(!body.contains("reply_to_id"));
    QVERIFY(!body.contains("reply_to_text"));
}

// The images go up first because the transcript has to name the ids the PC gives them, one marker
// per image, placed before the spoken words.
void tst_OrloAppStoreVoice::imagesAreMarkedBeforeTheTranscript() {
    Rig rig;
    // Queued replies are used up in order: the first upload gets "a" and the second "b", which
    // also lets the test check the order of the markers.
    rig.pc.queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "a"}}));
    rig.pc.queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "b"}}));
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), okReply());
    rig.store->setPendingAttachments({stagedImage(), stagedImage()});
    rig.store->sendVoiceTranscript(QStringLiteral("look"));
    // Staging is emptied by the call itself, before any upload has finished, so a second send
    // cannot take the same images again.
    QVERIFY(rig.store->pendingAttachments().isEmpty());
    QVERIFY(rig.optimistic()->imageIds.isEmpty()); // the voice bubble shows no images
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/voice")));
    QCOMPARE(rig.lastVoiceBody().value("transcript").toString(),
             QStringLiteral("[Image uploaded: a] [Image uploaded: b] look"));
    // The picture is cached under the id from the server, so it can be shown without fetching it
    // back.
    QVERIFY(rig.store->imageCache().contains(QStringLiteral("a")));
}

void tst_OrloAppStoreVoice::failedImagesLeaveTheTranscriptAloneAndAreTold() {
    Rig rig;
    // A standing reply, so any further attempt at the upload fails in the same way.
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"),
                    FakePc::Reply::json({{"ok", false}}, 500));
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), okReply());
    rig.store->setPendingAttachments({stagedImage()});
    rig.store->sendVoiceTranscript(QStringLiteral("what is this"));
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/voice")));
    QCOMPARE(rig.lastVoiceBody().value("transcript").toString(), QStringLiteral("what is this"));
    // The transcript still goes, and the user learns that the picture did not.
    QCOMPARE(rig.store->toastText(), QStringLiteral("Failed to upload image."));
}

// With a video staged, the transcript travels as the text of the video upload and not as a voice
// request. The image markers are put in front of it just as on the plain voice path.
void tst_OrloAppStoreVoice::videoBranchMarksItsImages() {
    Rig rig;
    const QString clip = rig.dir.filePath(QStringLiteral("clip.mp4"));
    {
        QFile f(clip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'v')); // not a real video: it is sent as picked
    }
    PendingVideoAttachment video;
    video.id = QUuid::createUuid();
    video.sourceUrl = QUrl::fromLocalFile(clip);
    video.fileName = QStringLiteral("clip.mp4");
    video.originalBytes = 4000;
    rig.store->setPendingVideo(video);
    rig.store->setPendingAttachments({stagedImage()});
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "a"}}));
    // Held so that the status can be read while the init is pending; the refusal inside it takes
    // effect only after releaseHeld.
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/init"),
                    heldReply(R"({"ok":false,"error":"video refused"})"));

    rig.store->sendVoiceTranscript(QStringLiteral("what happens here"));
    QVERIFY(!rig.store->hasPendingVideo());
    QCOMPARE(rig.optimistic()->text, QStringLiteral("what happens here")); // no video label
    QVERIFY(rig.optimistic()->imageIds.isEmpty());

    // The clip goes through the compression step before the init request is made, hence the long
    // timeout.
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/video/init"), 30000));
    QCOMPARE(rig.pc.requestsTo(QStringLiteral("/api/orlo/video/init")).last().json().value("text").toString(),
             QStringLiteral("[Image uploaded: a] what happens here"));
    // The status still speaks of voice: on this path the video upload does not put its own text
    // there.
    QCOMPARE(rig.store->statusText(), QStringLiteral("Processing voice..."));
    QVERIFY(!rig.store->isCompressingVideo());
    rig.pc.releaseHeld();
    QTRY_COMPARE(rig.store->toastText(), QStringLiteral("video refused"));
    QVERIFY(!rig.store->serverBusy());
    QVERIFY(QFile::exists(clip)); // the user's own video is never deleted
}

// Cancelled during compression: the encode is told to stop, and neither the images nor the video
// go up afterwards; the bubble goes without a word.
void tst_OrloAppStoreVoice::videoCancelledWhileCompressingIsDropped() {
    // The cancel has to hit a running compression, which needs a real clip, and the tool is what
    // makes one.
    if (ConvTestClip::ffmpegTool().isEmpty())
        QSKIP("needs the ffmpeg tool");
    Rig rig;
    const QString clip = rig.dir.filePath(QStringLiteral("real.mp4"));
    QVERIFY(ConvTestClip::make(clip));
    const ConvTestClip::PrivateTemp temp;
    rig.store->stagePendingVideo(QUrl::fromLocalFile(clip));
    rig.store->setPendingAttachments({stagedImage()});
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "a"}}));
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/init"),
                    okReply({{"upload_id", "v1"}}));

    // Held from before the send until after the cancel, so the cancel lands while compression is
    // pending however fast the machine is.
    ConvTestClip::PoolGate held;
    rig.store->sendVoiceTranscript(QStringLiteral("and this one"));
    QVERIFY(rig.store->isCompressingVideo());
    rig.store->cancelVideoUpload();
    held.release();
    // The ticket can still be reached after the cancel, and its flag is how the encode learns that
    // it should stop.
    const OrloUploadTicketPtr ticket = rig.store->currentUpload(OrloUploadKind::Video);
    QVERIFY(ticket && ticket->compressionCancel->load());

    // The refresh comes at the end of the cancelled operation. Waiting for it gives the checks for
    // missing uploads their meaning, as otherwise they might just run too early.
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/state"), 30000));
    QVERIFY(!rig.store->isCompressingVideo());
    QVERIFY(rig.pc.requestsTo(QStringLiteral("/api/orlo/image")).isEmpty());
    QVERIFY(rig.pc.requestsTo(QStringLiteral("/api/orlo/video/init")).isEmpty());
    QVERIFY(rig.store->optimisticUserMessages.value(QStringLiteral("default")).isEmpty());
    QTRY_VERIFY(temp.uploadCopies().isEmpty());
    QVERIFY(QFile::exists(clip));
    // The user asked for the cancel, so no toast may appear.
    QCOMPARE(rig.store->toastText(), QString());
}

// With a file staged, the transcript becomes the text of the file upload, image markers first.
// Unlike the images, the file does show in the bubble.
void tst_OrloAppStoreVoice::fileBranchCarriesTheImagesInItsCaption() {
    Rig rig;
    const QString copy = rig.dir.filePath(QStringLiteral("ovalin_stage_notes.txt"));
    {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("some notes");
    }
    PendingFileAttachment file;
    file.id = QUuid::createUuid();
    // The name on disk differs from the name to show, so the check on the bubble proves that
    // fileName is used and not the path.
    file.localUrl = QUrl::fromLocalFile(copy);
    file.fileName = QStringLiteral("notes.txt");
    file.fileSize = 10;
    file.mimeType = QStringLiteral("text/plain");
    rig.store->setPendingFile(file);
    rig.store->setPendingAttachments({stagedImage()});
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "b"}}));
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                    heldReply(R"({"ok":false,"error":"file refused"})"));

    rig.store->sendVoiceTranscript(QStringLiteral("read this"));
    const OrloMessage *m = rig.optimistic();
    QVERIFY(m);
    QCOMPARE(m->files.size(), 1);
    // The local id is the staged file's UUID without braces and in upper case. QUuid writes lower
    // case, so toUpper is needed for the two to match.
    QCOMPARE(m->files.first().id,
             QStringLiteral("local_file_") + file.id.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(m->files.first().name, QStringLiteral("notes.txt"));

    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/file/init")));
    QCOMPARE(rig.pc.requestsTo(QStringLiteral("/api/orlo/file/init")).last().json().value("text").toString(),
             QStringLiteral("[Image uploaded: b] read this"));
    // Here the status does change to the file upload text, in contrast to the video path.
    QCOMPARE(rig.store->statusText(),
             OrloI18n::t(QStringLiteral("file_uploading_status"), QStringLiteral("en")));
    rig.pc.releaseHeld();
    QTRY_COMPARE(rig.store->toastText(), QStringLiteral("file refused"));
    QVERIFY(!QFile::exists(copy)); // the staged copy goes whatever the outcome
}

void tst_OrloAppStoreVoice::spokenReplyRule_data() {
    QTest::addColumn<bool>("playOnPhone");
    QTest::addColumn<bool>("autoSpeak");
    QTest::addColumn<bool>("queued");
    QTest::newRow("both on") << true << true << true;
    QTest::newRow("phone off") << false << true << false;
    QTest::newRow("pc speaking off") << true << false << false;
}

// A reply is fetched for speaking only if playback on the phone and speaking by the PC are both
// on. Either one off is enough to keep the queue idle.
void tst_OrloAppStoreVoice::spokenReplyRule() {
    QFETCH(bool, playOnPhone);
    QFETCH(bool, autoSpeak);
    QFETCH(bool, queued);
    Rig rig;
    rig.prefs->setPlayOnPhone(playOnPhone);
    OrloServerSettings s = rig.store->serverSettings();
    s.autoSpeak = autoSpeak;
    rig.store->setServerSettings(s);
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), okReply({{"tts_id", 7}}));
    // Holding the clip keeps the fetch unfinished, so the queue's busy flag stays set long enough
    // to be compared.
    rig.pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/tts"), heldReply());
    rig.store->sendVoiceTranscript(QStringLiteral("hi"));
    // The id is noted as played even in the rows where nothing is queued, so this wait works for
    // all of them and shows that the reply was handled.
    QTRY_VERIFY(rig.store->playedTtsIds.contains(7));
    QCOMPARE(rig.store->isFetchingOrPlayingTtsQueue, queued);
    if (queued) {
        QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/tts")));
        QCOMPARE(rig.pc.requestsTo(QStringLiteral("/api/orlo/tts")).first().query.queryItemValue("id"),
                 QStringLiteral("7"));
    }
    // The same id again is not queued twice.
    const int fetches = int(rig.pc.requestsTo(QStringLiteral("/api/orlo/tts")).size());
    rig.store->sendVoiceTranscript(QStringLiteral("hi again"));
    QVERIFY(rig.pc.waitForRequestCount(QStringLiteral("/api/orlo/voice"), 2));
    // Absence cannot be waited for, so this leaves a short time in which a wrong second fetch
    // would show up.
    QTest::qWait(50);
    QCOMPARE(int(rig.pc.requestsTo(QStringLiteral("/api/orlo/tts")).size()), fetches);
    rig.pc.releaseHeld();
}

void tst_OrloAppStoreVoice::failedSendToast_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("toast");
    QTest::newRow("en") << "en"
                        << "Failed to send voice command.";
    QTest::newRow("vi") << "vi"
                        << "Không gửi được giọng nói tới máy chủ.";
}

void tst_OrloAppStoreVoice::failedSendToast() {
    QFETCH(QString, lang);
    QFETCH(QString, toast);
    Rig rig(true, lang);
    QCOMPARE(rig.store->effectiveLang(), lang);
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"),
                    FakePc::Reply::json({{"ok", "true"}})); // a string is not the boolean true
    rig.store->sendVoiceTranscript(QStringLiteral("x"));
    // Only the Vietnamese row looks at the status; the English wording is checked in
    // transcriptIsTrimmedAndSent.
    if (lang == QLatin1String("vi"))
        QCOMPARE(rig.store->statusText(), QStringLiteral("Đang xử lý giọng nói..."));
    QTRY_COMPARE(rig.store->toastText(), toast);
    QVERIFY(!rig.store->serverBusy());
}

void tst_OrloAppStoreVoice::nothingToSendOrNotPaired() {
    Rig rig;
    // The text is trimmed before the test for emptiness, so spaces and a line break count as
    // nothing to send and leave no trace.
    rig.store->sendVoiceTranscript(QStringLiteral("  \n"));
    QVERIFY(!rig.optimistic());
    QVERIFY(!rig.store->serverBusy());

    // The pairing check comes before anything is consumed: the user gets a toast, no bubble
    // appears, and the staged image is still there for a later try.
    Rig unpaired(false);
    unpaired.store->setPendingAttachments({stagedImage()});
    unpaired.store->sendVoiceTranscript(QStringLiteral("hello"));
    QVERIFY(!unpaired.store->toastText().isEmpty());
    QCOMPARE(unpaired.store->pendingAttachments().size(), 1); // staging kept
    QVERIFY(!unpaired.optimistic());
}

void tst_OrloAppStoreVoice::toggleStartsAndStopsListening() {
    Rig rig;
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), okReply());
    rig.store->startOrStopVoice(true);
    QVERIFY(rig.voice->isRecording());
    QCOMPARE(rig.voice->activeLang(), QStringLiteral("en"));
    // Only a partial result is delivered. Stopping must send what has been heard so far without
    // waiting for a final one.
    rig.speak(QStringLiteral("turn it off"));
    QCOMPARE(rig.lightTaps(), 1);      // capture began
    rig.store->startOrStopVoice(true); // a tap while listening stops and sends, whatever the argument
    QVERIFY(!rig.voice->isRecording());
    QCOMPARE(rig.lightTaps(), 2);
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/voice")));
    QCOMPARE(rig.lastVoiceBody().value("transcript").toString(), QStringLiteral("turn it off"));
}

// An empty QVariant stands for a call without an argument, in which case the stored preference
// decides. A given value wins over it in both directions.
void tst_OrloAppStoreVoice::continuousChoice_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<bool>("continuous");
    QTest::newRow("stored on, none given") << true << QVariant() << true;
    QTest::newRow("stored off, none given") << false << QVariant() << false;
    QTest::newRow("stored off, true given") << false << QVariant(true) << true;
    QTest::newRow("stored on, false given") << true << QVariant(false) << false;
}

void tst_OrloAppStoreVoice::continuousChoice() {
    QFETCH(bool, stored);
    QFETCH(QVariant, argument);
    QFETCH(bool, continuous);
    Rig rig;
    rig.prefs->setContinuousVoice(stored);
    rig.store->startOrStopVoiceForQml(argument);
    QVERIFY(rig.voice->isRecording());
    QCOMPARE(rig.voice->isContinuous(), continuous);
    QCOMPARE(rig.prefs->continuousVoice(), stored); // the preference is not written
}

// In continuous mode a pause ends the utterance and sends it, and listening goes on for the next.
void tst_OrloAppStoreVoice::eachFinalUtteranceIsSent() {
    Rig rig;
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), okReply());
    rig.store->startOrStopVoice(true);
    rig.speak(QStringLiteral("first"));
    // Moves the fake clock far enough for the silence after "first" to end the utterance; no real
    // time passes.
    rig.clock->advance(1.65);
    QCoreApplication::processEvents();
    // speak asks for the latest task again, so it reaches whichever one is listening after the
    // first utterance has ended.
    rig.speak(QStringLiteral("second"));
    rig.clock->advance(1.65);
    QCoreApplication::processEvents();
    QVERIFY(rig.pc.waitForRequestCount(QStringLiteral("/api/orlo/voice"), 2));
    const auto reqs = rig.pc.requestsTo(QStringLiteral("/api/orlo/voice"));
    QCOMPARE(reqs[0].json().value("transcript").toString(), QStringLiteral("first"));
    QCOMPARE(reqs[1].json().value("transcript").toString(), QStringLiteral("second"));
    QVERIFY(rig.voice->isRecording());
}

void tst_OrloAppStoreVoice::startingStopsTheReplyAndItsQueue() {
    Rig rig;
    // Stopping a clip must not run its completion callback, which for a queue would be the cue to
    // go on to the next clip.
    rig.voice->playTtsAudio(QByteArray(100, 'x'), 5,
                            [] { QFAIL("the stopped clip's callback must not run"); });
    QVERIFY(rig.voice->isPlayingTts());
    // The queue state is set by hand, as if clips 6 and 8 were waiting behind the one being
    // played. Starting to listen has to clear the list and the flag together, or later replies
    // would find the queue still busy.
    rig.store->ttsQueue = {6, 8};
    rig.store->isFetchingOrPlayingTtsQueue = true;
    rig.store->startOrStopVoice();
    QVERIFY(!rig.voice->isPlayingTts());
    QVERIFY(rig.store->ttsQueue.isEmpty());
    QVERIFY(!rig.store->isFetchingOrPlayingTtsQueue);
    QVERIFY(rig.voice->isRecording());
}

void tst_OrloAppStoreVoice::startingMakesAClipInFlightStale() {
    Rig rig;
    rig.pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/tts"),
                    heldReply(QByteArray(200, 'a'), "audio/mpeg"));
    // The fetch begins before listening does and is answered after it, the order in which a late
    // clip could cut into the dictation.
    rig.store->enqueueTtsPlayback(9);
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/tts")));
    rig.store->startOrStopVoice(false);
    rig.speak(QStringLiteral("keep listening"));
    rig.pc.releaseHeld();
    // Time for the released clip to arrive and be thrown away; there is no event to wait for.
    QTest::qWait(200);
    QVERIFY(rig.players->made.isEmpty()); // the clip never played...
    QVERIFY(rig.voice->isRecording());    // ...so it did not end the dictation
    QCOMPARE(rig.voice->liveTranscript(), QStringLiteral("keep listening"));
}

void tst_OrloAppStoreVoice::cancelDiscardsSpeechAndTellsThePc() {
    Rig rig;
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/cancel"), okReply());
    rig.store->startOrStopVoice(false);
    rig.speak(QStringLiteral("never mind"));
    // Starting to listen already gave a tap, so the one for the cancel is counted from here.
    const int taps = rig.lightTaps();
    rig.store->cancelGeneration();
    QCOMPARE(rig.lightTaps(), taps + 1);
    QVERIFY(!rig.voice->isRecording());
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/cancel")));
    const QJsonObject body = rig.pc.requestsTo(QStringLiteral("/api/orlo/cancel")).last().json();
    QCOMPARE(body, (QJsonObject{{"cid", "default"}, {"scope", "all"}}));
    // Forgets the first cancel request, so that the later wait for a cancel can only be met by the
    // second one. The state request awaited next is the refresh that follows the first.
    rig.pc.clearRequests();
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/state")));
    // Well past the 1.65 that ends an utterance elsewhere in these tests. If the words had been
    // kept, they would be sent now.
    rig.clock->advance(5);
    QTest::qWait(50);
    QVERIFY(rig.pc.requestsTo(QStringLiteral("/api/orlo/voice")).isEmpty());

    // Nothing is being recorded this time, and the cancel must still reach the PC, with the cid of
    // the conversation now active.
    rig.store->setActiveCid(QStringLiteral("c-3"));
    rig.store->cancelGeneration(); // also when the PC does not answer at all
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/cancel")));
    QCOMPARE(rig.pc.requestsTo(QStringLiteral("/api/orlo/cancel")).last().json().value("cid").toString(),
             QStringLiteral("c-3"));
}

void tst_OrloAppStoreVoice::cancelDropsAClipInFlight() {
    Rig rig;
    rig.pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/tts"),
                    heldReply(QByteArray(200, 'a'), "audio/mpeg"));
    rig.store->enqueueTtsPlayback(11);
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/tts")));
    // A cancel raises the epoch by one, which marks a fetch begun under the old value as stale.
    // When its clip arrives, no player may be made for it.
    const int epoch = rig.store->ttsPlaybackEpoch;
    rig.store->cancelGeneration();
    QCOMPARE(rig.store->ttsPlaybackEpoch, epoch + 1);
    rig.pc.releaseHeld();
    QTest::qWait(200);
    QVERIFY(rig.players->made.isEmpty());
}

void tst_OrloAppStoreVoice::wakeUnpaired_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("toast");
    QTest::newRow("en") << "en"
                        << "Not paired with Ovalin Server yet.";
    QTest::newRow("vi") << "vi"
                        << "Chưa ghép đôi với Server Ovalin.";
}

void tst_OrloAppStoreVoice::wakeUnpaired() {
    QFETCH(QString, lang);
    QFETCH(QString, toast);
    Rig rig(false, lang);
    rig.store->wakeDesktop();
    // The tap answers the touch itself, so it comes even when the call is then refused for lack of
    // pairing.
    QCOMPARE(rig.lightTaps(), 1);
    QCOMPARE(rig.store->toastText(), toast);
    QTest::qWait(50);
    // Looks at requests to any path, so not even a state refresh may go out.
    QVERIFY(rig.pc.requests().isEmpty());
}

void tst_OrloAppStoreVoice::wakeAnswered() {
    Rig rig;
    // A 404 with a JSON error object still shows that the PC is reachable. It counts as answered:
    // no toast, and the state is refreshed.
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/wake"),
                    FakePc::Reply::json({{"ok", false}, {"error", "no"}}, 404));
    rig.store->wakeDesktop();
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/wake")));
    QCOMPARE(rig.pc.requestsTo(QStringLiteral("/api/orlo/wake")).last().json(),
             (QJsonObject{{"action", "wake"}, {"play_on_pc", rig.store->serverSettings().playOnPc}}));
    QVERIFY(rig.pc.waitForRequest(QStringLiteral("/api/orlo/state"))); // an error object still refreshes
    QCOMPARE(rig.store->toastText(), QString());
}

// Only a missing answer leads to the toast, here with the language override set to "vi" to check
// the translated text.
void tst_OrloAppStoreVoice::wakeWithoutAnswer() {
    Rig rig(true, QStringLiteral("vi"));
    rig.pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/wake"), droppedReply());
    rig.store->wakeDesktop();
    // Allows more than the usual 5 seconds of QTRY_COMPARE, as a dropped connection may take
    // longer to be reported as a failure.
    QTRY_COMPARE_WITH_TIMEOUT(rig.store->toastText(), QStringLiteral("Không đánh thức được máy tính."),
                              15000);
}

// Runs on a QCoreApplication, so no display is needed; the QImage used for staging works without a
// GUI application.
QTEST_GUILESS_MAIN(tst_OrloAppStoreVoice)
#include "tst_OrloAppStoreVoice.moc"
