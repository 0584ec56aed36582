// Reading pairing codes out of photos: upright first (the reader's orientation applied), trimmed, blank
// codes dropped, every code in the reader's order; files that are no picture give nothing.

#include "QrTestImage.h"

#include "ui/media/OrloBitmapHelper.h"
#include "ui/media/QrImageDetector.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

class tst_QrImageDetector : public QObject {
    Q_OBJECT
private slots:
    void stillPictures_data();
    void stillPictures();
    void sidewaysPhotoWithItsOrientation();
    void files();
};

void tst_QrImageDetector::stillPictures_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("trimmed") << QrTestImage::frame(QStringLiteral("  code one \n"))
                             << QStringList{"code one"};
    QTest::newRow("blank code is no code") << QrTestImage::frame(QStringLiteral("   ")) << QStringList{};
    QTest::newRow("no code") << QImage(QSize(800, 600), QImage::Format_RGB32) << QStringList{};
    QTest::newRow("null") << QImage() << QStringList{};
    // A big photo is read at 1600 px, and its code is still found.
    QImage big(QSize(4000, 3000), QImage::Format_RGB32);
    big.fill(Qt::gray);
    {
        QPainter p(&big);
        p.drawImage(1200, 700, QrTestImage::code(QStringLiteral("big photo"), 20));
    }
    QTest::newRow("large photo") << big << QStringList{"big photo"};
}

void tst_QrImageDetector::stillPictures() {
    QFETCH(QImage, picture);
    QFETCH(QStringList, expected);
    QCOMPARE(QrImageDetector::detectQrStrings(picture), expected);
}

void tst_QrImageDetector::sidewaysPhotoWithItsOrientation() {
    // Stored sideways with the reader's "turn 90" travelling with it: read like an upright photo.
    const QImage upright = QrTestImage::frame(QStringLiteral("turned"), QSize(900, 600));
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    const QImage tagged =
        OrloBitmapHelper::withTransformation(stored, QImageIOHandler::TransformationRotate90);
    QCOMPARE(QrImageDetector::detectQrStrings(tagged), QStringList{"turned"});
}

void tst_QrImageDetector::files() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("code.png"));
    QVERIFY(QrTestImage::frameWith({QStringLiteral("first"), QStringLiteral("second")}).save(png));
    const std::optional<QStringList> both = QrImageDetector::detectQrStringsInFile(png);
    QVERIFY(both.has_value());
    QCOMPARE(both->size(), 2);
    QVERIFY(both->contains(QStringLiteral("first")) && both->contains(QStringLiteral("second")));

    // A JPEG stored sideways with EXIF orientation 6.
    const QString exif = QStringLiteral(OVALIN_SOURCE_DIR "/fuzz/corpus/fuzz_QrImageDetector/qr-exif6.jpg");
    const std::optional<QStringList> sideways = QrImageDetector::detectQrStringsInFile(exif);
    QVERIFY(sideways.has_value());
    QCOMPARE(*sideways,
             QStringList{"ovalin://pair?v=1&app=ovalin&name=Desk&lan=127.0.0.1&tok=abc&pc_id=desk"});

    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    QVERIFY(!QrImageDetector::detectQrStringsInFile(text).has_value());
    QVERIFY(!QrImageDetector::detectQrStringsInFile(dir.filePath(QStringLiteral("missing.png"))).has_value());
}

QTEST_MAIN(tst_QrImageDetector)
#include "tst_QrImageDetector.moc"
