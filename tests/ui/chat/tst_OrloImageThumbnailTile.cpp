// A message's picture tile decodes its picture for the tile, not at the photo's own size: covering the
// tile (which crops the rest), never larger, and never enlarged.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"

#include <QImage>
#include <QQuickItem>
#include <QtTest>

class tst_OrloImageThumbnailTile : public QObject {
    Q_OBJECT

private slots:
    void decodesAtTheTileSize_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<QSize>("decoded");
        // The decoded size is the photo times the larger of the two side ratios, held at 1: here
        // max(120/1600, 90/1200) = 0.075.
        QTest::newRow("4:3 photo, 4:3 tile") << QSize(1600, 1200) << QSize(120, 90) << QSize(120, 90);
        // max(100/2000, 100/500) = 0.2 makes the height fill the tile; 300 of the 400 columns fall
        // outside it.
        QTest::newRow("panorama, square tile") << QSize(2000, 500) << QSize(100, 100) << QSize(400, 100);
        QTest::newRow("portrait, wide tile") << QSize(900, 1600) << QSize(180, 120) << QSize(180, 320);
        // Covering the tile would take a factor of max(2, 2.25), so the limit of 1 applies and the
        // photo keeps its 60 x 40.
        QTest::newRow("smaller than the tile") << QSize(60, 40) << QSize(120, 90) << QSize(60, 40);
    }
    void decodesAtTheTileSize() {
        QFETCH(QSize, photo);
        QFETCH(QSize, tile);
        QFETCH(QSize, decoded);
        StoreRig rig({.connect = false});
        QVERIFY(rig.ready());
        QImage image(photo, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // Cached before the view loads, under the id the tile is given, so the unconnected store
        // can supply it.
        rig.store().insertCachedImage(QStringLiteral("photo"), image);
        // Declared after the rig, so it is destroyed before the store it points to.
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("OrloImageThumbnailTile"),
                        {{QStringLiteral("imageId"), QStringLiteral("photo")}}, tile),
                 qPrintable(d.errors()));
        QQuickItem *picture = d.find(QStringLiteral("imageTilePicture"));
        QVERIFY(picture);
        QTRY_VERIFY(picture->isVisible());
        // The implicit size follows the decoded picture, while width and height follow the layout.
        QCOMPARE(QSizeF(picture->implicitWidth(), picture->implicitHeight()).toSize(), decoded);
        // Still drawn over the whole tile.
        QCOMPARE(QSizeF(picture->width(), picture->height()).toSize(), tile);
    }
};

QTEST_MAIN(tst_OrloImageThumbnailTile)
#include "tst_OrloImageThumbnailTile.moc"
