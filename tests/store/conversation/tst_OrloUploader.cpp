/*
 * Runs OrloUploader against a FakePc server and checks both the result and the exact requests that
 * arrived. A test scripts the server's replies first, then starts an upload through the
 * ConvTestHttp object, and finally reads back the recorded requests, progress steps and retry
 * waits. Some tests go straight to the chunk phase with a ready upload id, others start at the
 * init request and follow it into chunks, a single request or a refusal. Where timing matters, the
 * replies are held, so the test decides when each answer arrives and what happens in between.
 */
#include "ConvTestIo.h"
#include "FakePc.h"

#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "store/conversation/OrloUploader.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Base64 text of a 32-byte key, the size AES-256 takes. Client and server both get this same text
// through useKey.
const QByteArray kKey = QByteArray(32, '\x5a').toBase64();

// Random content makes a shifted or swapped chunk show up when bytes are compared; a constant fill
// would look the same at any offset. The array starts uninitialised, so the loop has to write each
// of the n bytes.
QByteArray randomBytes(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) {
        b[i] = char(QRandomGenerator::global()->bounded(256));
    }
    return b;
}

// "ok" is inserted after the extra members, so it is true even if extra brought its own value.
FakePc::Reply ok(const QJsonObject &extra = {}) {
    QJsonObject o = extra;
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

// The plain bytes of a chunk request, opened with the key when it was sealed.
QByteArray plainChunk(const FakePc::Request &r, const QString &key) {
    // The nonce header is what tells a sealed chunk from a plain one; without it the body is
    // already the file's bytes.
    const QByteArray iv = r.header("X-Orlo-E2EE-Iv");
    if (iv.isEmpty()) {
        return r.body;
    }
    // The request body is raw ciphertext while decryptBytes takes Base64 text, hence the encoding
    // first. If opening fails, a marker text comes back, so the caller's comparison fails with
    // something readable instead of reading an empty optional.
    return OrloCrypto::decryptBytes(QString::fromLatin1(iv), QString::fromLatin1(r.body.toBase64()), key)
        .value_or(QByteArray("<does not open>"));
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so the server,
// client and directory are new every time. Recorded requests, progress and keys therefore cannot
// leak from one row into the next.
class tst_OrloUploader : public QObject {
    Q_OBJECT

    FakePc *pc = nullptr;
    // Besides giving the uploader its io, this records what the uploader did: progress as pairs of
    // kind and fraction, and waits as the pauses asked for between tries. Its key decides whether
    // requests go out sealed.
    ConvTestHttp *http = nullptr;
    QTemporaryDir *dir = nullptr;

    // The file is closed when f goes out of scope, which flushes it, so the uploader sees the full
    // content as soon as the path is returned. Using the same name again within a test replaces
    // the earlier content.
    QString writeFile(const QByteArray &bytes, const QString &name = QStringLiteral("up.bin")) {
        const QString path = dir->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    // The default id stands in for the one an init answer would deliver, which lets a test enter
    // the chunk phase directly. Tests that start with the init request and expect an id from it
    // pass an empty one.
    OrloUploadTicketPtr ticket(OrloUploadKind kind = OrloUploadKind::File,
                               const QString &id = QStringLiteral("u1")) {
        auto t = std::make_shared<OrloUploadTicket>();
        t->kind = kind;
        t->uploadId = id;
        return t;
    }

    // Blocks until the upload has ended, while an event loop keeps running. The chunk count comes
    // from the same total and chunk size that are passed on, so the three agree: 500 bytes in
    // chunks of 100 give 5. Tests that must act during the upload call uploadChunksParallel
    // themselves and keep the task.
    OrloUploadResult transfer(const QString &path, qint64 total, const OrloUploadTicketPtr &t,
                              qint64 chunkSize = OrloUploader::kChunkSize) {
        return QCoro::waitFor(OrloUploader::uploadChunksParallel(
            http->io(), t, path, t->uploadId, total, chunkSize, OrloUploader::chunkCount(total, chunkSize),
            QStringLiteral("orlo"), QStringLiteral("c1")));
    }

    // Chunks travel in parallel, so their arrival order is not fixed and has to be sorted before
    // comparing by position. The index is compared as a number, which puts 10 after 2, and the
    // stable sort leaves several tries of one chunk in the order they were listed.
    QList<FakePc::Request> chunksByIndex(const QString &path = QStringLiteral("/api/orlo/file/chunk")) {
        QList<FakePc::Request> list = pc->requestsTo(path);
        std::stable_sort(list.begin(), list.end(), [](const FakePc::Request &a, const FakePc::Request &b) {
            return a.query.queryItemValue(QStringLiteral("idx")).toInt() <
                   b.query.queryItemValue(QStringLiteral("idx")).toInt();
        });
        return list;
    }

    // Both ends have to change together, or one would seal what the other cannot open. An empty
    // key on both sides means plain traffic, and a test may switch back to that halfway through.
    void useKey(bool sealed) {
        http->key = sealed ? QString::fromLatin1(kKey) : QString();
        pc->setE2eeKey(sealed ? kKey : QByteArray());
    }

private slots:
    // The server is started before its base URL is read, because the client is pointed at that
    // URL.
    void init() {
        pc = new FakePc;
        QVERIFY(pc->start());
        http = new ConvTestHttp;
        http->baseUrl = pc->baseUrl();
        dir = new QTemporaryDir;
    }
    // The client is deleted before the server it talks to. Deleting the QTemporaryDir also removes
    // the files that writeFile put there.
    void cleanup() {
        delete http;
        delete pc;
        delete dir;
    }

    // Both rows run the same checks, so sealing may change only the encoding of a request, not
    // offsets, lengths or progress.
    void geometryProgressAndSealing_data() {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("plain") << false;
        QTest::newRow("sealed") << true;
    }
    void geometryProgressAndSealing() {
        QFETCH(bool, sealed);
        useKey(sealed);
        // Two full chunks and one byte more is the smallest size that has both a full neighbour
        // and a shortest possible tail, so three chunks are expected.
        const QByteArray bytes = randomBytes(OrloUploader::kChunkSize * 2 + 1);
        const QString path = writeFile(bytes);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), ok());
        // The id arrives as the text "17" here and as a number in fileInitBodyAndChunkedPath; the
        // result holds a number in both cases.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"),
                     ok({{QStringLiteral("tts_id"), QStringLiteral("17")}}));
        const auto t = ticket();
        const OrloUploadResult r = transfer(path, bytes.size(), t);
        QCOMPARE(r, (OrloUploadResult{true, 17, std::nullopt}));
        // The ticket gives up its id once the upload is over. The same is checked after an abort
        // in chunkFailingThreeTimesAborts.
        QVERIFY(t->uploadId.isEmpty());

        const QList<FakePc::Request> chunks = chunksByIndex();
        QCOMPARE(chunks.size(), 3);
        // Each offset is the index times the chunk size, also when sealed: offsets and lengths
        // count plain bytes, not the longer ciphertext.
        const QList<qint64> offsets{0, OrloUploader::kChunkSize, OrloUploader::kChunkSize * 2};
        const QList<qint64> lengths{OrloUploader::kChunkSize, OrloUploader::kChunkSize, 1};
        for (int i = 0; i < 3; ++i) {
            const FakePc::Request &c = chunks[i];
            QCOMPARE(c.query.queryItemValue(QStringLiteral("offset")).toLongLong(), offsets[i]);
            QCOMPARE(c.header("Content-Type"), QByteArray("application/octet-stream"));
            QCOMPARE(c.header("Accept"), QByteArray("application/json"));
            QCOMPARE(!c.header("X-Orlo-E2EE-Iv").isEmpty(), sealed);
            const QByteArray plain = plainChunk(c, http->key);
            QCOMPARE(plain.size(), lengths[i]);
            QCOMPARE(plain, bytes.mid(offsets[i], lengths[i]));
            if (sealed) {
                // GCM keeps the length of the plain text and adds a 16-byte tag, so the last chunk
                // of one byte travels as 17 bytes.
                QCOMPARE(c.body.size(), lengths[i] + 16); // ciphertext and tag
            }
        }
        QList<double> steps;
        for (const auto &p : http->progress) {
            steps.append(p.second);
        }
        // One step per answered chunk plus one for the finished upload. The fractions are 1/3, 2/3
        // and 3/3, but the third is capped at 0.95 because the complete request is still to come;
        // 1.0 is reported only after that.
        QCOMPARE(steps.size(), 4);
        QVERIFY(qFuzzyCompare(steps[0], 1.0 / 3.0));
        QVERIFY(qFuzzyCompare(steps[1], 2.0 / 3.0));
        QCOMPARE(steps[2], 0.95);
        QCOMPARE(steps[3], 1.0);

        // value(0) yields an empty request if none arrived, so the checks below fail normally
        // instead of indexing past the end.
        const FakePc::Request complete = pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).value(0);
        QCOMPARE(complete.wasSealed, sealed);
        QCOMPARE(complete.json(), (QJsonObject{{QStringLiteral("upload_id"), QStringLiteral("u1")},
                                               {QStringLiteral("target_mode"), QStringLiteral("orlo")},
                                               {QStringLiteral("cid"), QStringLiteral("c1")}}));
    }

    // With 30 chunks the first fraction is 1/30, about 0.033, and is raised to 0.05. At the other
    // end 29/30, about 0.967, is lowered to 0.95. Both limits are thus reached in one upload,
    // which three chunks could not do.
    void progressFloorAndCeiling() {
        const QString path = writeFile(randomBytes(30 * 100));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/chunk"), ok());
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/complete"), ok());
        QVERIFY(transfer(path, 3000, ticket(OrloUploadKind::Video), 100).ok);
        QCOMPARE(http->progress.first().second, 0.05);
        QCOMPARE(http->progress.first().first, OrloUploadKind::Video);
        // Values between 0.95 and 1.0 are not allowed either: the jump to 1.0 stands for the whole
        // upload being done, not for a chunk.
        for (const auto &p : http->progress) {
            QVERIFY(p.second == 1.0 || (p.second >= 0.05 && p.second <= 0.95));
        }
        // The list keeps growing across transfers, so it is emptied to count only the steps of the
        // second one.
        http->progress.clear();
        const QString one = writeFile(QByteArray(10, 'a'), QStringLiteral("one.bin"));
        QVERIFY(transfer(one, 10, ticket(OrloUploadKind::Video)).ok);
        // A single chunk makes 1/1, which the cap turns into 0.95, and completion adds 1.0. The
        // floor plays no part here.
        QCOMPARE(http->progress.size(), 2);
        QCOMPARE(http->progress[0].second, 0.95);
        QCOMPARE(http->progress[1].second, 1.0);
    }

    // Held replies keep their requests open, so the number of chunk requests received equals the
    // number in flight until the test releases one.
    void atMostThreeInFlight() {
        const QString path = writeFile(randomBytes(8 * 100));
        FakePc::Reply held = ok();
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), held);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"), ok());
        const auto t = ticket();
        // The task is kept rather than waited for, since it cannot finish before the code below
        // releases the replies.
        auto task = OrloUploader::uploadChunksParallel(http->io(), t, path, t->uploadId, 800, 100, 8,
                                                       QStringLiteral("orlo"), QStringLiteral("c1"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 3));
        // Three requests are already there; the extra time gives a fourth one the chance to show
        // up if the limit did not hold.
        QTest::qWait(100);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).size(), 3);
        QStringList firstIdx;
        for (const auto &r : pc->requestsTo(QStringLiteral("/api/orlo/file/chunk"))) {
            firstIdx.append(r.query.queryItemValue(QStringLiteral("idx")));
        }
        // The first three chunks are started in index order but may arrive in another, so only the
        // set of indexes is compared.
        firstIdx.sort();
        QCOMPARE(firstIdx, (QStringList{"0", "1", "2"}));
        // Releasing the middle one (not the first) starts exactly one more.
        pc->releaseHeld(1);
        // The free slot is refilled while chunks 0 and 2 are still unanswered. An uploader that
        // worked in batches of three would stay at three requests here.
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 4));
        QTest::qWait(50);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).size(), 4);
        // Each round lets all held answers go and gives the uploader 10 ms to send the next
        // chunks. The guard ends the loop after 200 rounds, so a stuck upload cannot keep it
        // spinning for ever.
        int guard = 0;
        while (!task.isReady() && guard++ < 200) {
            QVERIFY(pc->heldCount() <= 3);
            pc->releaseHeld();
            QTest::qWait(10);
        }
        const OrloUploadResult r = QCoro::waitFor(task);
        QVERIFY(r.ok);
        // Eight requests for eight chunks: none was skipped when slots were refilled, and none was
        // sent twice.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).size(), 8);
    }

    // Retries of one chunk must not depend on another chunk getting its answer, and the upload
    // must not complete while any chunk is still open.
    void retriedChunkWhileAnotherIsHeld() {
        const QString path = writeFile(randomBytes(200));
        // Chunk 0's answer is held back the whole time chunk 1 is retried.
        pc->setHandler(
            QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), [this](const FakePc::Request &r) {
                const int idx = r.query.queryItemValue(QStringLiteral("idx")).toInt();
                if (idx == 0) {
                    FakePc::Reply h = ok();
                    h.hold = true;
                    return h;
                }
                // The request being answered is already part of the recorded list. The first and
                // second try of chunk 1 therefore count 1 and 2 and are dropped, and the third
                // counts 3 and is accepted, the last try a chunk gets.
                const int seen =
                    int(std::count_if(pc->requests().cbegin(), pc->requests().cend(), [](const auto &q) {
                        return q.query.queryItemValue(QStringLiteral("idx")) == QLatin1String("1");
                    }));
                if (seen < 3) {
                    FakePc::Reply d;
                    d.drop = true;
                    return d;
                }
                return ok();
            });
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"), ok());
        const auto t = ticket();
        auto task = OrloUploader::uploadChunksParallel(http->io(), t, path, t->uploadId, 200, 100, 2,
                                                       QStringLiteral("orlo"), QStringLiteral("c1"));
        // Polls with the event loop running, because the dropped requests and their retries need
        // it to make progress.
        QTRY_COMPARE(int(chunksByIndex().count()), 4); // chunk 0 once, chunk 1 three times
        QCOMPARE(pc->heldCount(), 1);
        // Chunk 1 has been sent for the last time, yet the task must stay open until chunk 0 is
        // answered as well.
        QVERIFY(!task.isReady());
        // all_of is true for an empty list, so this check is what proves that a pause was asked
        // for at all.
        QVERIFY(!http->waits.isEmpty());
        QVERIFY(std::all_of(http->waits.cbegin(), http->waits.cend(), [](qint64 w) { return w == 500; }));
        pc->releaseHeld();
        const OrloUploadResult r = QCoro::waitFor(task);
        QVERIFY(r.ok);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).size(), 1);
    }

    // An answer with "ok" false counts as a failed try even though its HTTP status is not an
    // error. After three such tries the whole upload is given up, the server is told through one
    // abort, and complete is not sent.
    void chunkFailingThreeTimesAborts() {
        const QString path = writeFile(randomBytes(500));
        pc->setHandler(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"),
                       [](const FakePc::Request &r) {
                           if (r.query.queryItemValue(QStringLiteral("idx")) == QLatin1String("0")) {
                               return FakePc::Reply::json({{QStringLiteral("ok"), false}});
                           }
                           return ok();
                       });
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/abort"), ok());
        const auto t = ticket();
        const OrloUploadResult r = transfer(path, 500, t, 100);
        QCOMPARE(r, (OrloUploadResult{false, 0, std::nullopt}));
        // Only chunk 0 is counted. How many of the other four went out before the third failure
        // depends on timing, so their number is left open.
        int idx0 = 0;
        for (const auto &c : pc->requestsTo(QStringLiteral("/api/orlo/file/chunk"))) {
            // The comparison yields 0 or 1, which is added to the counter.
            idx0 += c.query.queryItemValue(QStringLiteral("idx")) == QLatin1String("0");
        }
        QCOMPARE(idx0, 3);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).size(), 1);
        // The abort names just the upload id, without the mode and conversation members that
        // complete carries.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/abort"))[0].json(),
                 (QJsonObject{{QStringLiteral("upload_id"), QStringLiteral("u1")}}));
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).isEmpty());
        QVERIFY(t->uploadId.isEmpty());
    }

    void limitAnswerFailsAtOnce_data() {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("plain") << false;
        QTest::newRow("sealed") << true;
    }
    // A 413 is final: repeating the chunk would not make the file smaller. So there is one chunk
    // request instead of the three an ordinary failure gets, and the abort follows at once.
    void limitAnswerFailsAtOnce() {
        QFETCH(bool, sealed);
        useKey(sealed);
        const QString path = writeFile(randomBytes(100));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"),
                     FakePc::Reply::json({{QStringLiteral("limit_mb"), 10}}, 413));
        const OrloUploadResult r = transfer(path, 100, ticket());
        QCOMPARE(r.ok, false);
        // limit_mb 10 from the answer ends up in the text as "10 MB". This is one of the failures
        // that carries a message; exhausted retries and cancelling leave it empty.
        QCOMPARE(r.errorMessage, std::optional<QString>(OrloI18n::tf(
                                     QStringLiteral("file_limit_exceeded_fmt"), QStringLiteral("en"),
                                     QStringList{QStringLiteral("10 MB")})));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).size(), 1);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).size(), 1);
    }

    // Cancelling stops new chunks but does not cut off those already sent. The steps below bring
    // the upload to a known point first: five chunks sent, two answered and three open.
    void cancelInTheMiddle() {
        const QString path = writeFile(randomBytes(800));
        FakePc::Reply held = ok();
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), held);
        const auto t = ticket();
        auto task = OrloUploader::uploadChunksParallel(http->io(), t, path, t->uploadId, 800, 100, 8,
                                                       QStringLiteral("orlo"), QStringLiteral("c1"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 3));
        // Each release frees one slot, and waiting for the next request before going on keeps the
        // counts exact. Without the waits the number of chunks sent at the moment of cancelling
        // would be down to chance.
        pc->releaseHeld(0);
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 4));
        pc->releaseHeld(0);
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 5));
        // The user cancels with three chunks on the way; their answers still arrive and count.
        t->cancelled = true;
        pc->releaseHeld();
        const OrloUploadResult r = QCoro::waitFor(task);
        // A cancelled upload reports failure without a message.
        QCOMPARE(r, (OrloUploadResult{false, 0, std::nullopt}));
        // Still five, so the last three of the eight chunks were not started after the cancel.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).size(), 5);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).size(), 1);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).isEmpty());
        // One step for each of the five answers, including the three that came after the cancel.
        // There is no sixth step of 1.0, since the upload did not complete.
        QCOMPARE(http->progress.size(), 5);
    }

    void cancelledChunkEndsWithoutWaitingToRetry() {
        // A chunk whose attempt failed after the user cancelled (or after the store cut its request
        // off at quit) ends at once: no pause before a retry that will not be made.
        const QString path = writeFile(randomBytes(100));
        FakePc::Reply failing = FakePc::Reply::json({{"ok", false}}, 500);
        // Held so that the cancel falls after the request has left and before its failure is
        // known; that is the moment at which the uploader decides about a retry.
        failing.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), failing);
        const auto t = ticket();
        auto task = OrloUploader::uploadChunksParallel(http->io(), t, path, t->uploadId, 100, 100, 1,
                                                       QStringLiteral("orlo"), QStringLiteral("c1"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 1));
        t->cancelled = true;
        pc->releaseHeld();
        const OrloUploadResult r = QCoro::waitFor(task);
        QCOMPARE(r.ok, false);
        QVERIFY2(http->waits.isEmpty(), "a cancelled chunk waited to retry");
        // One try instead of three, and the server is still told to drop the upload.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).size(), 1);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).size(), 1);
    }

    void shortReadFailsInsteadOfCompleting() {
        // The file shrank after the size was announced.
        const QString path = writeFile(randomBytes(1000));
        // The server would accept everything, so the failure can only come from reading the file.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), ok());
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"), ok());
        // The file has 1000 bytes but 2000 are announced in chunks of 1500. The first chunk should
        // have 1500 bytes and gets 1000; the second starts at 1500, beyond the end. Neither can be
        // read in full.
        const OrloUploadResult r = transfer(path, 2000, ticket(), 1500);
        QCOMPARE(r.ok, false);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).isEmpty());
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).size(), 1);
        // A chunk that comes up short is not sent at all, so the server cannot store a truncated
        // piece.
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).isEmpty());
    }

    // The id is text from the server and may contain characters that mean something in a URL.
    // Unescaped, "&" would start another item, "#" would cut the query off and "%20" would turn
    // into a space.
    void uploadIdIsOneQueryValue() {
        const QString evil = QStringLiteral("a&b=c+d/../e%20?#x");
        const QString path = writeFile(randomBytes(10));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), ok());
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"), ok());
        QVERIFY(transfer(path, 10, ticket(OrloUploadKind::File, evil)).ok);
        const FakePc::Request c = pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).value(0);
        QCOMPARE(c.path, QStringLiteral("/api/orlo/file/chunk"));
        QCOMPARE(c.query.queryItemValue(QStringLiteral("upload_id"), QUrl::FullyDecoded), evil);
        QCOMPARE(c.query.queryItemValue(QStringLiteral("idx")), QStringLiteral("0"));
        // Exactly upload_id, idx and offset. An id split at its "&" would have added a fourth
        // item.
        QCOMPARE(c.query.queryItems().size(), 3);
        // In the JSON body the id stands as it is; the escaping belongs to the URL only.
        QCOMPARE(
            pc->requestsTo(QStringLiteral("/api/orlo/file/complete"))[0].json().value("upload_id").toString(),
            evil);
    }

    void completeNotOkAndZeroChunks() {
        const QString path = writeFile(randomBytes(10));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), ok());
        // A queued reply is used up by one request, so it affects the first transfer only and the
        // second gets the reply set below.
        pc->queueReply(
            QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"),
            FakePc::Reply::json({{QStringLiteral("ok"), false}, {QStringLiteral("error"), "boom"}}));
        // The server's text "boom" is not passed on: a refused complete fails without a message.
        QCOMPARE(transfer(path, 10, ticket()), (OrloUploadResult{false, 0, std::nullopt}));
        // Empties the record so that the counts below cover the second transfer alone.
        pc->clearRequests();
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"), ok());
        // The announced total decides, not the file, which still has its 10 bytes. With a total of
        // 0 there is nothing to cut into chunks, and the upload consists of the complete request
        // alone.
        QVERIFY(transfer(path, 0, ticket()).ok);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).isEmpty());
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).size(), 1);
    }

    void sealedEnvelopeThatDoesNotOpenIsRetried() {
        useKey(true);
        const QString path = writeFile(randomBytes(10));
        // Has the members of a sealed answer, but its content does not open with the key, so the
        // uploader cannot tell whether the chunk was accepted.
        FakePc::Reply bad = FakePc::Reply::json({{QStringLiteral("e2ee"), QStringLiteral("aes-256-gcm-v1")},
                                                 {QStringLiteral("iv"), QStringLiteral("AAAA")},
                                                 {QStringLiteral("ct"), QStringLiteral("AAAA")}});
        // Sends the envelope as written; otherwise the server would seal it once more with the
        // right key and it would open.
        bad.seal = false;
        // The first chunk request gets the broken envelope, and later ones get the normal reply
        // set on the next line.
        pc->queueReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), bad);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), ok());
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"), ok());
        QVERIFY(transfer(path, 10, ticket()).ok);
        const auto chunks = pc->requestsTo(QStringLiteral("/api/orlo/file/chunk"));
        QCOMPARE(chunks.size(), 2);
        // Sealed once: the retry carries the very same body and nonce.
        QCOMPARE(chunks[0].body, chunks[1].body);
        QCOMPARE(chunks[0].header("X-Orlo-E2EE-Iv"), chunks[1].header("X-Orlo-E2EE-Iv"));
    }

    // ---- the init request and the single-request fallbacks ----

    void fileInitBodyAndChunkedPath() {
        // One byte over the chunk size is the smallest file that needs two chunks, which matches
        // total_chunks below.
        const QString path = writeFile(randomBytes(OrloUploader::kChunkSize + 1), QStringLiteral("r.pdf"));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                     ok({{QStringLiteral("upload_id"), QStringLiteral("up7")}}));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/chunk"), ok());
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/complete"),
                     ok({{QStringLiteral("tts_id"), 5}}));
        // The ticket starts without an id; the chunks must carry the "up7" from the init answer.
        const auto t = ticket(OrloUploadKind::File, QString());
        // The size argument is 0 although the file is not empty. The init still announces
        // kChunkSize + 1, so a size of 0 makes the uploader take the length from the file itself.
        const OrloUploadResult r = QCoro::waitFor(OrloUploader::uploadGeneralFile(
            http->io(), t, path, QStringLiteral("r.pdf"), QStringLiteral("application/pdf"), 0,
            QStringLiteral("cap"), QStringLiteral("ide"), QStringLiteral("c9")));
        QCOMPARE(r, (OrloUploadResult{true, 5, std::nullopt}));
        const QJsonObject init = pc->requestsTo(QStringLiteral("/api/orlo/file/init"))[0].json();
        // The whole object is compared, so a missing member, an extra one or a number sent as text
        // all fail the test.
        const QJsonObject expected{{"filename", "r.pdf"},
                                   {"name", "r.pdf"},
                                   {"mime", "application/pdf"},
                                   {"total_bytes", OrloUploader::kChunkSize + 1},
                                   {"total_chunks", 2},
                                   {"chunk_size", OrloUploader::kChunkSize},
                                   {"text", "cap"},
                                   {"source", "ovalin_app"},
                                   {"play_on_pc", false},
                                   {"auto_speak", true},
                                   {"client_tts", false},
                                   {"target_mode", "ide"},
                                   {"cid", "c9"},
                                   {"lang", "en"}};
        QCOMPARE(init, expected);
        // Reported for the init phase, below the 0.05 that chunk progress starts from, so the
        // value does not run backwards.
        QCOMPARE(http->progress.first().second, 0.02);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk"))[0].query.queryItemValue("upload_id"),
                 QStringLiteral("up7"));
    }

    // Each row gives an init answer and what must follow. 404, 405 and 501, even with an error
    // text, and an "ok" without an id lead to the single request. A 413, the limit flag or the
    // limit error text give the limit message. Any other error text is shown as it came, and a 401
    // without text fails silently.
    void initDecisions_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("singleShot");
        QTest::addColumn<QString>("message");
        // None of the limit answers below names a size, so the text without a number is expected.
        const QString generic =
            OrloI18n::t(QStringLiteral("file_limit_exceeded_generic"), QStringLiteral("en"));
        QTest::newRow("405 with error text") << 405 << QJsonObject{{"error", "x"}} << true << QString();
        QTest::newRow("404") << 404 << QJsonObject{} << true << QString();
        QTest::newRow("501") << 501 << QJsonObject{} << true << QString();
        QTest::newRow("413 alone") << 413 << QJsonObject{} << false << generic;
        QTest::newRow("limit flag") << 200 << QJsonObject{{"file_limit_exceeded", true}} << false << generic;
        QTest::newRow("limit error text")
            << 200 << QJsonObject{{"error", "file_limit_exceeded"}} << false << generic;
        // An empty id is treated like a missing one: there is nothing the chunks could refer to.
        QTest::newRow("ok without id")
            << 200 << QJsonObject{{"ok", true}, {"upload_id", ""}} << true << QString();
        QTest::newRow("error text") << 200 << QJsonObject{{"ok", false}, {"error", "nope"}} << false
                                    << "nope";
        QTest::newRow("refused token") << 401 << QJsonObject{} << false << QString();
        QTest::newRow("refused with text") << 403 << QJsonObject{{"error", "locked"}} << false << "locked";
    }
    void initDecisions() {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(bool, singleShot);
        QFETCH(QString, message);
        const QString path = writeFile(QByteArray("hello"), QStringLiteral("n.txt"));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file/init"),
                     FakePc::Reply::json(answer, status));
        // Scripted for all rows, so a fallback that should not happen would succeed and be caught
        // by the request count.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file"), ok({{"tts_id", 3}}));
        const OrloUploadResult r = QCoro::waitFor(OrloUploader::uploadGeneralFile(
            http->io(), ticket(OrloUploadKind::File, {}), path, QStringLiteral("n.txt"),
            QStringLiteral("text/plain"), 5, QStringLiteral("cap"), QStringLiteral("orlo"),
            QStringLiteral("c1")));
        const auto shots = pc->requestsTo(QStringLiteral("/api/orlo/file"));
        QCOMPARE(shots.size(), singleShot ? 1 : 0);
        if (singleShot) {
            QCOMPARE(r, (OrloUploadResult{true, 3, std::nullopt}));
            const QJsonObject body = shots[0].json();
            QCOMPARE(body.size(), 13);
            QCOMPARE(body.value("file_b64").toString(), QString::fromLatin1(QByteArray("hello").toBase64()));
            // The size is that of the file, 5 bytes, not the 8 characters of its Base64 text.
            QCOMPARE(body.value("size").toInteger(), 5);
            QCOMPARE(body.value("lang").toString(), QStringLiteral("en"));
            QCOMPARE(http->progress.last().second, 1.0);
        } else {
            QCOMPARE(r.ok, false);
            // An absent message and an empty one are made equal here, which is how the 401 row
            // expects "no message".
            QCOMPARE(r.errorMessage.value_or(QString()), message);
        }
        // Holds for all rows: without an upload id no chunk may go out, whether the upload fell
        // back or failed.
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/chunk")).isEmpty());
    }

    // Neither the size argument nor the file itself gives a length above 0, so the upload ends
    // before the init. Unlike a cancelled upload, this failure carries a message.
    void emptyFileIsRefusedWithoutRequest() {
        const QString path = writeFile(QByteArray(), QStringLiteral("empty.bin"));
        const OrloUploadResult r = QCoro::waitFor(OrloUploader::uploadGeneralFile(
            http->io(), ticket(), path, QStringLiteral("empty.bin"), QStringLiteral("x/y"), 0, {}, {}, {}));
        QCOMPARE(r, (OrloUploadResult{false, 0, QStringLiteral("T:file_upload_failed_toast")}));
        QVERIFY(pc->requests().isEmpty());
    }

    // The 404 for the init sends the video down the older path: one request whose body is a binary
    // frame instead of JSON. The upper-case extension also checks that the MIME type lookup
    // ignores case.
    void videoInitAndLegacyFrame() {
        const QByteArray video = randomBytes(1000);
        const QString path = writeFile(video, QStringLiteral("clip.MOV"));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/init"),
                     FakePc::Reply::json({}, 404));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video"), ok({{"tts_id", "8"}}));
        // QImage works without a GUI application, which matters because this test program has
        // none; a QPixmap would need one.
        QImage thumb(16, 9, QImage::Format_RGB32);
        thumb.fill(Qt::darkCyan);
        const OrloUploadResult r = QCoro::waitFor(OrloUploader::uploadVideoFile(
            http->io(), ticket(OrloUploadKind::Video, {}), path, thumb, QStringLiteral("hello"),
            QStringLiteral("orlo"), QStringLiteral("c1")));
        QCOMPARE(r, (OrloUploadResult{true, 8, std::nullopt}));
        const QJsonObject init = pc->requestsTo(QStringLiteral("/api/orlo/video/init"))[0].json();
        QCOMPARE(init.value("mime").toString(), QStringLiteral("video/quicktime"));
        QVERIFY(!init.value("thumb_b64").toString().isEmpty());
        QVERIFY(!init.contains("filename"));
        // 1000 bytes fit into one chunk, and the init announces that count although the chunks are
        // not used in the end.
        QCOMPARE(init.value("total_chunks").toInt(), 1);

        const QByteArray frame = pc->requestsTo(QStringLiteral("/api/orlo/video"))[0].body;
        // The frame is a 4-byte big-endian header length, then the JSON header of that length,
        // then the video. Reading the length first is the only way to know where the JSON ends.
        const quint32 headerLength = qFromBigEndian<quint32>(frame.constData());
        const QJsonObject header = QJsonDocument::fromJson(frame.mid(4, headerLength)).object();
        QCOMPARE(frame.size(), qsizetype(4 + headerLength + 1000));
        // The video bytes follow unchanged and without Base64, unlike the file's single request,
        // which puts them into JSON as text.
        QCOMPARE(frame.mid(4 + headerLength), video);
        QVERIFY(!header.contains("lang"));
        QCOMPARE(header.value("mime").toString(), QStringLiteral("video/quicktime"));
        QCOMPARE(header.value("text").toString(), QStringLiteral("hello"));
        // The thumbnail is the same text in the init and in the fallback.
        QCOMPARE(header.value("thumb_b64").toString(), init.value("thumb_b64").toString());
        QCOMPARE(header.size(), 9);
    }

    // The compact header {"mime":"video/mp4"} is 20 bytes long, so the frame has 4 + 20 + 1000 =
    // 1024 bytes. The stored length counts the header alone, without its own 4 bytes.
    void videoFrameLayout() {
        const QJsonObject header{{"mime", "video/mp4"}};
        const QByteArray frame = OrloUploader::buildVideoFrame(header, QByteArray(1000, 'v'));
        const QByteArray headerBytes = QJsonDocument(header).toJson(QJsonDocument::Compact);
        QCOMPARE(frame.size(), qsizetype(4 + headerBytes.size() + 1000));
        QCOMPARE(qFromBigEndian<quint32>(frame.constData()), quint32(headerBytes.size()));
        QCOMPARE(OrloUploader::videoMimeType(QStringLiteral("/x/clip.mp4")), QStringLiteral("video/mp4"));
        // A path without an extension falls back to MP4.
        QCOMPARE(OrloUploader::videoMimeType(QStringLiteral("/x/clip")), QStringLiteral("video/mp4"));
        QCOMPARE(OrloUploader::thumbnailBase64(std::nullopt), QString());
        // The count rounds up: 196608 bytes fill exactly one chunk of the default size, and one
        // byte more needs a second.
        QCOMPARE(OrloUploader::chunkCount(196608), 1);
        QCOMPARE(OrloUploader::chunkCount(196609), 2);
    }

    // With a key stored, an init that went out sealed and got no answer never turns into the
    // unsealed single-request video.
    void sealedVideoInitWithoutAnswerDoesNotFallBack() {
        useKey(true);
        const QString path = writeFile(randomBytes(100), QStringLiteral("v.mp4"));
        FakePc::Reply drop;
        drop.drop = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/init"), drop);
        const OrloUploadResult r = QCoro::waitFor(OrloUploader::uploadVideoFile(
            http->io(), ticket(OrloUploadKind::Video, {}), path, std::nullopt, {}, {}, {}));
        QCOMPARE(r.ok, false);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video")).isEmpty());
        // The init did reach the server and was sealed, so the failure comes from the lost answer
        // and not from the request being withheld.
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video/init"))[0].wasSealed);

        // The same upload without a key, with the init still dropped. Now the single request is
        // allowed and succeeds, which shows that the key alone makes the difference.
        useKey(false);
        pc->clearRequests();
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video"), ok());
        QVERIFY(QCoro::waitFor(OrloUploader::uploadVideoFile(http->io(), ticket(OrloUploadKind::Video, {}),
                                                             path, std::nullopt, {}, {}, {}))
                    .ok);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/video")).size(), 1);
        // Without a thumbnail the member is left out rather than sent empty.
        QVERIFY(!pc->requestsTo(QStringLiteral("/api/orlo/video/init"))[0].json().contains("thumb_b64"));
    }

    // With a key stored, no answer of the video init leads to the unsealed single request: the upload
    // fails without a text of its own (the sender shows its generic one) and is marked as not sent.
    void sealedVideoNeverFallsBackToPlain_data() {
        // Without a key, the first four answers lead to the single request for files, as
        // initDecisions shows. With a key none of them may do so for a video.
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("404") << 404 << QJsonObject{};
        QTest::newRow("405 with error text") << 405 << QJsonObject{{"error", "x"}};
        QTest::newRow("501") << 501 << QJsonObject{};
        QTest::newRow("ok without id") << 200 << QJsonObject{{"ok", true}, {"upload_id", ""}};
        QTest::newRow("neither id nor error") << 200 << QJsonObject{{"ok", false}};
    }
    void sealedVideoNeverFallsBackToPlain() {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        useKey(true);
        const QString path = writeFile(randomBytes(100), QStringLiteral("v.mp4"));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video/init"),
                     FakePc::Reply::json(answer, status));
        // The single request would succeed if it were made, so a wrong fallback cannot hide behind
        // a failed request.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video"), ok());
        const auto t = ticket(OrloUploadKind::Video, {});
        const OrloUploadResult r = QCoro::waitFor(OrloUploader::uploadVideoFile(
            http->io(), t, path, std::nullopt, QStringLiteral("secret caption"), {}, {}));
        QCOMPARE(r, (OrloUploadResult{false, 0, std::nullopt}));
        // The flag on the ticket sets this failure apart from an ordinary one with the same empty
        // result.
        QVERIFY(t->heldBack);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/video")).isEmpty());
        // Looks through the bodies as they travelled, the init included: the caption may leave
        // only in sealed form.
        for (const FakePc::Request &req : pc->requests()) {
            QVERIFY(!req.body.contains("secret caption"));
        }
    }

    // An upload cancelled before its init goes nowhere; one cancelled while the init is on its way
    // does not turn into the single request.
    void cancelledBeforeInitOrSingleRequest_data() {
        QTest::addColumn<bool>("video");
        QTest::newRow("file") << false;
        QTest::newRow("video") << true;
    }
    void cancelledBeforeInitOrSingleRequest() {
        QFETCH(bool, video);
        const OrloUploadKind kind = video ? OrloUploadKind::Video : OrloUploadKind::File;
        const QString kindPath = video ? QStringLiteral("/api/orlo/video") : QStringLiteral("/api/orlo/file");
        const QString path = writeFile(QByteArray("hello"), QStringLiteral("n.mp4"));
        // Starts the upload for the row's kind and returns its task, so both halves of the test
        // share the same arguments.
        auto upload = [&](const OrloUploadTicketPtr &t) {
            return video ? OrloUploader::uploadVideoFile(http->io(), t, path, std::nullopt, {}, {}, {})
                         : OrloUploader::uploadGeneralFile(http->io(), t, path, QStringLiteral("n.mp4"),
                                                           QStringLiteral("x/y"), 5, {}, {}, {});
        };
        // The single request is ready to succeed, so its absence at the end is due to the cancel.
        pc->setReply(QStringLiteral("POST"), kindPath, ok());

        // First half: the ticket is cancelled before the upload starts, and not even the init goes
        // out.
        auto t = ticket(kind, {});
        t->cancelled = true;
        QCOMPARE(QCoro::waitFor(upload(t)).ok, false);
        QVERIFY(pc->requests().isEmpty());

        // Second half: a 404 would normally lead to the single request. Holding it lets the cancel
        // arrive while the init is still open.
        FakePc::Reply held = FakePc::Reply::json({}, 404);
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), kindPath + QStringLiteral("/init"), held);
        t = ticket(kind, {});
        bool done = false;
        OrloUploadResult result;
        // Wrapping the upload in a coroutine gives the test a flag it can poll with a time limit.
        // A lambda's captures live in the lambda object and not in the coroutine, so run must stay
        // a named local that outlives the task.
        auto run = [&]() -> QCoro::Task<> {
            result = co_await upload(t);
            done = true;
        };
        auto task = run();
        QVERIFY(pc->waitForRequest(kindPath + QStringLiteral("/init")));
        t->cancelled = true;
        pc->releaseHeld();
        QTRY_VERIFY(done);
        QCOMPARE(result.ok, false);
        QVERIFY(pc->requestsTo(kindPath).isEmpty());
    }

    // The same refusal is treated differently by the two single requests: the file one passes the
    // server's error text on, the video one fails without a message. Only a limit answer gives the
    // video a text.
    void singleShotAnswers() {
        const QString path = writeFile(QByteArray("data"), QStringLiteral("d.bin"));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/file"),
                     FakePc::Reply::json({{"ok", false}, {"error", "disk full"}}));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video"),
                     FakePc::Reply::json({{"ok", false}, {"error", "disk full"}}));
        QCOMPARE(
            QCoro::waitFor(OrloUploader::uploadFileSingleShot(http->io(), path, "d.bin", "x/y", {}, {}, {})),
            (OrloUploadResult{false, 0, QStringLiteral("disk full")}));
        QCOMPARE(QCoro::waitFor(OrloUploader::uploadVideoLegacySingleShot(http->io(), path, "video/mp4", {},
                                                                          {}, {}, std::nullopt)),
                 (OrloUploadResult{false, 0, std::nullopt}));
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/video"),
                     FakePc::Reply::json({{"max_mb", 25}}, 413));
        QCOMPARE(
            QCoro::waitFor(OrloUploader::uploadVideoLegacySingleShot(http->io(), path, "video/mp4", {}, {},
                                                                     {}, QString())),
            (OrloUploadResult{false, 0,
                              OrloI18n::tf(QStringLiteral("video_limit_exceeded_fmt"), QStringLiteral("en"),
                                           QStringList{QStringLiteral("25 MB")})}));
        // An empty thumbnail text counts as none, so the member is missing from the frame header.
        // The search works on the raw body because no key is set and the header is plain JSON.
        QVERIFY(!pc->requestsTo(QStringLiteral("/api/orlo/video")).last().body.contains("thumb_b64"));
    }

    // For files limit_mb comes first and decides as soon as it is a number, even 0, which gives
    // the generic text instead of trying max_mb. As text it is skipped and max_mb is used. A
    // fraction such as 2.5 is not accepted as a size. Videos look at max_mb only.
    void limitTexts_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("size"); // "" for the generic text
        QTest::newRow("file limit_mb first")
            << false << QJsonObject{{"limit_mb", 10}, {"max_mb", 50}} << "10 MB";
        QTest::newRow("file limit_mb zero decides")
            << false << QJsonObject{{"limit_mb", 0}, {"max_mb", 50}} << "";
        QTest::newRow("file limit_mb text ignored")
            << false << QJsonObject{{"limit_mb", "10"}, {"max_mb", 50}} << "50 MB";
        QTest::newRow("file fraction is no size") << false << QJsonObject{{"max_mb", 2.5}} << "";
        QTest::newRow("video max_mb") << true << QJsonObject{{"max_mb", 100}} << "100 MB";
        QTest::newRow("video zero") << true << QJsonObject{{"max_mb", 0}} << "";
        QTest::newRow("video ignores limit_mb") << true << QJsonObject{{"limit_mb", 10}} << "";
    }
    void limitTexts() {
        QFETCH(bool, video);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, size);
        const QString prefix = video ? QStringLiteral("video") : QStringLiteral("file");
        // An empty size column selects the text without a number; otherwise the size is filled
        // into the format text of the same kind.
        const QString expected =
            size.isEmpty()
                ? OrloI18n::t(prefix + QStringLiteral("_limit_exceeded_generic"), QStringLiteral("en"))
                : OrloI18n::tf(prefix + QStringLiteral("_limit_exceeded_fmt"), QStringLiteral("en"),
                               QStringList{size});
        QCOMPARE(OrloUploader::formatLimitError(video ? OrloUploadKind::Video : OrloUploadKind::File, answer,
                                                QStringLiteral("en")),
                 expected);
        // Independent of the row: the error text must belong to the kind being uploaded, so a
        // video limit is no limit answer for a file.
        QVERIFY(OrloUploader::isLimitAnswer(OrloUploadKind::File, {{"error", "file_limit_exceeded"}}));
        QVERIFY(!OrloUploader::isLimitAnswer(OrloUploadKind::File, {{"error", "video_limit_exceeded"}}));
    }

    // Even with a key stored, the image goes out as its own bytes with an image content type, not
    // as a sealed body.
    void imageGoesUnsealed() {
        useKey(true);
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"),
                     ok({{QStringLiteral("id"), QStringLiteral("img9")}}));
        const std::optional<QString> id =
            QCoro::waitFor(OrloUploader::uploadImageBytes(http->io(), QByteArray("\x89PNG-ish")));
        QCOMPARE(id, std::optional<QString>(QStringLiteral("img9")));
        const FakePc::Request r = pc->requestsTo(QStringLiteral("/api/orlo/image"))[0];
        QCOMPARE(r.body, QByteArray("\x89PNG-ish"));
        QCOMPARE(r.header("Content-Type"), QByteArray("image/png"));
        // An "ok" with an empty id gives no result, since the caller would have nothing to refer
        // to the image by.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), ok({{"id", ""}}));
        QCOMPARE(QCoro::waitFor(OrloUploader::uploadImageBytes(http->io(), QByteArray("x"))), std::nullopt);
    }
};

// Creates a QCoreApplication, which supplies the event loop that the coroutines and QTRY macros
// need, but no GUI. The moc include below has to follow the class, because a Q_OBJECT class
// defined in a .cpp file gets its meta-object code that way.
QTEST_GUILESS_MAIN(tst_OrloUploader)
#include "tst_OrloUploader.moc"
