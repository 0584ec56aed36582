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
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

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
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    }
    void init() {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        env = std::make_unique<OrloStoreTestEnv>();
    }
    void cleanup() {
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
        held.hold = true;
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"), held);
        s.fetchImageIfNeeded(QStringLiteral(" abc "));
        s.fetchImageIfNeeded(QStringLiteral("abc"));
        s.fetchImageIfNeeded(QStringLiteral("local_1234"));
        s.fetchImageIfNeeded(QStringLiteral("   "));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/image")));
        QTest::qWait(50);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/image")).size(), 1);
        const FakePc::Request r = pc->requestsTo(QStringLiteral("/api/orlo/image"))[0];
        QCOMPARE(r.query.queryItemValue(QStringLiteral("id")), QStringLiteral("abc"));
        QCOMPARE(r.header("Accept"), QByteArray("*/*"));
        pc->releaseHeld();
        QTRY_VERIFY(s.imageCache().contains(QStringLiteral("abc")));
        QVERIFY(!s.fetchingImageIds.contains(QStringLiteral("abc")));
        QCOMPARE(s.imageCache().value(QStringLiteral("abc")).size(), QSize(7, 5));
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
        QTRY_VERIFY(!s.fetchingImageIds.contains(QStringLiteral("bad")));
        QVERIFY(!s.imageCache().contains(QStringLiteral("bad")));
        s.fetchImageIfNeeded(QStringLiteral("bad"));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/image"), 2));
    }

    void idsAreOneQueryValue() {
        OrloAppStore &s = makePaired();
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"),
                     FakePc::Reply::raw(pngBytes(2, 2), "image/png"));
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
        const QImage got = provider.requestImage(QStringLiteral("a%2Fb%20c?rev=2"), &size, QSize());
        QCOMPARE(got.size(), QSize(12, 8));
        QCOMPARE(size, QSize(12, 8));
        QCOMPARE(provider.requestImage(QStringLiteral("a%2Fb%20c"), nullptr, QSize(6, 6)).size(),
                 QSize(6, 4));
        QVERIFY(provider.requestImage(QStringLiteral("missing"), nullptr, QSize()).isNull());
        s.addPendingImage(img);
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
        QVERIFY(url && *url);
        const QString path = (*url)->toLocalFile();
        created << path;
        QCOMPARE(QFileInfo(path).fileName(), OrloAttachmentStaging::downloadedFileName(
                                                 QStringLiteral("f1"), QStringLiteral("notes.txt")));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("ovalin_file_f1_")));
        QVERIFY(QFileInfo(path).fileName().endsWith(QStringLiteral("_notes.txt")));
        QCOMPARE(QFileInfo(path).absolutePath(), OrloPrivateTempDir::path());
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("file body"));
        QCOMPARE(s.downloadedFileUrls().value(QStringLiteral("f1")), **url);
        QVERIFY(s.downloadingFileIds().isEmpty());
        const auto again = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f1", "notes.txt", 9, ""}));
        QCOMPARE(*again, *url);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file")).size(), 1);
    }

    // Ids that read alike once made a file name keep their own files and contents.
    void idsThatCleanAlikeKeepTheirOwnFiles() {
        OrloAppStore &s = makePaired();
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
        const auto url =
            awaitTask(s.downloadFileAttachment(OrloFileAttachment{"../id&x=1", "../../.bashrc\n", 1, ""}));
        QVERIFY(url && *url);
        const QString path = (*url)->toLocalFile();
        created << path;
        QCOMPARE(QFileInfo(path).absolutePath(), OrloPrivateTempDir::path());
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("ovalin_file_")));
        QVERIFY(!QFileInfo(path).fileName().contains(u'/'));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file"))[0].query.queryItemValue(
                     QStringLiteral("id"), QUrl::FullyDecoded),
                 QStringLiteral("../id&x=1"));
    }

    void downloadFailures() {
        OrloAppStore &s = makePaired();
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
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/file")).size(), 1);

        FakePc::Reply held = FakePc::Reply::raw("abc", "text/plain");
        held.hold = true;
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"), held);
        s.setToastMessage(std::nullopt);
        auto first = s.downloadFileAttachment(OrloFileAttachment{"f3", "b.txt", 0, ""});
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file"), 2));
        QVERIFY(s.downloadingFileIds().contains(QStringLiteral("f3")));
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
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's own");
        }
        const QString name = OrloPrivateTempDir::filePath(
            OrloAttachmentStaging::downloadedFileName(QStringLiteral("f9"), QStringLiteral("notes.txt")));
        QVERIFY(!name.isEmpty());
        QFile::remove(name);
        QVERIFY(QFile::link(victim, name));

        const auto url = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f9", "notes.txt", 9, ""}));
        QVERIFY(url && *url);
        created << name;
        QCOMPARE((*url)->toLocalFile(), name);
        QFile v(victim);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("the user's own"));
        QVERIFY(!QFileInfo(name).isSymLink());
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("file body"));
        struct stat st {};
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
        QVERIFY(QDir(folder).removeRecursively());
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), folder));
        const auto none = awaitTask(s.downloadFileAttachment(OrloFileAttachment{"f8", "a.txt", 1, ""}));
        QFile::remove(folder);
        QVERIFY(none && !*none);
        QCOMPARE(s.toastText(),
                 OrloI18n::t(QStringLiteral("file_download_failed_toast"), QStringLiteral("en")));
        QVERIFY(s.downloadingFileIds().isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }
};

QTEST_MAIN(tst_OrloAppStoreMedia)
#include "tst_OrloAppStoreMedia.moc"
