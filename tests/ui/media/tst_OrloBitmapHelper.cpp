/*
 * Runs pictures built in memory through decoding, normalising and rendering, and checks the
 * resulting sizes, pixels and orientation. Decoding keeps the stored pixels and carries the
 * orientation along as a tag. Normalising applies that tag and bounds the longer edge, and
 * rendering turns, crops, bounds and flattens the picture onto white before markup is drawn. The
 * helpers make the outcome readable: a four-colour picture gives away its turn as four letters,
 * and single-colour ones expose any stray pixel. The tests share no state and can run in any
 * order.
 */
#include "ui/media/OrloBitmapHelper.h"
#include "ui/media/StudioMarkupPainter.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace OrloBitmapHelper;

namespace {

// Four solid quadrants (red, green / blue, yellow) of 40 x 30 pixels each, so that every turn and
// mirror of it is told apart, even after JPEG.
QImage quadrants() {
    // The image starts with undefined pixels, and the four fills cover all of it. Width and height
    // differ on purpose, so a quarter turn shows in the size as well as in the colours.
    QImage image(80, 60, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 40, 30, Qt::red);
    p.fillRect(40, 0, 40, 30, Qt::green);
    p.fillRect(0, 30, 40, 30, Qt::blue);
    p.fillRect(40, 30, 40, 30, Qt::yellow);
    return image;
}

// A JPEG with an EXIF orientation tag, as a phone writes it.
QByteArray jpegWithOrientation(const QImage &image, int orientation) {
    // The picture is first saved as a plain JPEG. The EXIF segment is then built by hand and
    // slipped in right behind the two-byte start marker, where readers look for it.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // TIFF header in big-endian order: "MM", the number 42 (the asterisk), and offset 8, which
    // puts the directory directly behind these eight bytes. The lengths are given here and below
    // because the text holds zero bytes, at which a plain C string would end.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                   // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // orientation, SHORT, count 1
    // A SHORT sits at the front of the four-byte value field: orientation 6 becomes 00 06 00 00.
    // Without the two bytes of padding the directory entry would be shorter than its twelve bytes.
    tiff += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker. The TIFF part has 26 bytes,
    // "Exif" and its zeros add 6, so the length is 34, written high byte first as 00 22 in hex.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char((length >> 8) & 0xFF);
    app1 += char(length & 0xFF);
    app1 += payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// The colour in the middle of each quadrant of an image, as a short code ("RGBY" for quadrants()).
QString quadrantCode(const QImage &image) {
    QString code;
    const int w = image.width();
    const int h = image.height();
    // Reads top left, top right, bottom left, bottom right. The points lie in the middle of the
    // quadrants, far from the borders where JPEG mixes neighbouring colours.
    for (const QPoint pt : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                            QPoint(3 * w / 4, 3 * h / 4)}) {
        const QColor c = image.pixelColor(pt);
        const bool r = c.red() > 128, g = c.green() > 128, b = c.blue() > 128;
        // Yellow has to be tested first because it is red and green together. Blue is not looked
        // at in that case, so white would read as Y too; a dark pixel gives a question mark.
        code += r && g ? 'Y' : r ? 'R' : g ? 'G' : b ? 'B' : '?';
    }
    return code;
}

// With a zero width or height, QImage is null and the fill does nothing. The tests use that to get
// an empty picture.
QImage solid(int w, int h, QColor color, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

// The mask leaves alpha out of the comparison. For a null image the loops do not run and the
// answer is true.
bool allPixels(const QImage &image, QRgb rgb) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (rgb & 0xFFFFFF)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class tst_OrloBitmapHelper : public QObject {
    Q_OBJECT

private slots:
    void unchangedImageIsTheSameImage() {
        const QImage image = solid(1000, 800, Qt::gray);
        const QImage out = normalizedUpImage(image, 2048);
        // Equal cache keys mean that both images share the same data: a picture that is within the
        // bound, upright and at scale 1 is handed back without a copy. The same holds for the null
        // image below.
        QCOMPARE(out.cacheKey(), image.cacheKey());
        const QImage empty;
        QCOMPARE(normalizedUpImage(empty, 2048).cacheKey(), empty.cacheKey());
        const QImage zero = solid(0, 0, Qt::gray);
        QVERIFY(normalizedUpImage(zero, 2048).isNull());
    }

    // Every EXIF orientation comes out as Qt's own reader turns it, at scale 1 and without the tag.
    void exifOrientations_data() {
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o) {
            QTest::newRow(qPrintable(QStringLiteral("exif %1").arg(o))) << o;
        }
    }
    void exifOrientations() {
        QFETCH(int, orientation);
        const QByteArray bytes = jpegWithOrientation(quadrants(), orientation);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader qtReader(&buffer);
        // Qt's reader applies the tag by itself, which makes its picture an independent reference
        // for readImage() followed by normalizedUpImage().
        qtReader.setAutoTransform(true);
        const QImage reference = qtReader.read();
        QVERIFY(!reference.isNull());

        const QImage read = readImage(bytes);
        QCOMPARE(read.size(), QSize(80, 60)); // stored, not turned
        const QImage up = normalizedUpImage(read, 2048);
        QCOMPARE(up.size(), reference.size());
        QCOMPARE(quadrantCode(up), quadrantCode(reference));
        QCOMPARE(up.devicePixelRatio(), 1.0);
        QCOMPARE(transformationOf(up), QImageIOHandler::TransformationNone);
        QVERIFY(up.textKeys().isEmpty());
        // Fixed values for one case, so the test does not rest on Qt's reader alone. Orientation 6
        // is a quarter turn clockwise: the left column B, R read from the bottom up becomes the
        // top row, giving BRYG at 60 x 80.
        if (orientation == 6) {
            QCOMPARE(up.size(), QSize(60, 80));
            QCOMPARE(quadrantCode(up), QStringLiteral("BRYG"));
        }
        // Orientation 1 asks for no turn and 80 x 60 is within the bound, so the very same image
        // must come back.
        if (orientation == 1) {
            QCOMPARE(up.cacheKey(), read.cacheKey());
        }
    }

    void sizes_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("transformation");
        QTest::addColumn<double>("maxEdge");
        QTest::addColumn<QSize>("expected");
        // The turn comes before the bound: 4032 x 3024 becomes 3024 x 4032, and 2048 / 4032 then
        // brings it to 1536 x 2048.
        QTest::newRow("portrait photo stored turned")
            << QSize(4032, 3024) << 1.0 << int(QImageIOHandler::TransformationRotate90) << 2048.0
            << QSize(1536, 2048);
        // Size is measured in points, not pixels: 2000 x 1600 pixels at scale 2 are 1000 x 800
        // points, and the result has that many pixels at scale 1. The bound in the next row
        // applies to the points as well.
        QTest::newRow("scale 2 keeps its points")
            << QSize(2000, 1600) << 2.0 << 0 << 2048.0 << QSize(1000, 800);
        QTest::newRow("scale 2 bounded") << QSize(2000, 1600) << 2.0 << 0 << 500.0 << QSize(500, 400);
        QTest::newRow("big photo") << QSize(4000, 3000) << 1.0 << 0 << 2048.0 << QSize(2048, 1536);
        // The short side is 2000 x 1600 / 3000 = 1066.67, which rounds to 1067; cutting off the
        // fraction would give 1066.
        QTest::newRow("halves round away from zero")
            << QSize(3000, 2000) << 1.0 << 0 << 1600.0 << QSize(1600, 1067);
        // The short side would be 1 x 100 / 5000 = 0.02 and round to zero, which would make the
        // image null, so one pixel is the least.
        QTest::newRow("thin line keeps a pixel") << QSize(5000, 1) << 1.0 << 0 << 100.0 << QSize(100, 1);
    }
    void sizes() {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(int, transformation);
        QFETCH(double, maxEdge);
        QFETCH(QSize, expected);
        QImage image = solid(pixels.width(), pixels.height(), Qt::darkCyan);
        image.setDevicePixelRatio(scale);
        image = withTransformation(image, QImageIOHandler::Transformations(transformation));
        const QImage out = normalizedUpImage(image, maxEdge);
        QCOMPARE(out.size(), expected);
        QCOMPARE(out.devicePixelRatio(), 1.0);
        // Every row needs a turn, a change of scale or a smaller size, so none of them may return
        // the image it was given.
        QVERIFY(out.cacheKey() != image.cacheKey());
    }

    void transparencyKeptByNormalisingAndWhiteInResults() {
        QImage clear = solid(300, 200, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
        // Normalising keeps the transparency, because the picture is still to be worked on.
        // Rendering, further down, lays it on white, and its result has no alpha channel.
        const QImage up = normalizedUpImage(clear, 100);
        QVERIFY(up.hasAlphaChannel());
        QCOMPARE(qAlpha(up.pixel(10, 10)), 0);
        const auto out = renderCroppedAndAnnotatedImage(clear, 0, QRectF(0, 0, 1, 1), {}, 1600);
        QVERIFY(out);
        QVERIFY(allPixels(*out, qRgb(255, 255, 255)));
    }

    void rotationAndCropClamps_data() {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<int>("normalized");
        // In C++ the remainder of -90 by 360 is -90, so negative turns have to be lifted into the
        // range from 0 to 359: -90 gives 270, and -720 gives 0.
        QTest::newRow("-90") << -90 << 270;
        QTest::newRow("450") << 450 << 90;
        QTest::newRow("360") << 360 << 0;
        QTest::newRow("-720") << -720 << 0;
    }
    void rotationAndCropClamps() {
        QFETCH(int, degrees);
        QFETCH(int, normalized);
        QCOMPARE(normalizedRotation(degrees), normalized);
    }

    void cropClamps() {
        // The smallest side of a crop is 0.04 of the picture. A start at 0.98 leaves just 0.02, so
        // it is pulled back to 0.96, and the wanted 0.5 shrinks to the 0.04 that is left.
        CropBounds b = clampedCrop(QRectF(0.98, 0.98, 0.5, 0.5));
        QCOMPARE(b.x, 0.96);
        QCOMPARE(b.y, 0.96);
        // Compared with a tolerance because 1 - 0.96 is not exactly 0.04 in binary floating point.
        QVERIFY(qAbs(b.cw - 0.04) < 1e-12 && qAbs(b.ch - 0.04) < 1e-12);
        b = clampedCrop(QRectF(0.5, 0.2, 0, 0.3));
        QVERIFY(qAbs(b.cw - 0.04) < 1e-12);
        QVERIFY(qAbs(b.ch - 0.3) < 1e-12);
        // A start before the edge moves to 0 and sides beyond the picture shrink to 1, so the crop
        // covers all of it.
        b = clampedCrop(QRectF(-0.5, -1, 3, 3));
        QCOMPARE(b.x, 0.0);
        QCOMPARE(b.cw, 1.0);
        QCOMPARE(b.ch, 1.0);
    }

    void renderSizes_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<double>("maxEdge");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("3000x2000 full at 1600")
            << QSize(3000, 2000) << 0 << QRectF(0, 0, 1, 1) << 1600.0 << QSize(1600, 1067);
        QTest::newRow("attach of a 2048 source")
            << QSize(2048, 1536) << 0 << QRectF(0, 0, 1, 1) << 1600.0 << QSize(1600, 1200);
        QTest::newRow("save of a 2048 source")
            << QSize(2048, 1536) << 0 << QRectF(0, 0, 1, 1) << 2048.0 << QSize(2048, 1536);
        // A quarter turn either way swaps the sides before the bound applies: 1536 x 2048 is
        // scaled by 1600 / 2048 to 1200 x 1600.
        QTest::newRow("turned quarter")
            << QSize(2048, 1536) << 90 << QRectF(0, 0, 1, 1) << 1600.0 << QSize(1200, 1600);
        QTest::newRow("minus quarter")
            << QSize(2048, 1536) << -90 << QRectF(0, 0, 1, 1) << 1600.0 << QSize(1200, 1600);
        // Half of 1000 x 500 is 500 x 250. The bound is an upper limit and no target, so a small
        // crop keeps its pixels.
        QTest::newRow("small crop not enlarged")
            << QSize(1000, 500) << 0 << QRectF(0.25, 0.5, 0.5, 0.5) << 1600.0 << QSize(500, 250);
        // An empty crop is widened to 0.04 of each side, which is 0.4 of a pixel here, and the
        // result still gets one whole pixel.
        QTest::newRow("tiniest crop")
            << QSize(10, 10) << 0 << QRectF(0.5, 0.5, 0, 0) << 1600.0 << QSize(1, 1);
    }
    void renderSizes() {
        QFETCH(QSize, source);
        QFETCH(int, rotation);
        QFETCH(QRectF, crop);
        QFETCH(double, maxEdge);
        QFETCH(QSize, expected);
        const auto out = renderCroppedAndAnnotatedImage(solid(source.width(), source.height(), Qt::gray),
                                                        rotation, crop, {}, maxEdge);
        QVERIFY(out);
        QCOMPARE(out->size(), expected);
        QCOMPARE(out->devicePixelRatio(), 1.0);
        QVERIFY(!out->hasAlphaChannel());
    }

    void renderOfNothing() {
        // A source without pixels gives an empty result rather than an empty image, so a caller
        // has to test the result before using it.
        QVERIFY(!renderCroppedAndAnnotatedImage(QImage(), 0, QRectF(0, 0, 1, 1), {}, 1600));
        QVERIFY(!renderCroppedAndAnnotatedImage(solid(0, 0, Qt::red), 0, QRectF(0, 0, 1, 1), {}, 1600));
    }

    // The picture turns clockwise and the crop is taken from the turned picture.
    void renderTurnsAndCrops() {
        const QImage src = quadrants();
        QCOMPARE(quadrantCode(*renderCroppedAndAnnotatedImage(src, 0, QRectF(0, 0, 1, 1), {}, 1600)),
                 QStringLiteral("RGBY"));
        QCOMPARE(quadrantCode(*renderCroppedAndAnnotatedImage(src, 90, QRectF(0, 0, 1, 1), {}, 1600)),
                 QStringLiteral("BRYG"));
        QCOMPARE(quadrantCode(*renderCroppedAndAnnotatedImage(src, 180, QRectF(0, 0, 1, 1), {}, 1600)),
                 QStringLiteral("YBGR"));
        QCOMPARE(quadrantCode(*renderCroppedAndAnnotatedImage(src, 270, QRectF(0, 0, 1, 1), {}, 1600)),
                 QStringLiteral("GYRB"));
        // The top-right quarter of the picture turned once is the red one.
        const auto quarter = renderCroppedAndAnnotatedImage(src, 90, QRectF(0.5, 0, 0.5, 0.5), {}, 1600);
        QCOMPARE(quarter->size(), QSize(30, 40));
        // Leaves out two pixels along each edge, where smooth scaling may mix in the neighbouring
        // quadrant.
        QVERIFY(allPixels(quarter->copy(2, 2, 26, 36), qRgb(255, 0, 0)));
        // A tagged source is drawn upright.
        const auto tagged =
            renderCroppedAndAnnotatedImage(withTransformation(src, QImageIOHandler::TransformationRotate90),
                                           0, QRectF(0, 0, 1, 1), {}, 1600);
        QCOMPARE(tagged->size(), QSize(60, 80));
        QCOMPARE(quadrantCode(*tagged), QStringLiteral("BRYG"));
    }

    void strokeWidths_data() {
        QTest::addColumn<double>("longSide");
        QTest::addColumn<double>("width");
        // The width grows with the longer side, 8.32 for 1600. At that rate 400 would give 2.08
        // and 4000 would give 20.8, but the rows expect the limits 3 and 14.
        QTest::newRow("1600") << 1600.0 << 8.32;
        QTest::newRow("400") << 400.0 << 3.0;
        QTest::newRow("4000") << 4000.0 << 14.0;
    }
    void strokeWidths() {
        QFETCH(double, longSide);
        QFETCH(double, width);
        QVERIFY(qAbs(exportStrokeWidth(longSide, longSide * 0.75, 1, 1) - width) < 1e-9);
        // A crop of half the picture: the width follows the whole picture, not the crop.
        QVERIFY(qAbs(exportStrokeWidth(longSide / 2, longSide * 0.75 / 2, 0.5, 0.5) - width) < 1e-9);
    }

    void penDotLayers() {
        const QImage src = solid(1600, 1200, Qt::white);
        // A pen stroke with a single point has no length and is drawn as a dot, here centred on
        // pixel (800, 600).
        const StudioMarkupItem dot{StudioMarkupTool::pen, QColor(244, 63, 94), {QPointF(0.5, 0.5)}};
        const auto out = renderCroppedAndAnnotatedImage(src, 0, QRectF(0, 0, 1, 1), {dot}, 1600);
        QVERIFY(out);
        const double w = 8.32;
        const QColor inner = out->pixelColor(800, 600);
        QCOMPARE(inner, QColor(244, 63, 94));
        // Between the discs: the dark rim at alpha 115 over white.
        const QColor rim = out->pixelColor(800 + int(std::round(0.72 * w)), 600);
        const int expected = int(std::round(255 - (255 - 10) * 115.0 / 255.0));
        QVERIFY2(qAbs(rim.green() - (expected - 2)) <= 4, qPrintable(QString::number(rim.green())));
        // 0.85 x 8.32 is 7.07, rounded up to 8. Two pixels further out, at 810, the paper must be
        // untouched.
        QCOMPARE(out->pixelColor(800 + int(std::ceil(0.85 * w)) + 2, 600), QColor(Qt::white));
    }

    void arrowHeadOnlyWhenLongEnough() {
        const double w = 4;
        const QPainterPath shortArrow =
            StudioMarkupPainter::shapePath(StudioMarkupTool::arrow, {QPointF(0, 0), QPointF(2.9, 0)}, w, 1);
        // Two elements are the move to the start and the line to the tip, so an arrow this short
        // gets its shaft and no head. The head adds three more below, and the first of them,
        // element 2, is the end of a wing.
        QCOMPARE(shortArrow.elementCount(), 2);
        const QPainterPath longArrow =
            StudioMarkupPainter::shapePath(StudioMarkupTool::arrow, {QPointF(0, 0), QPointF(100, 0)}, w, 1);
        QCOMPARE(longArrow.elementCount(), 5);
        // Head 0.36 x 100 = 36, capped at 4.5 w = 18.
        const QPointF wing = longArrow.elementAt(2);
        QVERIFY(qAbs(QLineF(wing, QPointF(100, 0)).length() - 18) < 1e-9);
        // An arrow needs two points, and the crop tool draws nothing whatever its points are; both
        // give an empty path.
        QVERIFY(StudioMarkupPainter::shapePath(StudioMarkupTool::arrow, {QPointF(5, 5)}, w, 1).isEmpty());
        QVERIFY(StudioMarkupPainter::shapePath(StudioMarkupTool::crop, {QPointF(0, 0), QPointF(9, 9)}, w, 1)
                    .isEmpty());
    }

    void tinyShapesAndOutsideItemsLeaveNoTrace() {
        const QImage src = solid(1000, 1000, Qt::white);
        const QColor green(34, 197, 94);
        // Two points 0.0008 apart: under one output pixel in both directions.
        const StudioMarkupItem tiny{
            StudioMarkupTool::rect, green, {QPointF(0.5, 0.5), QPointF(0.5008, 0.5008)}};
        const StudioMarkupItem tinyCircle{
            StudioMarkupTool::circle, green, {QPointF(0.3, 0.3), QPointF(0.3, 0.3)}};
        auto out = renderCroppedAndAnnotatedImage(src, 0, QRectF(0, 0, 1, 1), {tiny, tinyCircle}, 1000);
        QVERIFY(allPixels(*out, qRgb(255, 255, 255)));
        // A stroke entirely in the left half, with the crop on the right half.
        const StudioMarkupItem left{StudioMarkupTool::pen, green, {QPointF(0.1, 0.1), QPointF(0.2, 0.9)}};
        // The crop begins at 0.6 while the stroke ends at 0.2. The gap is far wider than the
        // stroke and its rim, so not even a soft edge may show.
        out = renderCroppedAndAnnotatedImage(src, 0, QRectF(0.6, 0, 0.4, 1), {left}, 1000);
        QVERIFY(allPixels(*out, qRgb(255, 255, 255)));
        // The same stroke inside the crop shows.
        out = renderCroppedAndAnnotatedImage(src, 0, QRectF(0, 0, 0.5, 1), {left}, 1000);
        // The stroke runs from (0.1, 0.1) to (0.2, 0.9) and so passes x = 0.15 at half height. In
        // a crop of the left half that is 0.15 / 0.5 of the output width, pixel (150, 500) of 500
        // x 1000.
        QCOMPARE(out->pixelColor(int(0.15 / 0.5 * out->width()), int(0.5 * out->height())), green);
    }

    void laterItemsLieOnTop() {
        const QImage src = solid(400, 400, Qt::white);
        const QColor rose(244, 63, 94), sky(56, 189, 248);
        const StudioMarkupItem a{StudioMarkupTool::pen, rose, {QPointF(0.1, 0.5), QPointF(0.9, 0.5)}};
        const StudioMarkupItem b{StudioMarkupTool::pen, sky, {QPointF(0.5, 0.1), QPointF(0.5, 0.9)}};
        const auto out = renderCroppedAndAnnotatedImage(src, 0, QRectF(0, 0, 1, 1), {a, b}, 400);
        // The two strokes cross at (200, 200), where the one later in the list must cover the
        // earlier one. At (100, 200) just the first stroke passes, which shows that it was drawn
        // as well.
        QCOMPARE(out->pixelColor(200, 200), sky);
        QCOMPARE(out->pixelColor(100, 200), rose);
    }

    void readRefusesGarbage() {
        // Unreadable bytes, no bytes and a missing file all end in a null image, so callers test
        // for isNull().
        QVERIFY(readImage(QByteArray("not an image")).isNull());
        QVERIFY(readImage(QByteArray()).isNull());
        QVERIFY(readImageFile(QStringLiteral("/nonexistent/ovalin.jpg")).isNull());
    }
};

// No window system is needed, since the tests paint into QImage and nowhere else; this lets them
// run on a machine without a display.
QTEST_GUILESS_MAIN(tst_OrloBitmapHelper)
#include "tst_OrloBitmapHelper.moc"
