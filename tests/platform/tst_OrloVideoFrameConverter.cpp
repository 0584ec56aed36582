// Camera frames to pictures on the processor: known pixels in each pixel format a camera gives here come
// out as the expected colours, upright, and what is not converted is refused with a reason.
#include "platform/OrloVideoFrameConverter.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

using Pixel = QVideoFrameFormat::PixelFormat;
// Test data columns carry their values through Qt's meta-type system. The macro has to stand at
// global scope, hence before the namespace.
Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)
Q_DECLARE_METATYPE(QVideoFrameFormat::ColorSpace)
Q_DECLARE_METATYPE(QVideoFrameFormat::ColorRange)

namespace {

// 8-bit Y'CbCr codes of one colour.
struct Yuv {
    // u is the blue difference and v the red one; 128 in both means no colour. Codes stay at 8
    // bits here, and fillYuv() shifts them up for deeper formats.
    int y = 0;
    int u = 0;
    int v = 0;
};

// The test picture is 4x2: its left 2x2 block one colour, its right one another, so that every chroma
// layout (one sample per 2x2, 2x1 or 1x1 pixels) holds each block's colour exactly.
constexpr int kW = 4;
// Both sides are even, so halved chroma planes come out whole: 2x1 samples for 4:2:0, one for each
// block.
constexpr int kH = 2;

Yuv yuvAt(int x, Yuv left, Yuv right) {
    // Columns 0 and 1 are left, 2 and 3 right, the same in both rows.
    return x < kW / 2 ? left : right;
}

// Stores the sample in the machine's own byte order. memcpy is used because a uchar pointer may
// not be aligned for 16 bits.
void put16(uchar *at, int value) {
    const auto sample = quint16(value);
    std::memcpy(at, &sample, 2);
}

// Writes the two-block picture into a frame of a Y'CbCr format, at the format's sample depth.
bool fillYuv(QVideoFrame &frame, Pixel format, Yuv left, Yuv right) {
    // Frame memory can be reached only while mapped. Each way out after this point unmaps again,
    // or the converter could not map the frame for reading.
    if (!frame.map(QVideoFrame::WriteOnly)) {
        return false;
    }
    // Lines may be padded, so the step is bytesPerLine() and not the width. y counts rows of that
    // plane: callers halve it themselves for chroma planes of half height.
    const auto row = [&frame](int plane, int y) {
        return frame.bits(plane) + y * frame.bytesPerLine(plane);
    };
    for (int y = 0; y < kH; ++y) {
        // Each pixel also writes the chroma sample it shares with its neighbours. The repeats do
        // no harm, as all pixels sharing a sample are of one colour.
        for (int x = 0; x < kW; ++x) {
            const Yuv c = yuvAt(x, left, right);
            switch (format) {
            case Pixel::Format_YUV420P:
            case Pixel::Format_YV12:
            case Pixel::Format_YUV422P: {
                row(0, y)[x] = uchar(c.y);
                // 4:2:2 halves chroma only across, so it keeps a chroma row for each picture row;
                // the other two formats have one for every two rows.
                const int cy = format == Pixel::Format_YUV422P ? y : y / 2;
                // YV12 stores the v plane before the u plane. With up at 2, v goes to plane 3 - 2
                // = 1; otherwise u is in 1 and v in 2.
                const int up = format == Pixel::Format_YV12 ? 2 : 1;
                row(up, cy)[x / 2] = uchar(c.u);
                row(3 - up, cy)[x / 2] = uchar(c.v);
                break;
            }
            case Pixel::Format_YUV420P10:
                // Ten bits sit in the low end of each 16-bit sample, so an 8-bit code is
                // multiplied by 4: 81 becomes 324. Offsets are in bytes, two per sample.
                put16(row(0, y) + 2 * x, c.y << 2);
                put16(row(1, y / 2) + 2 * (x / 2), c.u << 2);
                put16(row(2, y / 2) + 2 * (x / 2), c.v << 2);
                break;
            case Pixel::Format_NV12:
            case Pixel::Format_NV21: {
                row(0, y)[x] = uchar(c.y);
                const bool nv21 = format == Pixel::Format_NV21;
                // One plane holds chroma in pairs, u first for NV12 and v first for NV21. Columns
                // 2 and 3 share the pair at bytes 2 and 3.
                row(1, y / 2)[2 * (x / 2) + (nv21 ? 1 : 0)] = uchar(c.u);
                row(1, y / 2)[2 * (x / 2) + (nv21 ? 0 : 1)] = uchar(c.v);
                break;
            }
            case Pixel::Format_P010:
            case Pixel::Format_P016:
                // 10 or 16 bits in the high bits of 16: an 8-bit code moved up by 8 either way.
                put16(row(0, y) + 2 * x, c.y << 8);
                // A chroma pair takes four bytes here, two for each sample: the right block's u is
                // at byte 4 and its v at byte 6.
                put16(row(1, y / 2) + 4 * (x / 2), c.u << 8);
                put16(row(1, y / 2) + 4 * (x / 2) + 2, c.v << 8);
                break;
            case Pixel::Format_YUYV:
            case Pixel::Format_UYVY: {
                // Four bytes carry two pixels, each with its own luma but with one u and one v
                // between them.
                uchar *group = row(0, y) + 4 * (x / 2);
                const bool yuyv = format == Pixel::Format_YUYV;
                // Luma is at bytes 0 and 2 for YUYV, at 1 and 3 for UYVY. Column 3 is in the group
                // at byte 4, so its luma goes to byte 6 or 7 of the row.
                group[yuyv ? (x % 2) * 2 : 1 + (x % 2) * 2] = uchar(c.y);
                group[yuyv ? 1 : 0] = uchar(c.u);
                group[yuyv ? 3 : 2] = uchar(c.v);
                break;
            }
            case Pixel::Format_AYUV: {
                uchar *pixel = row(0, y) + 4 * x;
                // Alpha comes first and is opaque; chroma is stored for each pixel, with nothing
                // shared.
                pixel[0] = 255;
                pixel[1] = uchar(c.y);
                pixel[2] = uchar(c.u);
                pixel[3] = uchar(c.v);
                break;
            }
            default:
                // A format with no layout here fails the caller's check instead of leaving an
                // unfilled picture to be compared.
                frame.unmap();
                return false;
            }
        }
    }
    frame.unmap();
    return true;
}

// Bytes of a 32-bit RGB pixel in the order the format names them (first byte first).
void putRgb(uchar *pixel, Pixel format, QRgb colour) {
    // The channels are taken out by value and laid down byte by byte, so the result does not
    // depend on how the machine orders the bytes of a QRgb.
    const uchar r = uchar(qRed(colour));
    const uchar g = uchar(qGreen(colour));
    const uchar b = uchar(qBlue(colour));
    const uchar a = uchar(qAlpha(colour));
    const uchar x = 0x5a; // a padding byte holds anything
    std::array<uchar, 4> bytes{};
    switch (format) {
    case Pixel::Format_ARGB8888:
    case Pixel::Format_ARGB8888_Premultiplied:
        bytes = {a, r, g, b};
        break;
    case Pixel::Format_XRGB8888:
        bytes = {x, r, g, b};
        break;
    case Pixel::Format_BGRA8888:
    case Pixel::Format_BGRA8888_Premultiplied:
        bytes = {b, g, r, a};
        break;
    case Pixel::Format_BGRX8888:
        bytes = {b, g, r, x};
        break;
    case Pixel::Format_ABGR8888:
        bytes = {a, b, g, r};
        break;
    case Pixel::Format_XBGR8888:
        bytes = {x, b, g, r};
        break;
    case Pixel::Format_RGBA8888:
        bytes = {r, g, b, a};
        break;
    case Pixel::Format_RGBX8888:
        bytes = {r, g, b, x};
        break;
    default:
        break;
    }
    std::memcpy(pixel, bytes.data(), 4);
}

// Compares the three colour channels, each on its own and with the tolerance included. Alpha is
// left out.
bool near(QRgb got, QRgb want, int tolerance) {
    return std::abs(qRed(got) - qRed(want)) <= tolerance &&
           std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
           std::abs(qBlue(got) - qBlue(want)) <= tolerance;
}

// Text for failure messages, without alpha; a test that cares about alpha has to compare it
// separately.
QString describe(QRgb c) {
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

} // namespace

// Each data-driven test builds a small frame in memory, unmaps it and hands it to toImage(), then
// compares pixels with colours known beforehand. Qt Test pairs a slot with the one of the same
// name ending in _data, which supplies its rows.
class tst_OrloVideoFrameConverter : public QObject {
    Q_OBJECT

private slots:
    void yuvFormats_data() {
        QTest::addColumn<Pixel>("format");
        QTest::addColumn<QVideoFrameFormat::ColorSpace>("space");
        QTest::addColumn<QVideoFrameFormat::ColorRange>("range");
        QTest::addColumn<int>("left"); // index into the colours below
        QTest::addColumn<int>("right");
        // BT.601 video range: red, blue, green, white, black, and BT.709 full range red and grey.
        const QList<Pixel> formats = {Pixel::Format_YUV420P,   Pixel::Format_YV12, Pixel::Format_YUV422P,
                                      Pixel::Format_YUV420P10, Pixel::Format_NV12, Pixel::Format_NV21,
                                      Pixel::Format_P010,      Pixel::Format_P016, Pixel::Format_YUYV,
                                      Pixel::Format_UYVY,      Pixel::Format_AYUV};
        const auto bt601 = QVideoFrameFormat::ColorSpace_BT601;
        const auto video = QVideoFrameFormat::ColorRange_Video;
        // Four rows for each format. Red stands once on the left and once on the right, so swapped
        // blocks would show, and the last row changes both matrix and range.
        for (Pixel format : formats) {
            const QByteArray name = QVideoFrameFormat::pixelFormatToString(format).toLatin1();
            QTest::newRow(name + ", red | blue") << format << bt601 << video << 0 << 1;
            QTest::newRow(name + ", green | white") << format << bt601 << video << 2 << 3;
            QTest::newRow(name + ", black | red") << format << bt601 << video << 4 << 0;
            QTest::newRow(name + ", BT.709 full range red | grey")
                << format << QVideoFrameFormat::ColorSpace_BT709 << QVideoFrameFormat::ColorRange_Full << 5
                << 6;
        }
    }
    void yuvFormats() {
        QFETCH(Pixel, format);
        QFETCH(QVideoFrameFormat::ColorSpace, space);
        QFETCH(QVideoFrameFormat::ColorRange, range);
        QFETCH(int, left);
        QFETCH(int, right);
        // Codes and the colours they stand for, worked out from the matrices by hand.
        const Yuv codes[] = {{81, 90, 240},  {41, 240, 110}, {145, 54, 34},  {235, 128, 128},
                             {16, 128, 128}, {54, 99, 255},  {128, 128, 128}};
        // Same order as the codes. Red in video range: 1.164 * (81 - 16) + 1.596 * (240 - 128) is
        // about 254.4, hence 254 and not 255.
        const QRgb colours[] = {qRgb(254, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 1),    qRgb(255, 255, 255),
                                qRgb(0, 0, 0),   qRgb(254, 0, 0), qRgb(128, 128, 128)};

        // Colour space and range are set before the frame is made, because the frame takes a copy
        // of the format; later changes to surface would not reach it.
        QVideoFrameFormat surface(QSize(kW, kH), format);
        surface.setColorSpace(space);
        surface.setColorRange(range);
        QVideoFrame frame(surface);
        QVERIFY(fillYuv(frame, format, codes[left], codes[right]));

        OrloVideoFrameConverter converter(1);
        QVERIFY(OrloVideoFrameConverter::converts(format));
        QString error;
        const QImage image = converter.toImage(frame, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(kW, kH));
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const QRgb want = colours[x < kW / 2 ? left : right];
                const QRgb got = image.pixel(x, y);
                // Two steps of tolerance leave room for rounding in the conversion. A wrong
                // matrix, wrong range or swapped chroma would be much further off for the
                // saturated colours.
                QVERIFY2(near(got, want, 2), qPrintable(QStringLiteral("at %1,%2: %3, not %4")
                                                            .arg(x)
                                                            .arg(y)
                                                            .arg(describe(got), describe(want))));
            }
        }
        // The frame is let go of: it maps again.
        QVERIFY(frame.map(QVideoFrame::ReadOnly));
        frame.unmap();
    }

    void rgbFormats_data() {
        QTest::addColumn<Pixel>("format");
        QTest::addColumn<bool>("alpha");
        // The flag says whether the fourth byte is alpha or padding, and with it whether the
        // picture must keep transparency or come out opaque.
        const QList<std::pair<Pixel, bool>> formats = {
            {Pixel::Format_ARGB8888, true},  {Pixel::Format_XRGB8888, false}, {Pixel::Format_BGRA8888, true},
            {Pixel::Format_BGRX8888, false}, {Pixel::Format_ABGR8888, true},  {Pixel::Format_XBGR8888, false},
            {Pixel::Format_RGBA8888, true},  {Pixel::Format_RGBX8888, false}};
        for (const auto &[format, alpha] : formats) {
            QTest::newRow(QVideoFrameFormat::pixelFormatToString(format).toLatin1()) << format << alpha;
        }
    }
    void rgbFormats() {
        QFETCH(Pixel, format);
        QFETCH(bool, alpha);
        // The last colour has four different values, so any two swapped bytes show, and its alpha
        // of 200 shows whether transparency survives.
        const QRgb colours[kW] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255),
                                  qRgba(12, 34, 56, 200)};
        QVideoFrame frame(QVideoFrameFormat(QSize(kW, kH), format));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                putRgb(frame.bits(0) + y * frame.bytesPerLine(0) + 4 * x, format, colours[x]);
            }
        }
        // Where Qt has an image format for the pixel format, it reads the bytes the same way.
        const QImage::Format qtFormat = QVideoFrameFormat::imageFormatFromPixelFormat(format);
        QImage qtView;
        if (qtFormat != QImage::Format_Invalid) {
            // The QImage constructor only wraps the mapped memory. copy() makes it independent
            // before unmap() ends access to those bytes.
            qtView = QImage(frame.bits(0), kW, kH, frame.bytesPerLine(0), qtFormat).copy();
        }
        frame.unmap();

        OrloVideoFrameConverter converter(1);
        QString error;
        const QImage image = converter.toImage(frame, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(kW, kH));
        for (int x = 0; x < kW; ++x) {
            // With a padding byte the picture must be opaque whatever that byte holds: alpha 200
            // becomes 255 while 12, 34, 56 stay as they are.
            const QRgb want = alpha ? colours[x] : (colours[x] | 0xff000000u);
            // No tolerance here, since the bytes are only reordered. Row 1 is read, so a wrong
            // line step would show too.
            QCOMPARE(describe(image.pixel(x, 1)), describe(want));
            QCOMPARE(qAlpha(image.pixel(x, 1)), qAlpha(want));
            if (!qtView.isNull()) {
                QCOMPARE(describe(image.pixel(x, 1)), describe(qtView.pixel(x, 1)));
            }
        }
    }

    // Two formats apart from the tables above. Grey 200 must stay 200: stretched from video range
    // it would be about 214. toImage() is called without an error string, which is optional.
    void greyAndJpeg() {
        QVideoFrame grey(QVideoFrameFormat(QSize(2, 1), Pixel::Format_Y8));
        QVERIFY(grey.map(QVideoFrame::WriteOnly));
        grey.bits(0)[0] = 0;
        grey.bits(0)[1] = 200;
        grey.unmap();
        OrloVideoFrameConverter converter(1);
        QImage image = converter.toImage(grey);
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(200, 200, 200));

        QImage source(16, 16, QImage::Format_RGB32);
        source.fill(qRgb(0, 0, 255));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(source.save(&buffer, "JPEG", 95));
        QVideoFrame compressed(QVideoFrameFormat(QSize(16, 16), Pixel::Format_Jpeg));
        // A JPEG frame's one plane holds the file, where the frame made here has room for it.
        if (!compressed.map(QVideoFrame::WriteOnly)) {
            QSKIP("this Qt makes a JPEG frame without memory");
        }
        if (compressed.mappedBytes(0) < jpeg.size()) {
            // QSKIP returns from the test, so the frame is unmapped first.
            compressed.unmap();
            QSKIP("this Qt gives a JPEG frame no room for the file");
        }
        // The plane may be larger than the file, so the decoder has to cope with bytes after the
        // end of the JPEG.
        std::memcpy(compressed.bits(0), jpeg.constData(), size_t(jpeg.size()));
        compressed.unmap();
        image = converter.toImage(compressed);
        QVERIFY(!image.isNull());
        // JPEG is lossy, hence the wider tolerance and a pixel well inside the even area.
        QVERIFY(near(image.pixel(8, 8), qRgb(0, 0, 255), 6));
    }

    // The picture comes the way round the frame says: rows stored bottom first are turned over.
    void bottomUpRowsComeUpright() {
        QVideoFrameFormat surface(QSize(1, 2), Pixel::Format_BGRX8888);
        // Has to be set before the frame is made from this format. It changes no bytes, only what
        // the row order means.
        surface.setScanLineDirection(QVideoFrameFormat::BottomToTop);
        QVideoFrame frame(surface);
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        putRgb(frame.bits(0), Pixel::Format_BGRX8888, qRgb(255, 0, 0));
        // The second row in memory is the upper one of the picture, so blue is expected at y = 0
        // and red below it.
        putRgb(frame.bits(0) + frame.bytesPerLine(0), Pixel::Format_BGRX8888, qRgb(0, 0, 255));
        frame.unmap();
        OrloVideoFrameConverter converter(1);
        const QImage image = converter.toImage(frame);
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(0, 1), qRgb(255, 0, 0));
    }

    void refused_data() {
        QTest::addColumn<Pixel>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("IMC1, not a camera's") << Pixel::Format_IMC1 << QSize(4, 2);
        QTest::newRow("no format") << Pixel::Format_Invalid << QSize(4, 2);
        // BGRX8888 is converted in rgbFormats(), so only the size can be the reason for refusal
        // here. The width is just past the limit.
        QTest::newRow("too wide") << Pixel::Format_BGRX8888 << QSize(OrloYuvConverter::kMaxSide + 2, 2);
    }
    // The frame is never filled: refusal must follow from format and size alone. A null image
    // without a reason would fail as well.
    void refused() {
        QFETCH(Pixel, format);
        QFETCH(QSize, size);
        const QVideoFrame frame(QVideoFrameFormat(size, format));
        OrloVideoFrameConverter converter(1);
        QString error;
        QVERIFY(converter.toImage(frame, &error).isNull());
        QVERIFY(!error.isEmpty());
    }
};

// QImage and QVideoFrame need no window system here, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_OrloVideoFrameConverter)
#include "tst_OrloVideoFrameConverter.moc"
