/*
 * Checks how an app store gets pictures and files from a fake PC: which ids lead to a request, how
 * results are kept, and what is refused. Pictures pass through fetchImageIfNeeded() into a bounded
 * memory cache, which OrloImageProvider reads; files pass through downloadFileAttachment() into
 * the private temporary folder. The store tracks the ids in progress for both, and tests wait on
 * those sets to know a fetch has ended. One cache folder serves the whole class, so tests note the
 * files they download in created, and cleanup() deletes them.
 */
#include "../OrloStoreTestEnv.h"
#include "FakePc.h"

#include "platform/OrloPrivateTempDir.h"
#include "records/OrloI18n.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloImageProvider.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The CRC-32 that PNG chunks carry, computed bit by bit. The expression 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is mixed in only for a set
// bit, without a branch. The uchar cast matters where char is signed: 0x89 would otherwise widen
// to 0xFFFFFF89 and disturb the upper bits. Empty input gives 0.
quint32 crc32Of(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A real one-pixel PNG whose header then claims another size: a few dozen bytes that say "w x h".
QByteArray pngClaiming(quint32 w, quint32 h) {
    // Starting from a picture that Qt wrote itself keeps every other chunk valid, so the claimed
    // size is the only thing out of place.
    QImage img(1, 1, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; the CRC covers type and data.
    auto put32 = [&bytes](qsizetype at, quint32 v) {
        // PNG numbers are big-endian, so the highest byte goes first: 40000 is written as 00 00 9C
        // 40.
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
        }
    };
    put32(16, w);
    put32(20, h);
    // This comes last because it is computed over the changed bytes. It covers 17 bytes from
    // offset 12, the 4 of the type and the 13 of data, and so belongs at 12 + 17 = 29. With the
    // old value left in place, a reader could reject the chunk before looking at its size.
    put32(29, crc32Of(bytes.mid(12, 17)));
    return bytes;
}

QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The fake PC and the environment are made anew for each test, while the cache folder lives as
// long as the test object and is deleted with it.
class tst_OrloAppStoreMedia : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePc> pc;
    std::unique_ptr<OrloStoreTestEnv> env;
    QStringList created;
    QTemporaryDir cacheHome;

    OrloAppStore &makePaired() {
        env->pair(pc->baseUrl());
        return env->make();
    }

private slots:
    void initTestCase() {
        // Our own temporary folder lives in a cache folder of this test alone.
        QVERIFY(cacheHome.isValid());
        // Runs once, before the first init(), so the variable is in place before a store is made
        // or the private folder is asked for.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    }
    void init() {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        env = std::make_unique<OrloStoreTestEnv>();
    }
    void cleanup() {
        // The store's environment is torn down before the PC, and the files are removed once
        // nothing is running that could write them. Clearing the list keeps one test's paths out
        // of the next.
        env.reset();
        pc.reset();
        for (const QString &path : std::as_const(created)) {
            QFile::remove(path);
        }
        created.clear();
    }

    void imageFetchOnceAndCachedTrimmed() {
        OrloAppStore &s = makePaired();
        FakePc::Reply held = FakePc::Reply::raw(pngBytes(7, 5), "image/png");
        // Held, so that the calls below arrive while the first fetch is still open. That tests the
        // in-progress mark rather than the cache.
        held.hold = true;
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"), held);
        s.fetchImageIfNeeded(QStringLiteral(" abc "));
        s.fetchImageIfNeeded(QStringLiteral("abc"));
        // Neither a "local_" id nor a blank one may reach the PC, so of these four calls just one
        // leads to a request.
        s.fetchImageIfNeeded(QStringLiteral("local_1234"));
        s.fetchImageIfNeeded(QStringLiteral("   "));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/image")));
        // Gives a wrong second request time to arrive before the count is taken.
        QTest::qWait(50);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/image")).size(), 1);
        const FakePc::Request r = pc->requestsTo(QStringLiteral("/api/orlo/image"))[0];
        QCOMPARE(r.query.queryItemValue(QStringLiteral("id")), QStringLiteral("abc"));
        QCOMPARE(r.header("Accept"), QByteArray("*/*"));
        pc->releaseHeld();
        QTRY_VERIFY(s.imageCache().contains(QStringLiteral("abc")));
        QVERIFY(!s.fetchingImageIds.contains(QStringLiteral("abc")));
        QCOMPARE(s.imageCache().value(QStringLiteral("abc")).size(), QSize(7, 5));
        // The picture is cached by now and no longer marked as in progress, so the cache alone has
        // to stop this request.
        s.fetchImageIfNeeded(QStringLiteral("abc"));
        QTest::qWait(30);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/image")).size(), 1);
    }

    void undecodableImageIsTriedAgain() {
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"),
                     FakePc::Reply::raw("not an image", "image/png"));
        s.fetchImageIfNeeded(QStringLiteral("bad"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/image")));
        // The mark must go even though decoding failed. If it stayed, the second fetch below would
        // count as still running and send nothing.
        QTRY_VERIFY(!s.fetchingImageIds.contains(QStringLiteral("bad")));
        QVERIFY(!s.imageCache().contains(QStringLiteral("bad")));
        s.fetchImageIfNeeded(QStringLiteral("bad"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/image"), 2));
    }

    void idsAreOneQueryValue() {
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"),
                     FakePc::Reply::raw(pngBytes(2, 2), "image/png"));
        // Put into the address unescaped, this id would split at "&" into two query items, and its
        // "+" could be read as a space. The checks below want one item that decodes to the whole
        // id, and the cache uses the id unchanged.
        const QString evil = QStringLiteral("x&id=other/../+1");
        s.fetchImageIfNeeded(evil);
        QTRY_VERIFY(s.imageCache().contains(evil));
        const FakePc::Request r = pc->requestsTo(QStringLiteral("/api/orlo/image"))[0];
        QCOMPARE(r.path, QStringLiteral("/api/orlo/image"));
        QCOMPARE(r.query.queryItems().size(), 1);
        QCOMPARE(r.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), evil);
    }

    void providerServesCachedAndStagedImages() {
        OrloAppStore &s = makePaired();
        OrloImageProvider provider(&s);
        QImage img(12, 8, QImage::Format_RGB32);
        img.fill(Qt::cyan);
        s.insertCachedImage(QStringLiteral("a/b c"), img);
        QSize size;
        // Views pass the id percent-encoded, so "a%2Fb%20c" has to be decoded to "a/b c" before
        // the lookup, and the "?rev=2" part must be left out of it. The size reported back is that
        // of the cached picture.
        const QImage got = provider.requestImage(QStringLiteral("a%2Fb%20c?rev=2"), &size, QSize());
        QCOMPARE(got.size(), QSize(12, 8));
        QCOMPARE(size, QSize(12, 8));
        // Asked for a box: just large enough to cover it (views crop pictures to fill their tile).
        QCOMPARE(provider.requestImage(QStringLiteral("a%2Fb%20c"), nullptr, QSize(6, 6)).size(),
                 QSize(9, 6));
        // Never enlarged.
        QCOMPARE(provider.requestImage(QStringLiteral("a%2Fb%20c"), nullptr, QSize(24, 24)).size(),
                 QSize(12, 8));
        QVERIFY(provider.requestImage(QStringLiteral("missing"), nullptr, QSize()).isNull());
        s.addPendingImage(img);
        // Pictures waiting to be sent are found under "staged/" and the attachment's id in upper
        // case without braces, not through the image cache's ids.
        const QString staged =
            QStringLiteral("staged/") + s.pendingAttachments()[0].id.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(provider.requestImage(staged, nullptr, QSize()).size(), QSize(12, 8));
    }

    void downloadWritesAPrivateCopyOnce() {
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"),
                     FakePc::Reply::raw("file body", "application/octet-stream"));
        const auto url =
            awaitTask(s.downloadFileAttachment(OrloFileAttachment{" f1 ", "notes.txt", 9, "text/plain"}));
        // Two layers are checked: the outer optional also has a value after a failed download, as
        // downloadFailures() shows, so only the inner one says whether there is a file.
        QVERIFY(url && *url);
        const QString path = (*url)->toLocalFile();
        created << path;
        // The id was given as " f1 " but names the file as "f1", so it is trimmed before the name
        // is made. The same trimmed id is the key in downloadedFileUrls() below.
        QCOMPARE(QFileInfo(path).fileName(), OrloAttachmentStaging::downloadedFileName(
                                                 QStringLiteral("f1"), QStringLiteral("notes.txt")));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("ovalin_file_f1_")));
        QVERIFY(QFileInfo(path).fileName().endsWith(QStringLiteral("_notes.txt")));
        QCOMPARE(QFileInfo(path).absolutePath(), OrloPrivateTempDir::path());
        // Masks out the owner's bits and wants the rest empty: neither the group nor others may
        // read or write the copy.
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("file body"));
        QCOMPARE(s.downloadedFileUrls().value(QStringLiteral("f1")), **url);
        QVERIFY(s.downloadingFileIds().isEmpty());
        // The id now comes without spaces and with another type, yet it leads to the same file and
        // to no second request.
        const auto again = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f1", "notes.txt", 9, ""}));
        QCOMPARE(*again, *url);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file")).size(), 1);
    }

    // Ids that read alike once made a file name keep their own files and contents.
    void idsThatCleanAlikeKeepTheirOwnFiles() {
        OrloAppStore &s = makePaired();
        // The body repeats the id that was asked for, so each file's content tells which download
        // wrote it.
        pc->setHandler(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"), [](const FakePc::Request &r) {
            return FakePc::Reply::raw(
                "content of " + r.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).toUtf8(),
                "application/octet-stream");
        });
        const auto slash = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"a/b", "", 1, ""}));
        const auto under = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"a_b", "", 1, ""}));
        QVERIFY(slash && *slash && under && *under);
        created << (*slash)->toLocalFile() << (*under)->toLocalFile();
        QVERIFY(**slash != **under);
        // Both files are read only after both downloads have ended; had the second one overwritten
        // the first, the first content would be wrong here.
        for (const auto &[url, body] : {std::pair{**slash, QByteArray("content of a/b")},
                                        std::pair{**under, QByteArray("content of a_b")}}) {
            QFile f(url.toLocalFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), body);
        }
    }

    void downloadedNamesStayInsideTheTempFolder() {
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"),
                     FakePc::Reply::raw("x", "text/plain"));
        // Both the id and the name try to climb out of the folder, and the name ends in a line
        // break as well. Only the file's name is cleaned: the request checked at the end still
        // carries the id exactly as given.
        const auto url =
            awaitTask(s.downloadFileAttachment(OrloFileAttachment{"../id&x=1", "../../.bashrc\n", 1, ""}));
        QVERIFY(url && *url);
        const QString path = (*url)->toLocalFile();
        created << path;
        // An equal parent folder means that the file lies directly in the private folder, not
        // above it or in a folder below.
        QCOMPARE(QFileInfo(path).absolutePath(), OrloPrivateTempDir::path());
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("ovalin_file_")));
        QVERIFY(!QFileInfo(path).fileName().contains(u'/'));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file"))[0].query.queryItemValue(
                     QStringLiteral("id"), QUrl::FullyDecoded),
                 QStringLiteral("../id&x=1"));
    }

    void downloadFailures() {
        OrloAppStore &s = makePaired();
        // An empty body counts as a failed download, even though the PC answered with success.
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"),
                     FakePc::Reply::raw("", "text/plain"));
        const auto none = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f2", "a.txt", 0, ""}));
        QVERIFY(none && !*none);
        QCOMPARE(s.toastText(),
                 OrloI18n::t(QStringLiteral("file_download_failed_toast"), QStringLiteral("en")));
        QVERIFY(s.downloadingFileIds().isEmpty());
        const auto local =
            awaitTask(s.downloadFileAttachment(OrloFileAttachment{"local_file_X", "a.txt", 0, ""}));
        QVERIFY(local && !*local);
        // Still 1 from the "f2" download, so the "local_" id failed without a request.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file")).size(), 1);

        FakePc::Reply held = FakePc::Reply::raw("abc", "text/plain");
        held.hold = true;
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"), held);
        // Clears the toast left by the failures above, so that the check further down can only see
        // a new one.
        s.setToastMessage(std::nullopt);
        // The download starts with the call and is not awaited yet; it stays open because its
        // answer is held.
        auto first = s.downloadFileAttachment(OrloFileAttachment{"f3", "b.txt", 0, ""});
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file"), 2));
        QVERIFY(s.downloadingFileIds().contains(QStringLiteral("f3")));
        // This finishes while the first download is still held, so it does not wait for that one.
        // It returns no file and shows no toast, because the user's download is still on its way.
        const auto second = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f3", "b.txt", 0, ""}));
        QVERIFY(second && !*second);
        QVERIFY(!s.toastMessage());
        pc->releaseHeld();
        const auto firstUrl = awaitTask(std::move(first));
        QVERIFY(firstUrl && *firstUrl);
        created << (*firstUrl)->toLocalFile();
    }

    void downloadNeverWritesThroughAPlantedLink() {
        // Whatever stands at the file's name (here a link to one of the user's own files) is replaced;
        // the user's file is not touched, and the download is a private file of its own.
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"),
                     FakePc::Reply::raw("file body", "application/octet-stream"));
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral(".profile"));
        {
            // The inner block closes the file and so writes its content out before the download
            // starts.
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's own");
        }
        // Built with the same helpers as in the checks above, so the link stands exactly where the
        // store will want to write.
        const QString name = OrloPrivateTempDir::filePath(
            OrloAttachmentStaging::downloadedFileName(QStringLiteral("f9"), QStringLiteral("notes.txt")));
        QVERIFY(!name.isEmpty());
        // QFile::link() does not replace an existing file, so anything at that name has to go
        // first.
        QFile::remove(name);
        QVERIFY(QFile::link(victim, name));

        const auto url = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f9", "notes.txt", 9, ""}));
        QVERIFY(url && *url);
        created << name;
        QCOMPARE((*url)->toLocalFile(), name);
        // Writing through the link would have put "file body" here in place of the user's text.
        QFile v(victim);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("the user's own"));
        QVERIFY(!QFileInfo(name).isSymLink());
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("file body"));
        struct stat st {};
        // lstat() looks at the entry itself, whereas stat() would follow a link and report on its
        // target. The lower nine bits must be 0600: read and write for the owner, nothing for
        // anyone else.
        QCOMPARE(::lstat(QFile::encodeName(name).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    void downloadRefusedWhenTheFolderIsNotOurs() {
        // Our temporary folder replaced by a link: nothing is written anywhere, and the download fails
        // as any failed download does.
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"),
                     FakePc::Reply::raw("file body", "application/octet-stream"));
        const QString folder = OrloPrivateTempDir::path();
        QVERIFY(!folder.isEmpty());
        // The real folder has to be gone before the link can take its name.
        QVERIFY(QDir(folder).removeRecursively());
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), folder));
        const auto none = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f8", "a.txt", 1, ""}));
        // Removes the link, not the folder it points to. This comes before the checks because a
        // failing QVERIFY leaves the function at once, and the link would then stay in the cache
        // folder that later tests share.
        QFile::remove(folder);
        QVERIFY(none && !*none);
        QCOMPARE(s.toastText(),
                 OrloI18n::t(QStringLiteral("file_download_failed_toast"), QStringLiteral("en")));
        QVERIFY(s.downloadingFileIds().isEmpty());
        // A download that followed the link would have left its file here.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void downloadsBeyondTheirLimit_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<int>("extra"); // bytes beyond the limit
        QTest::newRow("file at the limit") << true << 0;
        QTest::newRow("file one byte over") << true << 1;
        QTest::newRow("picture at the limit") << false << 0;
        QTest::newRow("picture one byte over") << false << 1;
    }

    void downloadsBeyondTheirLimit() {
        QFETCH(bool, file);
        QFETCH(int, extra);
        OrloAppStore &s = makePaired();
        OrloDownloadLimits limits;
        const QByteArray picture = pngBytes(3, 2);
        limits.fileBytes = 1000;
        // The limit is the encoded size of this very picture, so it just fits, and one more byte
        // goes over.
        limits.imageBytes = picture.size();
        s.setDownloadLimits(limits);
        if (file) {
            pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"),
                         FakePc::Reply::raw(QByteArray(1000 + extra, 'x'), "application/octet-stream"));
            // The attachment states a size of 1 while the body has 1000 bytes or more. As the
            // 1000-byte case succeeds, it is the bytes received that count, not the stated size.
            const auto url = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"big", "big.bin", 1, ""}));
            QVERIFY(url);
            QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file")).size(), 1);
            QVERIFY(s.downloadingFileIds().isEmpty());
            if (extra == 0) {
                QVERIFY(*url);
                created << (**url).toLocalFile();
                QCOMPARE(QFileInfo((**url).toLocalFile()).size(), 1000);
            } else {
                QVERIFY(!*url);
                QCOMPARE(s.toastText(),
                         OrloI18n::t(QStringLiteral("file_download_failed_toast"), QStringLiteral("en")));
                // A refused download must not leave part of a file behind under its final name.
                QVERIFY(
                    !QFileInfo::exists(OrloPrivateTempDir::filePath(OrloAttachmentStaging::downloadedFileName(
                        QStringLiteral("big"), QStringLiteral("big.bin")))));
            }
        } else {
            // The extra byte follows the end of the PNG data and leaves the picture itself whole,
            // so a refusal comes from the size and not from a damaged picture.
            pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"),
                         FakePc::Reply::raw(picture + QByteArray(extra, '\0'), "image/png"));
            s.fetchImageIfNeeded(QStringLiteral("pic"));
            QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/image")));
            // The mark is cleared in both cases, so the wait shows only that the fetch has ended;
            // whether the picture was kept is decided by the next check.
            QTRY_VERIFY(!s.fetchingImageIds.contains(QStringLiteral("pic")));
            QCOMPARE(s.imageCache().contains(QStringLiteral("pic")), extra == 0);
        }
    }

    void pictureClaimingAHugeSizeRefused() {
        // A few dozen bytes whose header claims 40000 x 40000 (6.4 GB of pixels) decode to nothing.
        OrloAppStore &s = makePaired();
        const QByteArray claim = pngClaiming(40000, 40000);
        QVERIFY(claim.size() < 200);
        QBuffer claimed;
        claimed.setData(claim);
        // Makes sure that the altered header is really read as 40000 x 40000. Otherwise the
        // refusal below could come from a broken file and would prove nothing about size.
        QCOMPARE(QImageReader(&claimed).size(), QSize(40000, 40000));
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"),
                     FakePc::Reply::raw(claim, "image/png"));
        s.fetchImageIfNeeded(QStringLiteral("huge"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/image")));
        QTRY_VERIFY(!s.fetchingImageIds.contains(QStringLiteral("huge")));
        QVERIFY(!s.imageCache().contains(QStringLiteral("huge")));
        // In Qt a limit of 0 means no limit at all, so the reader's own guard against huge
        // pictures has to be left switched on.
        QVERIFY(QImageReader::allocationLimit() > 0);
    }

    void imageCacheKeepsTheRecentlyUsed() {
        OrloAppStore &s = makePaired();
        OrloDownloadLimits limits;
        // The staged "local_1" counts towards these three places, so it leaves room for two
        // fetched pictures.
        limits.cachedImages = 3;
        s.setDownloadLimits(limits);
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"),
                     FakePc::Reply::raw(pngBytes(4, 4), "image/png"));
        QImage staged(2, 2, QImage::Format_RGB32);
        staged.fill(Qt::green);
        s.insertCachedImage(QStringLiteral("local_1"), staged);
        // Waits for each picture before the next is asked for, so the order of use is known
        // exactly.
        const auto fetch = [&](const QString &id) {
            s.fetchImageIfNeeded(id);
            QTRY_VERIFY(s.imageCache().contains(id));
        };
        fetch(QStringLiteral("a"));
        fetch(QStringLiteral("b"));
        QCOMPARE(s.imageCache().size(), 3);
        // No new request is needed for a cached picture, but asking moves "a" ahead of "b". So "c"
        // pushes out "b", and then "d" pushes out "a", now the oldest fetched one. "local_1" is
        // older than them all and still stays.
        s.fetchImageIfNeeded(QStringLiteral("a")); // shown again: now the most recently used
        fetch(QStringLiteral("c"));
        QCOMPARE(s.imageCacheIds(), (QStringList{"a", "c", "local_1"}));
        fetch(QStringLiteral("d"));
        QCOMPARE(s.imageCacheIds(), (QStringList{"c", "d", "local_1"}));
        // By bytes too: room for one 4 x 4 picture beside the staged one.
        limits.cachedImages = 100;
        // The staged picture takes 2 x 2 x 4 = 16 bytes and a fetched one 4 x 4 x 4 = 64, so the
        // limit is 80. With "e" in the cache it is full, and "c" and "d" have to go. The count
        // limit was raised to 100 so that it cannot be the cause.
        limits.cachedImageBytes = staged.sizeInBytes() + 4 * 4 * 4;
        s.setDownloadLimits(limits);
        fetch(QStringLiteral("e"));
        QCOMPARE(s.imageCacheIds(), (QStringList{"e", "local_1"}));
        // A picture that went is fetched again when asked for.
        const qsizetype before = pc->requestsTo(QStringLiteral("/api/orlo/image")).size();
        // Exactly one more request shows that "c" was truly gone from the cache and that its id is
        // not blocked from being fetched anew.
        fetch(QStringLiteral("c"));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/image")).size(), before + 1);
    }
};

// Qt Test runs initTestCase() once at the start, then init() and cleanup() around each test and,
// for tests with a data table, around each of its rows.
QTEST_MAIN(tst_OrloAppStoreMedia)
#include "tst_OrloAppStoreMedia.moc"
