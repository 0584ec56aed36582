/*
 * Checks the arithmetic that places a picture on the canvas and turns, fits and drags its crop.
 * Two coordinate systems meet here: crops and points are fractions from 0 to 1 of the picture as
 * shown, while canvases, touches and drag distances are in screen units and are converted through
 * the picture's rectangle. Aspect ratios refer to picture pixels, so a square crop of a 2048 x
 * 1536 picture is 0.75 as wide as it is high in fractions. The tests hold no state and share one
 * landscape picture and its fitted rectangle.
 */
#include "ui/media/StudioGeometry.h"

#include <QtTest>

using namespace StudioGeometry;

namespace {

// The tolerance is absolute, so it also works where an expected edge is 0 and a relative
// comparison would fail.
bool near(const QRectF &a, const QRectF &b, double eps = 1e-9) {
    return qAbs(a.left() - b.left()) < eps && qAbs(a.top() - b.top()) < eps &&
           qAbs(a.width() - b.width()) < eps && qAbs(a.height() - b.height()) < eps;
}

bool near(QPointF a, QPointF b, double eps = 1e-9) {
    return qAbs(a.x() - b.x()) < eps && qAbs(a.y() - b.y()) < eps;
}

// near() yields only a bool, so this puts the rectangle actually computed into the failure
// message.
QString show(const QRectF &r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

const QSizeF kLandscape(2048, 1536);
// A 2048 x 1536 picture fitted into a 390 x 600 canvas.
const QRectF kImgRect(20, 168.75, 350, 262.5);

} // namespace

class tst_StudioGeometry : public QObject {
    Q_OBJECT

private slots:
    void dimensionsAndFit() {
        QCOMPARE(rotatedImageDimensions(kLandscape, 0), QSizeF(2048, 1536));
        QCOMPARE(rotatedImageDimensions(kLandscape, 180), QSizeF(2048, 1536));
        QCOMPARE(rotatedImageDimensions(kLandscape, 90), QSizeF(1536, 2048));
        QCOMPARE(rotatedImageDimensions(kLandscape, 270), QSizeF(1536, 2048));
        // An empty picture counts as 1 x 1, which keeps later divisions by its sides possible.
        QCOMPARE(rotatedImageDimensions(QSizeF(0, 0), 90), QSizeF(1, 1));
        // The width decides here: 390 less 20 on either side is 350, the height follows as 350 x
        // 1536 / 2048 = 262.5, and centring puts the top at (600 - 262.5) / 2 = 168.75.
        QVERIFY(near(fittedImageRect(QSizeF(390, 600), kLandscape), kImgRect));
        QCOMPARE(drawnSize(kLandscape, QSizeF(390, 600), kLandscape), QSizeF(350, 262.5));
        // Turned: the unturned picture keeps its own proportions at the fit scale.
        const QSizeF turned = rotatedImageDimensions(kLandscape, 90);
        const QRectF fit = fittedImageRect(QSizeF(390, 600), turned);
        const QSizeF drawn = drawnSize(kLandscape, QSizeF(390, 600), turned);
        // drawnSize() gives the size before the turn is applied, so at 90 degrees its width equals
        // the height of the fitted rectangle and the other way round.
        QVERIFY(qAbs(drawn.width() - fit.height()) < 1e-9 && qAbs(drawn.height() - fit.width()) < 1e-9);
        // A canvas too small to hold anything gives a null rectangle instead of one with negative
        // sides.
        QVERIFY(fittedImageRect(QSizeF(1, 500), kLandscape).isNull());
        QVERIFY(fittedImageRect(QSizeF(500, 0.5), kLandscape).isNull());
    }

    void screenPoints_data() {
        QTest::addColumn<QPointF>("screen");
        QTest::addColumn<QPointF>("unit");
        QTest::newRow("left of and above") << QPointF(0, 0) << QPointF(0, 0);
        QTest::newRow("beyond bottom right") << QPointF(500, 900) << QPointF(1, 1);
        // (195 - 20) / 350 and (300 - 168.75) / 262.5 are both 0.5.
        QTest::newRow("centre") << QPointF(195, 300) << QPointF(0.5, 0.5);
        // Each axis is clamped by itself: x lies exactly on the border and y is far below.
        QTest::newRow("on the left border, below") << QPointF(20, 1000) << QPointF(0, 1);
    }
    void screenPoints() {
        QFETCH(QPointF, screen);
        QFETCH(QPointF, unit);
        QVERIFY(near(screenToNormPoint(screen, kImgRect), unit));
        QVERIFY(near(cropScreenRect(QRectF(0, 0, 1, 1), kImgRect), kImgRect));
    }

    void aspectFits_data() {
        QTest::addColumn<QSizeF>("dims");
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QRectF>("expected");
        // A square needs width / height = 1536 / 2048 = 0.75 in fractions. The full height stays,
        // and (1 - 0.75) / 2 = 0.125 centres it.
        QTest::newRow("square of a landscape")
            << kLandscape << QRectF(0, 0, 1, 1) << "square" << QRectF(0.125, 0, 0.75, 1);
        // The picture itself is 4:3, so the fractions have to be equal. The crop shrinks inside
        // the given one about its centre: the height drops from 1 to 0.75.
        QTest::newRow("4:3 inside that square")
            << kLandscape << QRectF(0.125, 0, 0.75, 1) << "fourThree" << QRectF(0.125, 0.125, 0.75, 0.75);
        // In fractions the ratio is (4/3) / (1536/2048) = 16/9, so the full width takes a height
        // of 0.5625.
        QTest::newRow("4:3 of a portrait")
            << QSizeF(1536, 2048) << QRectF(0, 0, 1, 1) << "fourThree" << QRectF(0, 0.21875, 1, 0.5625);
        QTest::newRow("free leaves it")
            << kLandscape << QRectF(0.1, 0.2, 0.3, 0.4) << "free" << QRectF(0.1, 0.2, 0.3, 0.4);
        // The minimum comes before the ratio: both sides become 0.05 around the old centre, 0.505
        // - 0.025 = 0.48.
        QTest::newRow("tiny crop keeps 0.05")
            << kLandscape << QRectF(0.5, 0.5, 0.01, 0.01) << "square" << QRectF(0.48, 0.48, 0.05, 0.05);
    }
    void aspectFits() {
        QFETCH(QSizeF, dims);
        QFETCH(QRectF, crop);
        QFETCH(QString, ratio);
        QFETCH(QRectF, expected);
        const QRectF got = aspectFit(crop, *StudioCropRatios::fromName(ratio), dims);
        QVERIFY2(near(got, expected, 1e-3), qPrintable(show(got)));
    }

    void quarterTurns() {
        // A clockwise turn maps x, y, w, h to 1 - y - h, x, h, w, here 1 - 0.2 - 0.3 = 0.5 for the
        // new left. A point goes to 1 - y, x.
        QVERIFY(near(rotateCropClockwise(QRectF(0.1, 0.2, 0.5, 0.3)), QRectF(0.5, 0.1, 0.3, 0.5)));
        QVERIFY(near(rotateCropClockwise(QRectF(0, 0, 1, 1)), QRectF(0, 0, 1, 1)));
        QVERIFY(near(rotatePointClockwise(QPointF(0.2, 0.7)), QPointF(0.3, 0.2)));
        QRectF crop(0.13, 0.27, 0.41, 0.33);
        QPointF p(0.21, 0.66);
        // Four quarter turns have to lead back to the start. The sides are well above 0.05, so the
        // minimum does not interfere.
        for (int i = 0; i < 4; ++i) {
            crop = rotateCropClockwise(crop);
            p = rotatePointClockwise(p);
        }
        QVERIFY(near(crop, QRectF(0.13, 0.27, 0.41, 0.33), 1e-12));
        QVERIFY(near(p, QPointF(0.21, 0.66), 1e-12));
        // A sliver keeps 0.05.
        const QRectF sliver = rotateCropClockwise(QRectF(0.99, 0.99, 0.01, 0.01));
        // Turned, the sliver sits at the bottom edge near y = 0.99. Growing it to 0.05 alone would
        // reach 1.04, so it also has to be moved back inside.
        QVERIFY(sliver.width() >= 0.05 - 1e-12 && sliver.height() >= 0.05 - 1e-12);
        QVERIFY(sliver.right() <= 1 + 1e-12 && sliver.bottom() <= 1 + 1e-12);
    }

    void handles_data() {
        // The crop on screen: (100, 200) to (300, 400).
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<int>("handle");
        // Corners are tried before edges: the point lies on the left edge but is still close
        // enough to the corner.
        QTest::newRow("20 from the corner, also on the left edge")
            << QPointF(100, 220) << int(CropDragHandle::tl);
        QTest::newRow("top right") << QPointF(310, 190) << int(CropDragHandle::tr);
        QTest::newRow("bottom left") << QPointF(95, 405) << int(CropDragHandle::bl);
        QTest::newRow("bottom right") << QPointF(300, 400) << int(CropDragHandle::br);
        QTest::newRow("left edge") << QPointF(115, 300) << int(CropDragHandle::left);
        QTest::newRow("right edge outside") << QPointF(320, 300) << int(CropDragHandle::right);
        QTest::newRow("top edge") << QPointF(200, 185) << int(CropDragHandle::top);
        // 21 outside the edge still grabs it, while 23 outside in the last row does not. Inside
        // the crop, an edge in reach goes before panning.
        QTest::newRow("bottom edge") << QPointF(200, 421) << int(CropDragHandle::bottom);
        QTest::newRow("inside") << QPointF(200, 300) << int(CropDragHandle::pan);
        QTest::newRow("away") << QPointF(50, 50) << int(CropDragHandle::none);
        QTest::newRow("just beyond the band") << QPointF(200, 423) << int(CropDragHandle::none);
    }
    void handles() {
        QFETCH(QPointF, start);
        QFETCH(int, handle);
        QCOMPARE(int(chooseHandle(start, QRectF(100, 200, 200, 200))), handle);
    }

    void drags_data() {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<QSizeF>("translation");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QRectF>("expected");
        const double w = kImgRect.width(), h = kImgRect.height();
        // The smallest crop is 36 screen units on each side, so its fraction depends on how large
        // the picture is shown.
        const double minW = 36 / w, minH = 36 / h;
        QTest::newRow("br far beyond") << int(CropDragHandle::br) << QRectF(0.2, 0.2, 0.3, 0.3)
                                       << QSizeF(5000, 5000) << "free" << QRectF(0.2, 0.2, 0.8, 0.8);
        // The bottom right corner stays at (1, 1) while the dragged corner stops short of it.
        QTest::newRow("tl onto br stops at the minimum")
            << int(CropDragHandle::tl) << QRectF(0, 0, 1, 1) << QSizeF(5000, 5000) << "free"
            << QRectF(1 - minW, 1 - minH, minW, minH);
        QTest::newRow("pan ten widths") << int(CropDragHandle::pan) << QRectF(0.1, 0.2, 0.5, 0.5)
                                        << QSizeF(10 * w, 0) << "free" << QRectF(0.5, 0.2, 0.5, 0.5);
        // An edge follows its own axis: the 99 downwards has no effect.
        QTest::newRow("left edge") << int(CropDragHandle::left) << QRectF(0.2, 0.2, 0.6, 0.6)
                                   << QSizeF(-0.1 * w, 99) << "free" << QRectF(0.1, 0.2, 0.7, 0.6);
        QTest::newRow("top edge beyond the top") << int(CropDragHandle::top) << QRectF(0.2, 0.2, 0.6, 0.6)
                                                 << QSizeF(0, -h) << "free" << QRectF(0.2, 0, 0.6, 0.8);
        // Width 0.375 + 0.225 = 0.6, and the square then needs a height of 0.6 x 2048 / 1536 =
        // 0.8.
        QTest::newRow("square right edge to 0.6")
            << int(CropDragHandle::right) << QRectF(0, 0, 0.375, 0.5) << QSizeF(0.225 * w, 0) << "square"
            << QRectF(0, 0, 0.6, 0.8);
        // Width 0.8 would need a height of 1.067. The height stops at 1 and pulls the width back
        // to 0.75.
        QTest::newRow("square right edge to 0.8")
            << int(CropDragHandle::right) << QRectF(0, 0, 0.375, 0.5) << QSizeF(0.425 * w, 0) << "square"
            << QRectF(0, 0, 0.75, 1);
        // Downwards there is room for 0.5, but from x = 0.6 only 0.4 remains to the right, and
        // equal fractions are needed.
        QTest::newRow("4:3 bottom edge past the bottom")
            << int(CropDragHandle::bottom) << QRectF(0.6, 0.5, 0.3, 0.3) << QSizeF(0, h) << "fourThree"
            << QRectF(0.6, 0.5, 0.4, 0.4);
        // The width leads: 0.375 + 0.1 = 0.475. The height follows from it, and the top moves up
        // although the drag was purely sideways.
        QTest::newRow("square tl anchored at br")
            << int(CropDragHandle::tl) << QRectF(0.5, 0.5, 0.375, 0.5) << QSizeF(-0.1 * w, 0) << "square"
            << QRectF(0.4, 0.5 - 0.1 * 2048.0 / 1536.0, 0.475, 0.475 * 2048 / 1536);
    }
    void drags() {
        QFETCH(int, handle);
        QFETCH(QRectF, start);
        QFETCH(QSizeF, translation);
        QFETCH(QString, ratio);
        QFETCH(QRectF, expected);
        const QRectF got = dragCrop(CropDragHandle(handle), start, translation, kImgRect,
                                    *StudioCropRatios::fromName(ratio), kLandscape);
        QVERIFY2(near(got, expected, 1e-9), qPrintable(show(got) + " vs " + show(expected)));
        // Holds for every row, whatever it expects: no drag may push the crop off the picture.
        QVERIFY(got.left() >= 0 && got.top() >= 0 && got.right() <= 1 + 1e-12 && got.bottom() <= 1 + 1e-12);
    }

    void strokeWidthBasis() {
        QCOMPARE(canvasStrokeWidth(QRectF(0, 0, 100, 50)), 2.4);
        // Ten times the width gives little more than twice the stroke, so it does not grow in
        // proportion to the picture.
        QVERIFY(qAbs(canvasStrokeWidth(QRectF(0, 0, 1000, 600)) - 5.2) < 1e-12);
    }
};

// Plain geometry needs no window system, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_StudioGeometry)
#include "tst_StudioGeometry.moc"
