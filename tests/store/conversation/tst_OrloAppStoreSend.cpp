/*
 * Runs an OrloAppStore against a FakePc and checks each send from both ends: what the PC received,
 * and what the store then shows as bubbles, toasts, busy state and staged items. A test scripts
 * the PC's answers first, then stages and sends, then waits for a request to arrive before it
 * reads the request log, since the network work goes on after sendText has returned. Answers can
 * be held, dropped or given an error status, which lets a test stop a send at a chosen step and
 * look at the state in between. The PC and the store's environment are new for each test, while
 * the directory of source files is shared by them all.
 */
#include "../OrloStoreTestEnv.h"
#include "ConvTestClip.h"
#include "FakePc.h"

#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloUploader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

namespace {

// Copies the extra fields and then sets ok, so an ok passed in extra would be overwritten. Tests
// that need a failing answer therefore build their JSON directly with FakePc::Reply::json.
FakePc::Reply okReply(const QJsonObject &extra = {}) {
    QJsonObject o = extra;
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

QImage picture(int w, int h, Qt::GlobalColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A bubble not yet confirmed by the PC is known by its negative id, so the first such message is
// the one just sent. Returns null when there is none. The pointer leads into the store's message
// list, so fetch it again after any wait that lets the list change.
const OrloMessage *optimisticIn(const OrloAppStore &store) {
    for (const OrloMessage &m : store.messages()) {
        if (m.id < 0) {
            return &m;
        }
    }
    return nullptr;
}

} // namespace

// Each test slot gets its own PC and environment from init(). The helpers above the slots keep the
// pairing, the source files and the scripted upload answers alike across tests, so that a test
// states only what differs.
class tst_OrloAppStoreSend : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePc> pc;
    std::unique_ptr<OrloStoreTestEnv> env;
    // Made once with the test object and not renewed by init(), so files written by one test are
    // still there in the next. Reusing a name is fine, as writeFile() truncates.
    QTemporaryDir files;

    OrloAppStore &store() { return *env->store; }

    // Pairs before the store is made, so the store starts out paired. The same key goes to both
    // sides: 32 characters when sealed, and an empty one when not, which leaves the traffic plain.
    // The retry wait is cut to 5 ms so that tests with failing uploads stay quick; a test that
    // measures the wait must set its own afterwards.
    OrloAppStore &makePaired(bool sealed = false) {
        const QString key = sealed ? OrloStoreTestEnv::key32('k') : QString();
        env->pair(pc->baseUrl(), QString(), QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        pc->setE2eeKey(key.toLatin1());
        OrloAppStore &s = env->make();
        s.setUploadRetryWait(std::chrono::milliseconds(5));
        return s;
    }

    // The QFile is closed as it goes out of scope, so the bytes are flushed before the caller gets
    // the path and stages it.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    // The store asks for the state when a send ends, so this request serves as the sign that a
    // send has run its course. The count covers the whole request log: a test with two sends waits
    // for 2, and one that has called clearRequests() counts from 1 again.
    bool waitStateRefresh(int count = 1) {
        return pc->waitForRequestCount(QStringLiteral("/api/orlo/state"), count, 8000);
    }

    // Scripts the three steps of a chunked upload: init hands out the upload id, chunk takes the
    // data, and complete names the spoken reply. The kind is the path part, "file" or "video".
    // These are standing answers, so a test that wants another answer for one step must set it
    // after this call.
    void scriptChunked(const QString &kind, const QString &uploadId, qint64 ttsId = 0) {
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/") + kind + QStringLiteral("/init"),
                     okReply({{QStringLiteral("upload_id"), uploadId}}));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/") + kind + QStringLiteral("/chunk"),
                     okReply());
        pc->setReply(QStringLiteral("POST"),
                     QStringLiteral("/api/orlo/") + kind + QStringLiteral("/complete"),
                     okReply({{QStringLiteral("tts_id"), ttsId}}));
    }

private slots:
    // Every send ends in a state request, so that answer is scripted here for all tests, as is an
    // empty sound for those that fetch a spoken reply. No store exists yet: each test makes its
    // own, after it has chosen the pairing.
    void init() {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/state"), okReply());
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/tts"),
                     FakePc::Reply::raw("", "audio/wav"));
        env = std::make_unique<OrloStoreTestEnv>();
    }
    // The environment goes first because its store may still have requests open to the PC; the PC
    // must outlive it.
    void cleanup() {
        env.reset();
        pc.reset();
    }

    // The rows fit this rule: whole milliseconds, remainder by 1,000,000,000, negated. For
    // 1765650000.5 s that is 1765650000500 ms, remainder 650000500, so the id is -650000500.
    void optimisticIdFromClock_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("id");
        QTest::newRow("half a millisecond") << 1765650000.5 << qint64(-650000500);
        // 1700000000.123456 s is 1700000000123 whole milliseconds; the remainder is 123, and the
        // .456 ms is cut off rather than rounded.
        QTest::newRow("fractions truncate") << 1700000000.123456 << qint64(-123);
        // 2000000000000 ms leaves a remainder of 0, and 0 is not negative, so it could not be told
        // from a server id by its sign. The result is moved to -1.
        QTest::newRow("zero remainder becomes -1") << 2000000000.0 << qint64(-1);
    }
    void optimisticIdFromClock() {
        QFETCH(double, seconds);
        QFETCH(qint64, id);
        QCOMPARE(OrloAppStore::optimisticIdFromClock(seconds), id);
    }

    // Two sends within one millisecond start from the same clock value, here -500 by the rule
    // above, and still need ids of their own. Otherwise removing or updating one bubble would hit
    // the other.
    void sameMillisecondGivesDistinctIds() {
        OrloAppStore &s = makePaired();
        const qint64 a = s.nextOptimisticId(1700000000.5);
        s.optimisticUserMessages[QStringLiteral("c")].append(
            OrloMessage(a, 0, "user", "text", "x", 0, {}, {}, {}, {}, {}, std::nullopt, {}));
        // The first id is now in a stored message, but this one is never stored before the next is
        // asked for. The next must differ all the same, so looking through the stored messages
        // alone would not be enough.
        const qint64 b = s.nextOptimisticId(1700000000.5);
        const qint64 c = s.nextOptimisticId(1700000000.5);
        QVERIFY(a < 0 && b < 0 && c < 0);
        QVERIFY(a != b && b != c && a != c);
        // A clock value with a zero remainder must come out negative here too.
        QCOMPARE(s.nextOptimisticId(2000000000.0) < 0, true);
    }

    // Checks the order of the two refusals. Blank text with nothing staged returns false without a
    // toast even though no pairing exists; only a send with real content gets the not-paired
    // toast. That refusal must come before anything is taken from the composer, so the picture and
    // the quote are still there.
    void nothingToSendAndNotPaired() {
        OrloAppStore &s = env->make();
        QVERIFY(!s.sendText(QStringLiteral("  \n ")));
        QVERIFY(s.messages().isEmpty());
        QVERIFY(!s.toastMessage());
        s.addPendingImage(picture(10, 10, Qt::red));
        const OrloMessage quote(7, 1, "orlo", "", "q", 0, {}, {}, {}, {}, {}, std::nullopt, {});
        s.setActiveReplyQuote(quote);
        QVERIFY(!s.sendText(QStringLiteral("hi")));
        QCOMPARE(s.toastText(), OrloI18n::t(QStringLiteral("not_paired_toast"), QStringLiteral("en")));
        QCOMPARE(s.pendingAttachments().size(), 1);
        QCOMPARE(s.activeReplyQuote(), std::optional<OrloMessage>(quote));
        QVERIFY(s.messages().isEmpty());
        QVERIFY(pc->requests().isEmpty());
    }

    // A pairing locked in the keyring is not a missing one: a send says the keyring is locked, not that
    // nothing is paired, and keeps the staged picture and the quote; typed or spoken alike.
    void sendWhileThePairingIsLocked_data() {
        QTest::addColumn<bool>("spoken");
        QTest::addColumn<QString>("lang");
        QTest::newRow("typed") << false << "en";
        QTest::newRow("spoken") << true << "en";
        QTest::newRow("typed, Vietnamese") << false << "vi";
    }
    void sendWhileThePairingIsLocked() {
        QFETCH(bool, spoken);
        QFETCH(QString, lang);
        // Uses its own environment instead of the shared one, because the secure store has to be
        // filled and locked before the settings are read. The token is written first and the lock
        // set after it, so a pairing exists but can't be read.
        OrloStoreTestEnv locked([](OrloMemorySecureStore &secure) {
            secure.setItem(QLatin1String(OrloPrefs::kAuthToken), QStringLiteral("tok-1"));
            secure.setLockedReads(true);
        });
        // Set once the settings store exists, as it reads the file only when made.
        locked.prefs->setLanUrl(pc->baseUrl());
        locked.prefs->setLangOverride(lang);
        OrloAppStore &s = locked.make();
        // Both halves matter: locked and unpaired at once is the state in which the keyring text
        // must win over the not-paired one.
        QVERIFY(s.prefs()->secureStoreLocked() && !s.prefs()->isPaired());
        s.addPendingImage(picture(10, 10, Qt::red));
        const OrloMessage quote(7, 1, "orlo", "", "q", 0, {}, {}, {}, {}, {}, std::nullopt, {});
        s.setActiveReplyQuote(quote);
        // sendVoiceTranscript is checked only by its effects, while sendText also reports the
        // refusal by returning false.
        if (spoken) {
            s.sendVoiceTranscript(QStringLiteral("hi"));
        } else {
            QVERIFY(!s.sendText(QStringLiteral("hi")));
        }
        QCOMPARE(s.toastText(), OrloI18n::t(QStringLiteral("keyring_locked_send_toast"), lang));
        QCOMPARE(s.pendingAttachments().size(), 1);
        QCOMPARE(s.activeReplyQuote(), std::optional<OrloMessage>(quote));
        QVERIFY(s.messages().isEmpty());
        QVERIFY(pc->requests().isEmpty());

        // Read at last: the same send goes out.
        locked.secure->unlockElsewhere();
        // Polled, since the settings need not have read the unlocked token by the time
        // unlockElsewhere() returns.
        QTRY_VERIFY(s.prefs()->isPaired());
        QVERIFY(!s.prefs()->secureStoreLocked());
        QVERIFY(s.sendText(QStringLiteral("hi")));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/text")));
    }

    // Follows a plain text send from the tap to the spoken reply. The first half reads the store
    // before any waiting, so it sees only what sendText did itself; the second half reads what the
    // PC got.
    void textBranchBodyAndSpokenReply() {
        OrloAppStore &s = makePaired();
        s.prefs()->setPlayOnPhone(true);
        // The id comes as the text "12" on purpose: the store must read it as the number 12, which
        // the playedTtsIds check below confirms.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"),
                     okReply({{QStringLiteral("tts_id"), QStringLiteral("12")}}));
        OrloMessage quote(42, 1, "orlo", "", "quoted text", 0, {}, {}, {}, {}, {}, std::nullopt, {});
        s.setActiveReplyQuote(quote);

        // The spaces around the text are trimmed both in the bubble and in the body sent to the
        // PC.
        QVERIFY(s.sendText(QStringLiteral("  hello  ")));
        // Shown at once, before any network work.
        const OrloMessage *m = optimisticIn(s);
        QVERIFY(m);
        QCOMPARE(m->text, QStringLiteral("hello"));
        QCOMPARE(m->role, QStringLiteral("user"));
        QCOMPARE(m->replyToText, std::optional<QString>(QStringLiteral("quoted text")));
        QVERIFY(s.serverBusy());
        QCOMPARE(s.statusText(), QStringLiteral("Sending..."));
        // The quote has moved into the message by now, so the next send won't carry it again.
        QVERIFY(!s.activeReplyQuote());
        QCOMPARE(s.optimisticUserMessages.value(QStringLiteral("default")).size(), 1);

        QVERIFY(waitStateRefresh());
        const QJsonObject body = pc->requestsTo(QStringLiteral("/api/orlo/text"))[0].json();
        // The whole object is compared, so a field that is added by mistake fails the test just
        // like one that is missing.
        const QJsonObject expected{{"text", "hello"},     {"cid", "default"},
                                   {"lang", "en"},        {"auto_speak", true},
                                   {"play_on_pc", false}, {"target_mode", "orlo"},
                                   {"reply_to_id", 42},   {"reply_to_text", "quoted text"}};
        QCOMPARE(body, expected);
        // By the time the PC is asked for its state the unconfirmed copy has been taken out, so it
        // can't stand beside the server's own copy of the message.
        QVERIFY(s.optimisticUserMessages.value(QStringLiteral("default")).isEmpty());
        QVERIFY(s.playedTtsIds.contains(12));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/tts"), 3000));
    }

    // With autoSpeak off on the PC, the reply's id 7 is still marked as played but never put in
    // the queue or fetched. Marking it keeps the id known to the store although no sound was
    // played for it.
    void replyRecordedButNotQueuedWhenPcDoesNotSpeak() {
        OrloAppStore &s = makePaired();
        s.prefs()->setPlayOnPhone(true);
        OrloServerSettings settings = s.serverSettings();
        settings.autoSpeak = false;
        s.setServerSettings(settings);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), okReply({{"tts_id", 7}}));
        s.sendText(QStringLiteral("hi"));
        QVERIFY(waitStateRefresh());
        // The body asks for auto_speak true even though the server setting is off; the setting
        // decides only what happens to the reply.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/text"))[0].json().value("auto_speak").toBool(),
                 true);
        QVERIFY(s.playedTtsIds.contains(7));
        QVERIFY(s.ttsQueue.isEmpty());
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/tts")).isEmpty());
    }

    void textFailureToast_data() {
        QTest::addColumn<QJsonObject>("answer");
        // Only the JSON boolean true counts as success. The text "true" arrives with a normal HTTP
        // status and must still be treated as a failure.
        QTest::newRow("ok as text") << QJsonObject{{"ok", "true"}};
        QTest::newRow("ok false") << QJsonObject{{"ok", false}};
    }
    void textFailureToast() {
        QFETCH(QJsonObject, answer);
        OrloAppStore &s = makePaired();
        // A conversation other than "default" also shows that the body carries the active cid.
        s.setActiveCid(QStringLiteral("c7"));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), FakePc::Reply::json(answer));
        s.sendText(QStringLiteral("hi"));
        QTRY_COMPARE(s.toastText(), QStringLiteral("Failed to send message."));
        QVERIFY(!s.serverBusy());
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/text"))[0].json().value("cid").toString(),
                 QStringLiteral("c7"));
    }

    void imagesGoFirstWithMarkers() {
        OrloAppStore &s = makePaired();
        // Queued answers are used up one by one in the order given: the first upload gets the id
        // p1, the second a 500.
        pc->queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "p1"}}));
        pc->queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"),
                       FakePc::Reply::json({}, 500));
        // Holding the answer to the text keeps the send open at its last step. Without it the
        // bubble could be gone before the test looks at it a second time.
        FakePc::Reply held = okReply();
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), held);
        s.addPendingImage(picture(30, 20, Qt::red));
        s.addPendingImage(picture(20, 30, Qt::blue));
        s.sendText(QStringLiteral("look"));
        const OrloMessage *m = optimisticIn(s);
        QVERIFY(m);
        QCOMPARE(m->imageIds.size(), 2);
        // Until the PC has named an image, the bubble refers to it by a local_ id that must also
        // be in the image cache, or the bubble would have nothing to draw.
        QVERIFY(m->imageIds[0].startsWith(QStringLiteral("local_")));
        QVERIFY(s.imageCache().contains(m->imageIds[0]));
        QVERIFY(s.pendingAttachments().isEmpty());

        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/text")));
        // Markers for the uploaded images stand before the typed text. The image that got the 500
        // has no id and leaves no marker.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/text"))[0].json().value("text").toString(),
                 QStringLiteral("[Image uploaded: p1] look"));
        // While the text is on its way the bubble shows the image under the PC's id.
        m = optimisticIn(s);
        QVERIFY(m);
        // Of the two local ids only one is left, now as p1. The marker is for the PC alone, so the
        // bubble's text stays as typed.
        QCOMPARE(m->imageIds, QStringList{QStringLiteral("p1")});
        QCOMPARE(m->text, QStringLiteral("look"));
        QVERIFY(s.imageCache().contains(QStringLiteral("p1")));
        // The cached picture is moved to its new key and the failed one is dropped; no local_
        // entry may stay behind.
        for (const QString &id : s.imageCache().keys()) {
            QVERIFY(!id.startsWith(QStringLiteral("local_")));
        }
        pc->releaseHeld();
        QVERIFY(waitStateRefresh());
    }

    // The staged image makes blank text a valid send. The bubble's text is empty, and the marker
    // goes out with no space after it, unlike the case with a caption.
    void blankTextWithOneImageSendsTheMarkerAlone() {
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "p9"}}));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), okReply());
        s.addPendingImage(picture(5, 5, Qt::green));
        s.sendText(QStringLiteral("   "));
        QVERIFY(optimisticIn(s));
        QCOMPARE(optimisticIn(s)->text, QString());
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/text")));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/text"))[0].json().value("text").toString(),
                 QStringLiteral("[Image uploaded: p9]"));
        // The image itself travels unsealed as PNG.
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/image"))[0].body.startsWith("\x89PNG"));
    }

    // With no text and no image id left there is nothing to send, so the text request is left out
    // and the bubble removed instead of an empty message going out.
    void everyImageFailingWithoutText() {
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), FakePc::Reply::json({}, 500));
        s.addPendingImage(picture(5, 5, Qt::green));
        s.sendText(QString());
        QTRY_COMPARE(s.toastText(), QStringLiteral("Failed to upload image."));
        // The upload step tells of the refused picture before the send ends, and the send ends
        // (state refreshed, busy off) a turn later.
        QTRY_VERIFY(!s.serverBusy());
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/text")).isEmpty());
        QVERIFY(s.optimisticUserMessages.value(QStringLiteral("default")).isEmpty());
    }

    void anImageThePcRefusesIsToldAndTheRestIsSent() {
        OrloAppStore &s = makePaired();
        // The queued 500 answers the first image and the standing answer below takes over for the
        // second. One failure neither stops the later image nor the text.
        pc->queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"),
                       FakePc::Reply::json({}, 500));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), okReply({{"id", "p2"}}));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), okReply());
        s.addPendingImage(picture(5, 5, Qt::green));
        s.addPendingImage(picture(6, 6, Qt::red));
        s.sendText(QStringLiteral("two pictures"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/text")));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/text"))[0].json().value("text").toString(),
                 QStringLiteral("[Image uploaded: p2] two pictures"));
        QCOMPARE(s.toastText(), QStringLiteral("Failed to upload image."));
    }

    void fileBranch_data() {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("plain") << false;
        QTest::newRow("sealed") << true;
    }
    void fileBranch() {
        QFETCH(bool, sealed);
        OrloAppStore &s = makePaired(sealed);
        // Ten bytes more than one chunk gives exactly two chunks, a full one and one of 10 bytes,
        // which covers the short last chunk.
        const QByteArray bytes = QByteArray(OrloUploader::kChunkSize + 10, 'f');
        s.stagePendingFile(QUrl::fromLocalFile(writeFile(QStringLiteral("report.pdf"), bytes)));
        QVERIFY(s.pendingFile());
        const QString copy = s.pendingFile()->localUrl.toLocalFile();
        // Staging copies the file, and the copy is what gets uploaded. Its name prefix marks it as
        // a staged copy, and group and others may not read it.
        QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("ovalin_stage_")));
        QCOMPARE(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(s.pendingFile()->mimeType, QStringLiteral("application/pdf"));
        // The id holds & and = to prove that it is encoded in the chunk's query. Put in raw,
        // upload_id=u&1=2 would be read as upload_id "u" plus a second field "1" with the value
        // "2".
        scriptChunked(QStringLiteral("file"), QStringLiteral("u&1=2"), 0);
        s.setActiveReplyQuote(OrloMessage(3, 1, "orlo", "", "q", 0, {}, {}, {}, {}, {}, std::nullopt, {}));

        s.sendText(QStringLiteral("see attached"));
        const OrloMessage *m = optimisticIn(s);
        QVERIFY(m);
        QCOMPARE(m->files.size(), 1);
        // As with images, the file has a local id in the bubble until the PC has its own.
        QVERIFY(m->files[0].id.startsWith(QStringLiteral("local_file_")));
        QCOMPARE(m->files[0].name, QStringLiteral("report.pdf"));

        QVERIFY(waitStateRefresh());
        const FakePc::Request init = pc->requestsTo(QStringLiteral("/api/orlo/file/init"))[0];
        QCOMPARE(init.wasSealed, sealed);
        QCOMPARE(init.json().value("text").toString(), QStringLiteral("see attached"));
        // The size announced is that of the plain file in both rows, sealed or not.
        QCOMPARE(init.json().value("total_bytes").toInteger(), bytes.size());
        const auto chunks = pc->requestsTo(QStringLiteral("/api/orlo/file/chunk"));
        QCOMPARE(chunks.size(), 2);
        for (const auto &c : chunks) {
            QCOMPARE(c.query.queryItemValue(QStringLiteral("upload_id"), QUrl::FullyDecoded),
                     QStringLiteral("u&1=2"));
            // The header with the IV must be on each sealed chunk and on no plain one.
            QCOMPARE(!c.header("X-Orlo-E2EE-Iv").isEmpty(), sealed);
            if (!sealed) {
                QVERIFY(bytes.startsWith(c.body.left(10)));
            } else {
                // The file is nothing but the letter f, so a run of 64 of them in the body would
                // mean that the chunk went out unsealed.
                QVERIFY(!c.body.contains(QByteArray(64, 'f')));
            }
        }
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/text")).isEmpty()); // the quote goes nowhere
        // The store owns the staged copy and deletes it once the upload is over; the user's own
        // file is not this one.
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!s.fileUploadProgress());
        QVERIFY(!s.toastMessage());
    }

    // A 413 with max_mb turns the general failure text into one that names the limit: 25 becomes
    // "25 MB". The staged copy is deleted after a failed upload too.
    void fileUploadFailureShowsLimitText() {
        OrloAppStore &s = makePaired();
        s.stagePendingFile(QUrl::fromLocalFile(writeFile(QStringLiteral("big.bin"), "abc")));
        const QString copy = s.pendingFile()->localUrl.toLocalFile();
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                     FakePc::Reply::json({{"max_mb", 25}}, 413));
        s.sendText(QString());
        QTRY_COMPARE(s.toastText(), OrloI18n::tf(QStringLiteral("file_limit_exceeded_fmt"),
                                                 QStringLiteral("en"), QStringList{QStringLiteral("25 MB")}));
        QVERIFY(!s.serverBusy());
        QVERIFY(!QFile::exists(copy));
    }

    // A PC that reads a request and then drops the connection sees each message once: the store's
    // attempt is the only one, nothing below it sends the request again.
    void droppedConnectionSendsTheMessageOnce() {
        OrloAppStore &s = makePaired();
        FakePc::Reply drop;
        drop.drop = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), drop);
        s.sendText(QStringLiteral("only once"));
        QTRY_COMPARE(s.toastText(), QStringLiteral("Failed to send message."));
        QTest::qWait(300); // room for a late repeat to show up
        const auto sent = pc->requestsTo(QStringLiteral("/api/orlo/text"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().value("text").toString(), QStringLiteral("only once"));
    }

    // A chunk whose connection always drops after the request is read gets exactly three requests,
    // the store's own, about half a second apart; then the upload is aborted.
    void droppedChunkIsSentThreeTimesHalfASecondApart() {
        OrloAppStore &s = makePaired();
        // Replaces the 5 ms from makePaired(), which would be too short to tell a real wait from
        // none.
        s.setUploadRetryWait(std::chrono::milliseconds(500));
        // 1000 bytes fit in one chunk, so every chunk request seen below is an attempt at the same
        // one.
        s.stagePendingFile(QUrl::fromLocalFile(writeFile(QStringLiteral("one.bin"), QByteArray(1000, 'o'))));
        scriptChunked(QStringLiteral("file"), QStringLiteral("u-drop"));
        FakePc::Reply drop;
        drop.drop = true;
        // Must follow scriptChunked(), whose ok answer for chunks it replaces.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), drop);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/abort"), okReply());
        s.sendText(QStringLiteral("with a file"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/file/abort"), 15000));
        QTRY_COMPARE(s.toastText(),
                     OrloI18n::t(QStringLiteral("file_upload_failed_toast"), QStringLiteral("en")));
        QTest::qWait(300);
        const auto chunks = pc->requestsTo(QStringLiteral("/api/orlo/file/chunk"));
        QCOMPARE(chunks.size(), 3);
        // Three requests have two gaps, each measured between arrivals at the PC.
        for (qsizetype i = 1; i < chunks.size(); ++i) {
            const qint64 gap = chunks[i].receivedAtMs - chunks[i - 1].receivedAtMs;
            // Timers may fire a little early; a busy machine may be late.
            QVERIFY2(gap >= 450 && gap < 5000, qPrintable(QStringLiteral("gap %1 ms").arg(gap)));
            // A repeat must carry the same bytes as the first attempt.
            QCOMPARE(chunks[i].body, chunks[0].body);
        }
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).isEmpty());
    }

    // Cancels while chunks are on their way. The user asked for the stop, so it must show no
    // failure toast, and answers that arrive late must not bring the upload back to life.
    void cancelledFileUploadIsQuiet() {
        OrloAppStore &s = makePaired();
        s.stagePendingFile(QUrl::fromLocalFile(
            writeFile(QStringLiteral("c.bin"), QByteArray(OrloUploader::kChunkSize * 5, 'c'))));
        const QString copy = s.pendingFile()->localUrl.toLocalFile();
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                     okReply({{"upload_id", "up-9"}}));
        FakePc::Reply held = okReply();
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), held);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/abort"), okReply());
        s.sendText(QStringLiteral("x"));
        // Three chunks go out side by side, and with their answers held the other two of the five
        // stay unsent. That makes the state at the cancel the same on each run.
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 3));
        // No chunk has been answered yet, so the progress still stands at its starting value of
        // 0.02.
        QCOMPARE(s.fileUploadProgress(), std::optional<double>(0.02));
        s.cancelFileUpload();
        // Busy state and status text are reset within the cancel call itself, before the PC has
        // answered the abort.
        QVERIFY(!s.serverBusy());
        QCOMPARE(s.statusText(), OrloAppStore::defaultIdleText(QStringLiteral("en")));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/file/abort")));
        QCOMPARE(
            pc->requestsTo(QStringLiteral("/api/orlo/file/abort"))[0].json().value("upload_id").toString(),
            QStringLiteral("up-9"));
        // Now the three held chunks are answered with ok. The count must stay at 3 and no complete
        // may follow, although the upload could have gone on from here.
        pc->releaseHeld();
        QVERIFY(waitStateRefresh());
        QTest::qWait(50);
        QVERIFY(!s.toastMessage());
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).size(), 3);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).isEmpty());
        QVERIFY(!QFile::exists(copy));
        // A second cancel has no upload id left to abort.
        pc->clearRequests();
        s.cancelFileUpload();
        QTest::qWait(50);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).isEmpty());
    }

    // A quit stops only what still runs: an upload that ended, or one the user cancelled, is neither
    // aborted again nor noted for the next start; one that runs is, with its staged copy deleted.
    void quitStopsOnlyRunningUploads() {
        // First part: an upload that has completed. The stop returns the names of the files it had
        // to stop, so here the list is empty and nothing is noted in the settings.
        OrloAppStore &s = makePaired();
        scriptChunked(QStringLiteral("file"), QStringLiteral("up-done"));
        s.stagePendingFile(QUrl::fromLocalFile(writeFile(QStringLiteral("done.bin"), QByteArray(1000, 'd'))));
        s.sendText(QStringLiteral("done"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/file/complete")));
        QVERIFY(waitStateRefresh());
        QCOMPARE(s.stopUploadsForQuit(std::chrono::milliseconds(1500)), QStringList());
        QVERIFY(!env->prefs->takeUploadsStoppedAtQuit());

        // Second part: an upload that the user cancels. Chunks are held from here on, for the
        // third part as well.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                     okReply({{"upload_id", "up-run"}}));
        FakePc::Reply held = okReply();
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), held);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/abort"), okReply());
        s.stagePendingFile(QUrl::fromLocalFile(
            writeFile(QStringLiteral("cancelled.bin"), QByteArray(OrloUploader::kChunkSize * 4, 'c'))));
        s.sendText(QStringLiteral("cancelled"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 3));
        s.cancelFileUpload();
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/file/abort")));
        // Drops the abort sent by the cancel itself, so that one sent by the quit would stand out.
        pc->clearRequests();
        QCOMPARE(s.stopUploadsForQuit(std::chrono::milliseconds(1500)), QStringList());
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).isEmpty());
        QVERIFY(!env->prefs->takeUploadsStoppedAtQuit());
        // Lets the cancelled upload finish, so that its three held chunks don't count in
        // heldCount() further down.
        pc->releaseHeld();
        QVERIFY(waitStateRefresh());

        // Third part: an upload that is still running. The log starts empty again so that the
        // single abort counted below is the quit's own.
        pc->clearRequests();
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                     okReply({{"upload_id", "up-quit"}}));
        s.stagePendingFile(QUrl::fromLocalFile(
            writeFile(QStringLiteral("running.bin"), QByteArray(OrloUploader::kChunkSize * 4, 'r'))));
        const QString copy = s.pendingFile()->localUrl.toLocalFile();
        s.sendText(QStringLiteral("running"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 3));
        // The PC answers the abort at once: the quit ends with it, the chunks still unanswered.
        QElapsedTimer quitting;
        quitting.start();
        // The time given is a limit and not a fixed wait. With 60 s allowed, an end within 30 s
        // shows that the stop returned on the abort's answer instead of sitting out the limit.
        QCOMPARE(s.stopUploadsForQuit(std::chrono::milliseconds(60000)),
                 QStringList{QStringLiteral("running.bin")});
        QVERIFY(quitting.elapsed() < 30000);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).size(), 1);
        QCOMPARE(pc->heldCount(), 3);
        QVERIFY(!QFile::exists(copy));
        // Taking the note also clears it, as the second call shows, so the next start can tell of
        // a stopped upload only once.
        QCOMPARE(env->prefs->takeUploadsStoppedAtQuit(),
                 std::optional<QStringList>(QStringList{QStringLiteral("running.bin")}));
        QVERIFY(!env->prefs->takeUploadsStoppedAtQuit());
        pc->releaseHeld();
    }

    // Cancelled while its images still upload, the file never goes out, chunked or whole.
    void fileCancelledWhileItsImagesUpload() {
        OrloAppStore &s = makePaired();
        s.addPendingImage(picture(8, 8, Qt::red));
        s.stagePendingFile(QUrl::fromLocalFile(writeFile(QStringLiteral("late.bin"), "late")));
        // The held image answer keeps the send in its image step, before the file's turn has come,
        // while the cancel is made.
        FakePc::Reply image = okReply({{"id", "img-1"}});
        image.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), image);
        // A 404 on init stands for a PC without chunked uploads, where the whole file could go to
        // the plain path instead. Both paths are scripted, so a file that slipped through would be
        // seen on either one.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                     FakePc::Reply::json({}, 404));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file"), okReply());
        s.sendText(QStringLiteral("with a picture"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/image")));
        s.cancelFileUpload();
        pc->releaseHeld();
        QVERIFY(waitStateRefresh());
        QTest::qWait(50);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/init")).isEmpty());
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file")).isEmpty());
        QVERIFY(!s.toastMessage());
    }

    // With the pairing's key, a PC without chunked video uploads gets no unsealed video: the send
    // fails with the generic text and the video waits in the composer again.
    void sealedVideoIsNotSentPlain() {
        OrloAppStore &s = makePaired(true);
        const QString videoPath = writeFile(QStringLiteral("clip.mp4"), QByteArray(3000, 'v'));
        s.stagePendingVideo(QUrl::fromLocalFile(videoPath));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/init"),
                     FakePc::Reply::json({}, 404));
        // The PC would accept a whole, unsealed video here. It is scripted only so that falling
        // back to it would show up in the log.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video"), okReply());
        s.sendText(QStringLiteral("caption"));
        // The send takes the video out of the composer at once; the check after the toast shows
        // that it was put back.
        QVERIFY(!s.hasPendingVideo());
        QTRY_COMPARE_WITH_TIMEOUT(
            s.toastText(), OrloI18n::t(QStringLiteral("video_upload_failed_toast"), QStringLiteral("en")),
            15000);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video/init"))[0].wasSealed);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video")).isEmpty());
        // The video is staged again from the same source and the source file still exists, so the
        // user can try the send once more.
        QVERIFY(s.hasPendingVideo());
        QCOMPARE(s.pendingVideo()->sourceUrl, QUrl::fromLocalFile(videoPath));
        QVERIFY(QFile::exists(videoPath));
        QVERIFY(!s.serverBusy());
    }

    // Two file uploads at once: cancelling the newer one stops only that one, and the older one still
    // completes under its own upload id.
    void twoTransfersKeepTheirOwnIdsAndCancel() {
        OrloAppStore &s = makePaired();
        // The ids are handed out in the order of the init requests. The first send is therefore
        // waited for until its chunks are out, before the second starts, or A and B could change
        // places.
        pc->queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                       okReply({{"upload_id", "A"}}));
        pc->queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                       okReply({{"upload_id", "B"}}));
        FakePc::Reply held = okReply();
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), held);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"), okReply());
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/abort"), okReply());

        s.stagePendingFile(QUrl::fromLocalFile(
            writeFile(QStringLiteral("a.bin"), QByteArray(OrloUploader::kChunkSize * 2, 'a'))));
        s.sendText(QStringLiteral("first"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 2));
        s.stagePendingFile(QUrl::fromLocalFile(
            writeFile(QStringLiteral("b.bin"), QByteArray(OrloUploader::kChunkSize * 2, 'b'))));
        s.sendText(QStringLiteral("second"));
        // Two chunks from each file, all four held: both uploads are in flight when the cancel
        // comes.
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 4));

        s.cancelFileUpload();
        // The abort has to go out while the chunks are still unanswered, so it must not wait for
        // them.
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/file/abort")));
        pc->releaseHeld();
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/file/complete")));
        // Two aborts are expected in all, and both must name B; a single one for A would mean that
        // the cancel had reached the older upload.
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/abort"), 2));
        // Each send ends with a state request of its own, the cancelled one included.
        QVERIFY(waitStateRefresh(2));
        const auto completes = pc->requestsTo(QStringLiteral("/api/orlo/file/complete"));
        QCOMPARE(completes.size(), 1);
        QCOMPARE(completes[0].json().value("upload_id").toString(), QStringLiteral("A"));
        for (const auto &a : pc->requestsTo(QStringLiteral("/api/orlo/file/abort"))) {
            QCOMPARE(a.json().value("upload_id").toString(), QStringLiteral("B"));
        }
        QTest::qWait(50);
        QVERIFY(!s.toastMessage());
    }

    // One message with a video and a file becomes two uploads. The caption travels with the
    // video's init, while the [Video: ...] marker is only put in the bubble's text.
    void videoWithFileSendsBoth() {
        OrloAppStore &s = makePaired();
        const QString videoPath = writeFile(QStringLiteral("clip.mov"), QByteArray(5000, 'v'));
        s.stagePendingVideo(QUrl::fromLocalFile(videoPath));
        s.stagePendingFile(QUrl::fromLocalFile(writeFile(QStringLiteral("notes.txt"), "notes")));
        const QString copy = s.pendingFile()->localUrl.toLocalFile();
        scriptChunked(QStringLiteral("video"), QStringLiteral("v1"), 0);
        scriptChunked(QStringLiteral("file"), QStringLiteral("f1"), 0);
        s.sendText(QStringLiteral("hello"));
        const OrloMessage *m = optimisticIn(s);
        QVERIFY(m);
        QCOMPARE(m->text, QStringLiteral("[Video: clip.mov] hello"));
        QCOMPARE(m->files.size(), 1);
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/file/complete"), 15000));
        QVERIFY(waitStateRefresh());
        const QJsonObject videoInit = pc->requestsTo(QStringLiteral("/api/orlo/video/init"))[0].json();
        QCOMPARE(videoInit.value("text").toString(), QStringLiteral("hello"));
        // The type follows from the .mov ending, as the bytes are no real video.
        QCOMPARE(videoInit.value("mime").toString(), QStringLiteral("video/quicktime"));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/init"))[0].json().value("name").toString(),
                 QStringLiteral("notes.txt"));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(videoPath)); // the picked video is never deleted
        QVERIFY(!s.toastMessage());
    }

    // Cancelling in the compression step ends the send before anything has reached the PC, so
    // there is no init to abort, and the bubble is removed without a toast.
    void videoCancelledWhileCompressing() {
        OrloAppStore &s = makePaired();
        s.stagePendingVideo(QUrl::fromLocalFile(writeFile(QStringLiteral("v.mp4"), QByteArray(100, 'v'))));
        ConvTestClip::PoolGate held; // a failing compression could otherwise end before the cancel
        s.sendText(QString());
        QVERIFY(s.isCompressingVideo());
        s.cancelVideoUpload();
        QVERIFY(!s.isCompressingVideo());
        held.release();
        QVERIFY(waitStateRefresh());
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video/init")).isEmpty());
        QVERIFY(s.optimisticUserMessages.value(QStringLiteral("default")).isEmpty());
        QVERIFY(!s.toastMessage());
    }

    // A real clip: the cancel reaches the encode, and nothing of the send is left behind.
    void videoCancelledWhileCompressingARealClip() {
        if (ConvTestClip::ffmpegTool().isEmpty()) {
            QSKIP("needs the ffmpeg tool");
        }
        // The clip is made in the shared directory, apart from the temporary files of the upload
        // that are looked for at the end.
        const QString clip = files.filePath(QStringLiteral("real.mp4"));
        QVERIFY(ConvTestClip::make(clip));
        const ConvTestClip::PrivateTemp temp;
        OrloAppStore &s = makePaired();
        s.stagePendingVideo(QUrl::fromLocalFile(clip));
        // Holds back the compression so that the cancel is certain to come before the encode can
        // finish; release() then lets it run and find the cancel flag set.
        ConvTestClip::PoolGate held;
        s.sendText(QStringLiteral("look"));
        QVERIFY(s.isCompressingVideo());
        s.cancelVideoUpload();
        held.release();
        // The ticket can still be fetched after the cancel. Its flag is how the cancel gets
        // through to the encode running outside the store's own flow.
        const OrloUploadTicketPtr ticket = s.currentUpload(OrloUploadKind::Video);
        QVERIFY(ticket && ticket->compressionCancel->load());
        QVERIFY(waitStateRefresh());
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video/init")).isEmpty());
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video")).isEmpty());
        QVERIFY(s.optimisticUserMessages.value(QStringLiteral("default")).isEmpty());
        // Polled, since the encode may still be clearing up its output when the state request
        // arrives.
        QTRY_VERIFY(temp.uploadCopies().isEmpty());
        QVERIFY(QFile::exists(clip));
        QVERIFY(!s.toastMessage());
    }

    // The shown list is the server's messages followed by the unconfirmed ones of that
    // conversation, here 1 and then -5. Building the same list a second time must not emit
    // messagesChanged, or views would update for nothing.
    void rebuildPublishesOnlyChanges() {
        OrloAppStore &s = makePaired();
        const QList<OrloMessage> server{
            OrloMessage(1, 1, "orlo", "", "a", 0, {}, {}, {}, {}, {}, std::nullopt, {})};
        s.optimisticUserMessages[QStringLiteral("c")] = {
            OrloMessage(-5, 2, "user", "text", "b", 0, {}, {}, {}, {}, {}, std::nullopt, {})};
        QSignalSpy spy(&s, &OrloAppStore::messagesChanged);
        s.rebuildMessagesWithOptimistic(server, QStringLiteral("c"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(s.messages().size(), 2);
        QCOMPARE(s.messages()[1].id, -5);
        s.rebuildMessagesWithOptimistic(server, QStringLiteral("c"));
        QCOMPARE(spy.count(), 1);
        // Unconfirmed messages are kept by conversation, so another cid shows just the server's
        // one.
        s.rebuildMessagesWithOptimistic(server, QStringLiteral("other"));
        QCOMPARE(s.messages().size(), 1);
    }

    void stagingRules() {
        OrloAppStore &s = makePaired();
        for (int i = 0; i < 10; ++i) {
            s.addPendingImage(picture(4, 4, Qt::red));
        }
        // The eleventh image is refused with a toast and the ten already staged stay as they are.
        s.addPendingImage(picture(4, 4, Qt::red));
        QCOMPARE(s.pendingAttachments().size(), 10);
        QCOMPARE(s.toastText(), OrloI18n::t(QStringLiteral("max_10_images_toast"), QStringLiteral("en")));
        const QUuid first = s.pendingAttachments().first().id;
        // An id that isn't staged removes nothing.
        s.removePendingImage(QUuid::createUuid());
        QCOMPARE(s.pendingAttachments().size(), 10);
        // QUuid::toString() writes the id with braces, so removal must accept that form as well as
        // a QUuid.
        s.removePendingImage(first.toString());
        QCOMPARE(s.pendingAttachments().size(), 9);
        // Empties the list first, so that first() below is the large picture.
        s.setPendingAttachments({});
        s.addPendingImage(picture(4000, 3000, Qt::red));
        // The longer side is brought down to 1920 and the shape kept: 1920 / 4000 = 0.48, and 3000
        // * 0.48 = 1440.
        QCOMPARE(s.pendingAttachments().first().image.size(), QSize(1920, 1440));

        const QString src = writeFile(QStringLiteral("noext"), "abc");
        s.stagePendingFile(QUrl::fromLocalFile(src));
        const QString firstCopy = s.pendingFile()->localUrl.toLocalFile();
        QCOMPARE(s.pendingFile()->mimeType, QStringLiteral("application/octet-stream"));
        QCOMPARE(s.pendingFile()->fileSize, 3);
        // Staging the same source again makes a new copy under a new name and deletes the one it
        // replaces, so no copy is left without an owner.
        s.stagePendingFile(QUrl::fromLocalFile(src));
        const QString secondCopy = s.pendingFile()->localUrl.toLocalFile();
        QVERIFY(firstCopy != secondCopy);
        QVERIFY(!QFile::exists(firstCopy));
        // A file that can't be staged gives the toast and leaves the file staged before it in
        // place, copy included.
        s.stagePendingFile(QUrl::fromLocalFile(files.filePath(QStringLiteral("missing"))));
        QCOMPARE(s.toastText(),
                 OrloI18n::t(QStringLiteral("file_upload_failed_toast"), QStringLiteral("en")));
        QCOMPARE(s.pendingFile()->localUrl.toLocalFile(), secondCopy);
        s.clearPendingFile();
        QVERIFY(!s.pendingFile());
        QVERIFY(!QFile::exists(secondCopy));

        // A path that ends in a slash has no file name, so the fallback video.mp4 is used.
        s.stagePendingVideo(QUrl::fromLocalFile(files.path() + QStringLiteral("/")));
        QCOMPARE(s.pendingVideo()->fileName, QStringLiteral("video.mp4"));
        s.clearPendingVideo();
        QVERIFY(!s.pendingVideo());

        s.cancelVideoUpload(); // nothing known: resets only
        QTest::qWait(30);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video/abort")).isEmpty());
    }

    // The staged images as QML rows keyed by id, and the staged video and file as small maps.
    void stagedItemsForViews() {
        OrloAppStore &s = makePaired();
        OrloListModel *model = s.pendingAttachmentsModel();
        QVERIFY(model);
        QCOMPARE(model->count(), 0);
        QVERIFY(s.pendingVideoInfo().isNull());
        QVERIFY(s.pendingFileInfo().isNull());

        for (int i = 0; i < 3; ++i) {
            s.addPendingImage(picture(4, 4, Qt::blue));
        }
        QCOMPARE(model->count(), 3);
        const auto idAt = [&](int row) {
            return model->get(row).value(QStringLiteral("attachmentId")).toString();
        };
        const QString a = idAt(0), b = idAt(1), c = idAt(2);
        // The row's id is the text form from uuidText(). Views hand that same text back to
        // removePendingImage(), as done with b below.
        QCOMPARE(a, OrloAttachmentStaging::uuidText(s.pendingAttachments().at(0).id));
        QCOMPARE(model->get(1).value(QStringLiteral("image")).toString(),
                 QStringLiteral("image://orlo/staged/") + b);

        // Removing the middle one removes exactly that row; the others keep their rows (no reset).
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        s.removePendingImage(b);
        QCOMPARE(removed.size(), 1);
        // The arguments of rowsRemoved are parent, first and last, so index 1 is the first removed
        // row, the middle one of rows 0 to 2.
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(idAt(0), a);
        QCOMPARE(idAt(1), c);

        const QString src = writeFile(QStringLiteral("notes.txt"), QByteArray(1000, 'x'));
        s.stagePendingFile(QUrl::fromLocalFile(src));
        const QVariantMap file = s.pendingFileInfo().toMap();
        QCOMPARE(file.value(QStringLiteral("name")).toString(), QStringLiteral("notes.txt"));
        QCOMPARE(file.value(QStringLiteral("size")).toLongLong(), 1000);

        // Set directly rather than staged, which gives the test control over the size and the
        // thumbnail without a real video.
        PendingVideoAttachment video;
        video.id = QUuid::createUuid();
        video.fileName = QStringLiteral("clip.mov");
        video.originalBytes = 1048576;
        s.setPendingVideo(video);
        QVariantMap info = s.pendingVideoInfo().toMap();
        QCOMPARE(info.value(QStringLiteral("name")).toString(), QStringLiteral("clip.mov"));
        QCOMPARE(info.value(QStringLiteral("size")).toLongLong(), 1048576);
        QCOMPARE(info.value(QStringLiteral("hasThumbnail")).toBool(), false);
        // Without a thumbnail the URL is empty, so a view has no image to ask for.
        QCOMPARE(info.value(QStringLiteral("thumbnail")).toString(), QString());
        video.id = QUuid::createUuid();
        video.thumbnail = picture(8, 6, Qt::green);
        s.setPendingVideo(video);
        info = s.pendingVideoInfo().toMap();
        QCOMPARE(info.value(QStringLiteral("hasThumbnail")).toBool(), true);
        // The id in the query gives each staged video a different URL. With a fixed one QML's
        // image cache could go on showing the thumbnail of the video before.
        QCOMPARE(info.value(QStringLiteral("thumbnail")).toString(),
                 QStringLiteral("image://orlo/pending-video?") + OrloAttachmentStaging::uuidText(video.id));

        s.clearPendingVideo();
        QVERIFY(s.pendingVideoInfo().isNull());
        // A send takes everything: the rows go.
        QVERIFY(s.sendText(QStringLiteral("with things")));
        QCOMPARE(model->count(), 0);
        QVERIFY(s.pendingVideoInfo().isNull());
        QVERIFY(s.pendingFileInfo().isNull());
    }
};

// Makes the main function that runs the slots. The .moc file has to be included after the class
// because a class with Q_OBJECT is defined here in a .cpp file and not in a header.
QTEST_MAIN(tst_OrloAppStoreSend)
#include "tst_OrloAppStoreSend.moc"
