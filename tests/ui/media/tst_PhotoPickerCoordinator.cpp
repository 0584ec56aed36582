/*
 * Runs a PhotoPickerCoordinator over real files and checks what it delivers: images in picking
 * order, limited in size and number, and at most one video, as a private copy. The tests mostly
 * build their input with png() or write(), hand it to pick() and inspect the Result that is filled
 * from the coordinator's signals. initTestCase() points the cache folder at a scratch folder
 * before the first pick, so that video copies land there. cleanup() removes them after each test,
 * because several tests count the files left behind.
 */
#include "platform/OrloPrivateTempDir.h"
#include "ui/media/OrloBitmapHelper.h"
#include "ui/media/PhotoPickerCoordinator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A JPEG whose EXIF says "turn a quarter clockwise", as a phone stores a portrait photo.
QByteArray portraitJpeg(int w, int h) {
    // Width and height are those of the stored pixels, before the turn: 4032 by 3024 is shown as
    // 3024 by 4032.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    // The lengths are given explicitly because these literals contain zero bytes, at which a plain
    // conversion from a C string would stop.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    tiff += QByteArray("\0\x06\0\0", 4);
    tiff += QByteArray(4, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker. The payload is 6 + 26 =
    // 32 bytes, so 34 is written, high byte first.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char((length >> 8) & 0xFF);
    app1 += char(length & 0xFF);
    // The segment goes directly behind the two bytes of the JPEG start marker, ahead of everything
    // the encoder wrote.
    return jpeg.left(2) + app1 + payload + jpeg.mid(2);
}

// Anchored at both ends, so nothing may surround the name. The one capture group is the extension,
// which videoCopies() compares.
const QRegularExpression kVideoName(QStringLiteral(
    "^ovalin_video_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.([A-Za-z0-9]+)$"));

} // namespace

class tst_PhotoPickerCoordinator : public QObject {
    Q_OBJECT

    QTemporaryDir files;
    QTemporaryDir temp;
    // Holds the previous value of XDG_CACHE_HOME, to be put back after the last test.
    QByteArray oldTmp;

    QUrl png(const QString &name, int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30, 255));
        const QString path = files.filePath(name);
        image.save(path, "PNG");
        return QUrl::fromLocalFile(path);
    }
    QUrl write(const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    // Bytes that the MIME database takes for an MP4 by their content alone.
    static QByteArray mp4Bytes(char tag) {
        // The literal is split because the f of the next part is a hex digit and would otherwise
        // be read into the \x18 escape. The length of 24 keeps the zero bytes, and 4096 tag bytes
        // follow, so the contents of two movies can differ.
        return QByteArray("\0\0\0\x18"
                          "ftypmp42\0\0\0\0mp42isom",
                          24) +
               QByteArray(4096, tag);
    }
    // The program's own temporary folder, inside this test's cache folder.
    QString privateTemp() const { return OrloPrivateTempDir::path(); }
    QStringList tempVideos() const {
        return QDir(privateTemp()).entryList({QStringLiteral("ovalin_video_*")}, QDir::Files);
    }

    // One pick, waited for; the spies hold what was delivered.
    struct Result {
        // What didFinishPicking() returned. When it is false, pick() does not wait and the other
        // members stay empty.
        bool started = false;
        QList<QImage> images;
        QList<QUrl> videos;
        int imageCalls = 0;
        // Image and video deliveries in the order they came, which the two separate lists could
        // not show.
        QStringList order;
    };
    Result pick(const QString &mode, const QList<QUrl> &urls) {
        PhotoPickerCoordinator c;
        c.setModeName(mode);
        Result r;
        QObject::connect(&c, &PhotoPickerCoordinator::pickImages, [&r](const QVariantList &images) {
            ++r.imageCalls;
            r.order << QStringLiteral("images");
            for (const QVariant &v : images)
                r.images.append(v.value<QImage>());
        });
        QObject::connect(&c, &PhotoPickerCoordinator::pickVideo, [&r](const QUrl &url) {
            r.order << QStringLiteral("video");
            r.videos.append(url);
        });
        // Connected before the pick starts, so that an early finish is not missed.
        QSignalSpy finished(&c, &PhotoPickerCoordinator::pickFinished);
        r.started = c.didFinishPicking(urls);
        // A pick that did not start is not waited for; doing so could cost the full 10 seconds.
        if (r.started) {
            finished.wait(10000);
        }
        return r;
    }

private slots:
    void initTestCase() {
        oldTmp = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", temp.path().toUtf8());
    }
    void cleanupTestCase() { qputenv("XDG_CACHE_HOME", oldTmp); }
    // Qt Test runs this after every test; oneVideoOnly() also calls it between its two halves.
    void cleanup() {
        for (const QString &f : tempVideos())
            QFile::remove(QDir(privateTemp()).filePath(f));
    }

    void cancelDeliversNothing() {
        const Result r = pick(QStringLiteral("images"), {});
        QVERIFY(!r.started);
        QCOMPARE(r.imageCalls, 0);
        QVERIFY(r.videos.isEmpty());
    }

    void imagesInPickingOrderUprightAndBounded() {
        QList<QUrl> urls;
        // Every picture has a size of its own, so the size checks below prove the order as well.
        urls << png("a.png", 100, 10) << png("b.png", 200, 20)
             << write("portrait.jpg", portraitJpeg(4032, 3024)) << png("c.png", 300, 30)
             << png("huge.png", 5000, 100) << png("d.png", 400, 40) << png("seventh.png", 700, 70);
        const Result r = pick(QStringLiteral("images"), urls);
        QVERIFY(r.started);
        QCOMPARE(r.imageCalls, 1);
        QCOMPARE(r.images.size(), 6); // the seventh is beyond the limit
        QCOMPARE(r.images.at(0).size(), QSize(100, 10));
        QCOMPARE(r.images.at(1).size(), QSize(200, 20));
        // Turned upright it is 3024 by 4032, and the longer side is limited to 2048: 3024 * 2048 /
        // 4032 = 1536.
        QCOMPARE(r.images.at(2).size(), QSize(1536, 2048));
        QCOMPARE(r.images.at(3).size(), QSize(300, 30));
        // 100 * 2048 / 5000 = 40.96, rounded to 41. The smaller pictures are not enlarged.
        QCOMPARE(r.images.at(4).size(), QSize(2048, 41));
        QCOMPARE(r.images.at(5).size(), QSize(400, 40));
        for (const QImage &image : r.images) {
            QCOMPARE(image.devicePixelRatio(), 1.0);
            // The turn is already in the pixels, so no transformation may remain that a later step
            // could apply a second time.
            QCOMPARE(OrloBitmapHelper::transformationOf(image), QImageIOHandler::TransformationNone);
        }
    }

    void aBrokenPhotoLeavesNoGap() {
        const Result r =
            pick(QStringLiteral("images"),
                 {png("one.png", 11, 11), write("broken.jpg", "not a jpeg"), png("three.png", 33, 33)});
        QCOMPARE(r.images.size(), 2);
        QCOMPARE(r.images.at(0).size(), QSize(11, 11));
        QCOMPARE(r.images.at(1).size(), QSize(33, 33));
    }

    void nothingUsableDeliversNothing() {
        const Result r =
            pick(QStringLiteral("images"), {write("broken.png", "x"), QUrl::fromLocalFile("/nope.png")});
        // A file that exists but cannot be read still starts the pick and then yields nothing.
        // With only a missing file, the pick does not start at all.
        QVERIFY(r.started);
        QCOMPARE(r.imageCalls, 0);
        QVERIFY(
            !pick(QStringLiteral("images"), {QUrl::fromLocalFile(QStringLiteral("/nope/x.png"))}).started);
    }

    // An extension is kept, in its own case, when it is short and made of letters and digits.
    // Otherwise the copy is named mov, as for none at all, the nine letters of abcdefghi or the
    // hyphen in m-p4.
    void videoCopies_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4") << "clip.mp4"
                             << "mp4";
        QTest::newRow("upper case") << "CLIP.MOV"
                                    << "MOV";
        QTest::newRow("no extension") << "clip"
                                      << "mov";
        QTest::newRow("extension too long") << "clip.abcdefghi"
                                            << "mov";
        QTest::newRow("odd characters") << "clip.m-p4"
                                        << "mov";
    }
    void videoCopies() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        // The content alone marks these files as a movie, so the rows without a usable extension
        // are still treated as videos.
        const QByteArray bytes = mp4Bytes('v');
        const Result r = pick(QStringLiteral("video"), {write(name, bytes)});
        QCOMPARE(r.imageCalls, 0);
        QCOMPARE(r.videos.size(), 1);
        const QFileInfo info(r.videos.first().toLocalFile());
        QCOMPARE(info.absolutePath(), QFileInfo(privateTemp()).absoluteFilePath());
        const QRegularExpressionMatch m = kVideoName.match(info.fileName());
        QVERIFY2(m.hasMatch(), qPrintable(info.fileName()));
        QCOMPARE(m.captured(1), extension);
        // Masks out reading and writing by the owner, which Qt reports under both User and Owner.
        // Nothing may remain, so group and others have no access.
        QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner),
                 QFileDevice::Permissions());
        QFile copy(info.filePath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
        // Characters with a meaning to a shell must not get from the picked name into the copy's
        // name.
        QCOMPARE(PhotoPickerCoordinator::videoCopyName(QStringLiteral("/x/a.mp4;rm -rf")).right(4),
                 QStringLiteral(".mov"));
    }

    void oneVideoOnly() {
        // Mode video takes one item; a second one is beyond the limit.
        Result r = pick(QStringLiteral("video"),
                        {write("first.mp4", mp4Bytes('1')), write("second.mp4", mp4Bytes('2'))});
        QCOMPARE(r.videos.size(), 1);
        QCOMPARE(tempVideos().size(), 1);
        // The second half counts the copies again and has to start from none.
        cleanup();
        // Both kinds: the photo first, then the one video whose copy finished first; the other copy is gone.
        r = pick(QStringLiteral("imagesAndVideos"),
                 {write("m1.mp4", mp4Bytes('a')), png("photo.png", 50, 40), write("m2.mp4", mp4Bytes('b'))});
        // The first movie was picked before the photo, yet the images are delivered first.
        QCOMPARE(r.order, (QStringList{QStringLiteral("images"), QStringLiteral("video")}));
        QCOMPARE(r.images.size(), 1);
        QCOMPARE(r.images.first().size(), QSize(50, 40));
        QCOMPARE(r.videos.size(), 1);
        // The one file left must be the delivered one, which shows that the losing copy was
        // deleted and not the winner.
        QCOMPARE(tempVideos(), QStringList{r.videos.first().fileName()});
    }

    void videoModeTakesAnImageAsAnImage() {
        const Result r = pick(QStringLiteral("video"), {png("still.png", 64, 48)});
        QCOMPARE(r.images.size(), 1);
        QVERIFY(r.videos.isEmpty());
        // Mode images never copies a movie.
        const Result images = pick(QStringLiteral("images"), {write("film.mp4", mp4Bytes('c'))});
        QCOMPARE(images.imageCalls, 0);
        QVERIFY(images.videos.isEmpty());
        QVERIFY(tempVideos().isEmpty());
    }

    void aFailedCopyDeliversNothing() {
        const QUrl movie = write("lost.mp4", mp4Bytes('d'));
        // A cache folder under a file: our temporary folder cannot be made.
        const QString file = temp.filePath(QStringLiteral("a-file"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(file));
        const Result r = pick(QStringLiteral("video"), {movie});
        // Restored before the first check, because a failing check leaves the function at once and
        // later tests would inherit the broken folder.
        qputenv("XDG_CACHE_HOME", temp.path().toUtf8());
        // The failure shows only during the copy, after the pick has started, so it appears as a
        // finish without a delivery.
        QVERIFY(r.started);
        QCOMPARE(r.imageCalls, 0);
        QVERIFY(r.videos.isEmpty());
    }

    void limitsAndFilters() {
        PhotoPickerCoordinator c;
        QCOMPARE(c.selectionLimit(), 6);
        c.setModeName(QStringLiteral("video"));
        QCOMPARE(c.selectionLimit(), 1);
        QVERIFY(c.nameFilters().first().contains(QStringLiteral("*.mp4")));
        c.setModeName(QStringLiteral("imagesAndVideos"));
        QCOMPARE(c.selectionLimit(), 6);
        c.setModeName(QStringLiteral("bogus"));
        // An unknown mode name is ignored and the mode set before it stays.
        QCOMPARE(c.modeName(), QStringLiteral("imagesAndVideos"));
    }
};

// Works without a GUI application, since images are only loaded and scaled here and no window is
// shown.
QTEST_GUILESS_MAIN(tst_PhotoPickerCoordinator)
#include "tst_PhotoPickerCoordinator.moc"
