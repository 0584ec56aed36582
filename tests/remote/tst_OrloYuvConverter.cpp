// Our own Y'CbCr to RGB conversion (the fallback where the scene graph does not convert planes): every
// format, matrix and range against the shader's formula worked out in double precision here, with
// each pixel taking the chroma sample that covers it; against swscale's accurate conversion too; the
// same picture whether shared over threads or not; and bad input refused with a reason, nothing
// written.

#include "remote/OrloYuvConverter.h"

#include <QTest>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Matrix = OrloRemotePicture::Matrix;

// Planes filled with a fixed pseudo-random pattern that reaches both ends of the code range (so
// results clip; `legal` keeps limited-range codes within 16..235 and 16..240), with rows padded beyond
// the picture.
struct TestPlanes {
    // Owns the memory that source points into, so a Source copied out of here is only good while
    // these buffers live unchanged.
    std::array<QByteArray, 3> bytes;
    OrloYuvConverter::Source source;

    // Draws every plane in turn from one seeded sequence, so the same arguments give the same
    // planes in every run and a failing pixel can be reproduced.
    TestPlanes(QSize size, int bitDepth, int shiftX, int shiftY, bool interleaved, Matrix matrix, bool full,
               bool legal = false) {
        OrloYuvConverter::Source &s = source;
        s.size = size;
        s.bitDepth = bitDepth;
        s.chromaShiftX = shiftX;
        s.chromaShiftY = shiftY;
        s.interleavedChroma = interleaved;
        s.matrix = matrix;
        s.fullRange = full;
        const int sampleBytes = bitDepth > 8 ? 2 : 1;
        // Chroma sizes round up, so an odd edge still has a sample to cover it: 33 luma columns at
        // shift 1 give (33 + 1) >> 1 = 17 chroma columns, not 16.
        const int cw = (size.width() + (1 << shiftX) - 1) >> shiftX;
        const int ch = (size.height() + (1 << shiftY) - 1) >> shiftY;
        quint32 seed = 12345;
        // One 8-bit code step at this depth: 4 for 10 bits, which turns the limits 16 and 235 into
        // 64 and 940.
        const int unit = 1 << (bitDepth - 8);
        // The seed is captured by reference, so each call moves the one sequence on. With full
        // range, legal changes nothing, as every code is then in range.
        auto next = [&seed, bitDepth, unit, limited = legal && !full](bool chroma) {
            const int low = limited ? 16 * unit : 0;
            const int high = limited ? (chroma ? 240 : 235) * unit : (1 << bitDepth) - 1;
            // The unsigned product wraps modulo 2^32, which is well defined. The low bits of such
            // a generator repeat quickly, so the results below are taken from bit 8 upwards.
            seed = seed * 1664525u + 1013904223u;
            // Of 16 equally treated values, 0 picks the low end and 1 the high end, so about one
            // sample in eight lies at an extreme and the clipping paths are exercised often.
            const int r = int(seed >> 8) % 16;
            // Mostly anywhere, sometimes at the very ends.
            return r == 0 ? low : r == 1 ? high : low + int((seed >> 12) % quint32(high - low + 1));
        };
        const int planes = interleaved ? 2 : 3;
        for (int i = 0; i < planes; ++i) {
            // An interleaved chroma row holds U and V in pairs, so it has twice as many samples as
            // chroma columns: 17 columns make 34 samples.
            const int w = (i == 0 ? size.width() : cw) * (i > 0 && interleaved ? 2 : 1);
            const int h = i == 0 ? size.height() : ch;
            // The padding differs by plane: a 64-wide 8-bit 4:2:0 picture has strides 78, 48 and
            // 50, so using one plane's stride for another shifts the rows. It is also even, which
            // keeps each row of 16-bit samples on an even address.
            const qsizetype stride = qsizetype(w) * sampleBytes + 14 + 2 * i;
            QByteArray &b = bytes[size_t(i)];
            // The padding keeps this filler value, while the loops below overwrite just the
            // samples of the picture.
            b = QByteArray(stride * h, char(0x5a));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int v = next(i > 0);
                    char *p = b.data() + y * stride + x * sampleBytes;
                    if (sampleBytes == 1) {
                        *p = char(v);
                    } else {
                        // Low byte first whatever the host's order, to agree with sample() and
                        // with the LE formats that swsFormatOf() names.
                        p[0] = char(v & 0xff);
                        p[1] = char(v >> 8);
                    }
                }
            }
            // Taken after the last write to the buffer, so nothing later in the constructor can
            // move the data under the pointer.
            s.data[size_t(i)] = reinterpret_cast<const uchar *>(b.constData());
            s.stride[size_t(i)] = stride;
            s.bytes[size_t(i)] = b.size();
        }
    }

    // Here x counts samples, not pixels: for interleaved chroma the caller passes 2 * cx for U and
    // 2 * cx + 1 for V.
    int sample(int plane, int x, int y) const {
        const uchar *row = source.data[size_t(plane)] + qsizetype(y) * source.stride[size_t(plane)];
        return source.bitDepth > 8 ? row[2 * x] | (row[2 * x + 1] << 8) : row[x];
    }

    // The shader's formula for the pixel, in levels 0..255 before rounding.
    std::array<double, 3> reference(int x, int y) const {
        const OrloYuvConverter::Source &s = source;
        // The BT.601 weights, kept for any matrix that is neither of the two tested below. Only
        // red and blue are listed, since the three weights add up to 1 and green follows.
        double kr = 0.299;
        double kb = 0.114;
        if (s.matrix == Matrix::Bt709) {
            kr = 0.2126;
            kb = 0.0722;
        } else if (s.matrix == Matrix::Bt2020) {
            kr = 0.2627;
            kb = 0.0593;
        }
        // No interpolation between chroma samples: at shift 1, pixels 4 and 5 both take chroma
        // column 2.
        const int cx = x >> s.chromaShiftX;
        const int cy = y >> s.chromaShiftY;
        const int yc = sample(0, x, y);
        const int uc = s.interleavedChroma ? sample(1, 2 * cx, cy) : sample(1, cx, cy);
        const int vc = s.interleavedChroma ? sample(1, 2 * cx + 1, cy) : sample(2, cx, cy);
        const double unit = std::ldexp(1.0, s.bitDepth - 8);
        const double maxCode = std::ldexp(1.0, s.bitDepth) - 1;
        // Limited range maps 16 to 0 and 235 to 1 at 8 bits, 64 and 940 at 10 bits. Codes outside
        // go below 0 or above 1 and are left so until the final clamp.
        const double luma = s.fullRange ? yc / maxCode : (yc - 16 * unit) / (219 * unit);
        // Centred on 128 steps, so limited codes 16..240 give -0.5..0.5. For example, 240 gives
        // 112 / 224 = 0.5.
        const double cb = (uc - 128 * unit) / (s.fullRange ? maxCode : 224 * unit);
        const double cr = (vc - 128 * unit) / (s.fullRange ? maxCode : 224 * unit);
        const double kg = 1 - kr - kb;
        const double r = luma + 2 * (1 - kr) * cr;
        const double b = luma + 2 * (1 - kb) * cb;
        // Solves luma = kr * r + kg * g + kb * b for green. It needs r and b unclamped; clamping
        // them first would shift green wherever they clip. With BT.601 limited, Y 16, U 128 and V
        // 240, r is 1.402 * 0.5 = 0.701 and g is about -0.357, which becomes 0.
        const double g = (luma - kr * r - kb * b) / kg;
        auto level = [](double v) {
            // Clamped but not rounded, so the 0.701 above stays 178.755, and a perfectly rounded
            // result may still differ from it by up to half a level.
            return 255 * std::clamp(v, 0.0, 1.0);
        };
        return {level(r), level(g), level(b)};
    }
};

// The largest difference of one channel from the reference, in levels; -1 if alpha is not opaque.
double worstAgainstReference(const TestPlanes &planes, const QImage &image, QPoint *where) {
    // The rows are read as QRgb, so the image must have a 32-bit format. If no pixel differs at
    // all, where is left as the caller set it.
    double worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255) {
                *where = QPoint(x, y);
                // Stops at the first pixel that is not opaque. The caller has to test for the
                // negative value as well as the upper bound, or this would pass as a tiny
                // difference.
                return -1;
            }
            const std::array<double, 3> ref = planes.reference(x, y);
            const double d = std::max({std::abs(qRed(row[x]) - ref[0]), std::abs(qGreen(row[x]) - ref[1]),
                                       std::abs(qBlue(row[x]) - ref[2])});
            // Strictly greater, so where names the first of several equally bad pixels.
            if (d > worst) {
                worst = d;
                *where = QPoint(x, y);
            }
        }
    }
    return worst;
}

// Gives AV_PIX_FMT_NONE for a layout with no match here, such as 12-bit planes; swscaleImage()
// then returns a null image and the comparison is skipped.
AVPixelFormat swsFormatOf(const OrloYuvConverter::Source &s) {
    if (s.interleavedChroma) {
        return s.bitDepth == 8 && s.chromaShiftX == 1 && s.chromaShiftY == 1 ? AV_PIX_FMT_NV12
                                                                             : AV_PIX_FMT_NONE;
    }
    // Packs both shifts into one number: 3 is chroma halved both ways, 2 halved in width only, 0
    // not halved. The remaining value, 1, is halved in height only and has no format here.
    const int key = s.chromaShiftX * 2 + s.chromaShiftY;
    if (s.bitDepth == 8) {
        return key == 3   ? AV_PIX_FMT_YUV420P
               : key == 2 ? AV_PIX_FMT_YUV422P
               : key == 0 ? AV_PIX_FMT_YUV444P
                          : AV_PIX_FMT_NONE;
    }
    if (s.bitDepth == 10) {
        return key == 3   ? AV_PIX_FMT_YUV420P10LE
               : key == 2 ? AV_PIX_FMT_YUV422P10LE
               : key == 0 ? AV_PIX_FMT_YUV444P10LE
                          : AV_PIX_FMT_NONE;
    }
    return AV_PIX_FMT_NONE;
}

// swscale's accurate conversion (nearest chroma sample, full precision) of the same planes.
QImage swscaleImage(const OrloYuvConverter::Source &s) {
    const AVPixelFormat format = swsFormatOf(s);
    if (format == AV_PIX_FMT_NONE) {
        return {};
    }
    const int w = s.size.width();
    const int h = s.size.height();
    // Source and target sizes are equal, so no scaling takes place. BGRA in memory reads as a QRgb
    // on a little-endian host, which is what worstBetween() relies on.
    SwsContext *sws =
        sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                       nullptr, nullptr, nullptr);
    if (!sws) {
        return {};
    }
    const int cs = s.matrix == Matrix::Bt709    ? SWS_CS_ITU709
                   : s.matrix == Matrix::Bt2020 ? SWS_CS_BT2020
                                                : SWS_CS_DEFAULT;
    // The source range follows the planes, while the RGB side is full range. Brightness 0 and 1 <<
    // 16 for contrast and saturation are neutral, as 1 << 16 is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, sws_getCoefficients(cs), s.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // The width is rounded up to a multiple of 32 (1366 becomes 1376), which leaves vector code
    // room beyond the last pixel of a row. The extra columns are cut off on return.
    QImage wide((w + 31) & ~31, h, QImage::Format_RGB32);
    const uint8_t *src[4] = {s.data[0], s.data[1], s.interleavedChroma ? nullptr : s.data[2], nullptr};
    const int srcStride[4] = {int(s.stride[0]), int(s.stride[1]), s.interleavedChroma ? 0 : int(s.stride[2]),
                              0};
    uint8_t *dst[4] = {wide.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(wide.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return wide.copy(0, 0, w, h);
}

// Walks the size of a, so b must be at least as large. Alpha is left out of the comparison.
int worstBetween(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
            worst = std::max(worst, d);
        }
    }
    return worst;
}

} // namespace

// Lets a test row carry the enum through addColumn and QFETCH. It has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(OrloRemotePicture::Matrix)

class tst_OrloYuvConverter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one named the same plus _data, and runs the test once for each
    // row that one adds.
    void matchesShaderFormula_data();
    void matchesShaderFormula();
    void threadsGiveTheSamePicture();
    void refusesBadInput_data();
    void refusesBadInput();
};

void tst_OrloYuvConverter::matchesShaderFormula_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<int>("shiftX");
    QTest::addColumn<int>("shiftY");
    QTest::addColumn<bool>("interleaved");
    QTest::addColumn<Matrix>("matrix");
    QTest::addColumn<bool>("full");

    struct Layout {
        const char *name;
        int bitDepth, shiftX, shiftY;
        bool interleaved;
    };
    // Eight layouts by three matrices by two ranges make 48 rows.
    const Layout layouts[] = {{"4:2:0", 8, 1, 1, false},         {"4:2:2", 8, 1, 0, false},
                              {"4:4:4", 8, 0, 0, false},         {"NV12", 8, 1, 1, true},
                              {"4:2:0 10-bit", 10, 1, 1, false}, {"4:2:2 10-bit", 10, 1, 0, false},
                              {"4:4:4 10-bit", 10, 0, 0, false}, {"4:2:0 12-bit", 12, 1, 1, false}};
    const std::pair<const char *, Matrix> matrices[] = {
        {"BT.601", Matrix::Bt601}, {"BT.709", Matrix::Bt709}, {"BT.2020", Matrix::Bt2020}};
    for (const Layout &l : layouts) {
        for (const auto &[matrixName, matrix] : matrices) {
            for (const bool full : {false, true}) {
                // Width and height are even here, so these rows are compared with swscale as well,
                // except the 12-bit ones, for which swsFormatOf() has no format.
                QTest::addRow("%s, %s, %s", l.name, matrixName, full ? "full" : "limited")
                    << QSize(64, 48) << l.bitDepth << l.shiftX << l.shiftY << l.interleaved << matrix << full;
            }
        }
    }
    // Odd sizes: the last chroma column and row cover one luma sample only.
    QTest::newRow("4:2:0, odd width and height")
        << QSize(33, 17) << 8 << 1 << 1 << false << Matrix::Bt709 << false;
    QTest::newRow("NV12, odd width and height")
        << QSize(33, 17) << 8 << 1 << 1 << true << Matrix::Bt601 << true;
    QTest::newRow("4:2:2 10-bit, odd width")
        << QSize(35, 8) << 10 << 1 << 0 << false << Matrix::Bt2020 << false;
    // Rows done in groups of 16, then 8, then one by one.
    QTest::newRow("4:2:0, 45 wide") << QSize(45, 9) << 8 << 1 << 1 << false << Matrix::Bt709 << true;
    // 45 is 2 * 16 + 8 + 5, so each group size and the single pixels all get a turn. An odd width
    // also keeps these rows out of the swscale comparison.
    QTest::newRow("4:4:4 10-bit, 45 wide") << QSize(45, 9) << 10 << 0 << 0 << false << Matrix::Bt601 << false;
    // The smallest picture: chroma rounds up to 1 x 1 too, and no group of pixels fits.
    QTest::newRow("1 x 1") << QSize(1, 1) << 8 << 1 << 1 << false << Matrix::Bt601 << false;
    QTest::newRow("1366 wide") << QSize(1366, 24) << 8 << 1 << 1 << false << Matrix::Bt709 << false;
}

void tst_OrloYuvConverter::matchesShaderFormula() {
    QFETCH(QSize, size);
    QFETCH(int, bitDepth);
    QFETCH(int, shiftX);
    QFETCH(int, shiftY);
    QFETCH(bool, interleaved);
    QFETCH(Matrix, matrix);
    QFETCH(bool, full);
    // Built without legal, so limited-range planes also hold codes outside their range and the
    // clipping is checked.
    const TestPlanes planes(size, bitDepth, shiftX, shiftY, interleaved, matrix, full);
    OrloYuvConverter converter;
    QString error;
    const QImage image = converter.toImage(planes.source, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), size);
    QPoint where;
    const double worst = worstAgainstReference(planes, image, &where);
    // The lower bound catches the -1 for a pixel that is not opaque. The two levels leave room for
    // rounding, as the reference is not rounded.
    QVERIFY2(
        worst >= 0 && worst <= 2,
        qPrintable(QStringLiteral("%1 levels off at (%2, %3)").arg(worst).arg(where.x()).arg(where.y())));

    // swscale's accurate conversion, which this one replaces, agrees too where it does not wrap
    // around (it does on codes beyond the limited range); on even sizes only, as its packed output
    // does not take odd ones in the same way.
    const TestPlanes legal(size, bitDepth, shiftX, shiftY, interleaved, matrix, full, true);
    // Null for odd sizes and also for layouts that swsFormatOf() does not know; both skip the
    // check below.
    const QImage reference =
        size.width() % 2 == 0 && size.height() % 2 == 0 ? swscaleImage(legal.source) : QImage();
    if (!reference.isNull()) {
        const int offSwscale = worstBetween(converter.toImage(legal.source), reference);
        QVERIFY2(offSwscale <= 2, qPrintable(QStringLiteral("%1 levels off swscale").arg(offSwscale)));
    }
}

void tst_OrloYuvConverter::threadsGiveTheSamePicture() {
    // Tall enough for four bands, with an odd number of rows (the bands start on chroma rows).
    for (const int shiftY : {1, 0}) {
        // 769 rows at shift 1 need 385 chroma rows, the last covering a single luma row. At shift
        // 0 each luma row has its own chroma row.
        const TestPlanes planes(QSize(1366, 769), 8, 1, shiftY, false, Matrix::Bt709, false);
        OrloYuvConverter shared(4);
        OrloYuvConverter single(1);
        QString error;
        const QImage a = shared.toImage(planes.source, &error);
        QVERIFY2(!a.isNull(), qPrintable(error));
        const QImage b = single.toImage(planes.source, &error);
        QVERIFY2(!b.isNull(), qPrintable(error));
        // Exact, with no tolerance: where a band begins or ends must not alter a single pixel.
        QCOMPARE(a, b);
        QPoint where;
        // Equality alone would also hold if both pictures were wrong in the same way, so one of
        // them is checked against the formula.
        QVERIFY(worstAgainstReference(planes, a, &where) <= 2);
    }
}

void tst_OrloYuvConverter::refusesBadInput_data() {
    // The fault is a key that refusesBadInput() turns into one change to good input, and the
    // reason is a fragment the error text must contain. A new key needs a branch there, and one
    // for a bad target must end in "Target".
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty picture") << "empty"
                                   << "empty";
    QTest::newRow("wider than 8192") << "wide"
                                     << "larger than 8192";
    QTest::newRow("taller than 8192") << "tall"
                                      << "larger than 8192";
    QTest::newRow("16-bit samples") << "depth16"
                                    << "not taken";
    QTest::newRow("7-bit samples") << "depth7"
                                   << "not taken";
    QTest::newRow("chroma quartered") << "shift2"
                                      << "subsampling";
    QTest::newRow("no V plane") << "noV"
                                << "plane 2 is missing";
    QTest::newRow("luma rows shorter than the picture") << "shortStride"
                                                        << "shorter than";
    QTest::newRow("chroma plane cut short") << "shortU"
                                            << "plane 1 holds";
    QTest::newRow("absurd stride") << "hugeStride"
                                   << "plane 0 holds";
    QTest::newRow("16-bit samples on an odd address") << "odd16"
                                                      << "even addresses";
    QTest::newRow("target too small") << "smallTarget"
                                      << "target";
    QTest::newRow("target rows too short") << "narrowTarget"
                                           << "target";
    QTest::newRow("no target") << "noTarget"
                               << "target";
}

void tst_OrloYuvConverter::refusesBadInput() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    // The address rule concerns two-byte samples, so this case alone starts from 10-bit planes.
    const bool deep = fault == QLatin1String("odd16");
    TestPlanes planes(QSize(64, 48), deep ? 10 : 8, 1, 1, false, Matrix::Bt601, false);
    // A copy, so the branches below spoil the description and leave the planes as they are. Its
    // pointers still lead into planes, which must outlive it.
    OrloYuvConverter::Source s = planes.source;
    // Declared outside the branch that fills it, because s.data[0] may point into it until the end
    // of the test.
    QByteArray shifted;
    if (fault == QLatin1String("empty")) {
        s.size = QSize(0, 48);
    } else if (fault == QLatin1String("wide")) {
        // One beyond the limit. The buffers still hold a 64 x 48 picture, so the refusal must come
        // before any sample is read.
        s.size = QSize(8193, 48);
    } else if (fault == QLatin1String("tall")) {
        s.size = QSize(64, 100000);
    } else if (fault == QLatin1String("depth16")) {
        s.bitDepth = 16;
    } else if (fault == QLatin1String("depth7")) {
        s.bitDepth = 7;
    } else if (fault == QLatin1String("shift2")) {
        s.chromaShiftX = 2;
    } else if (fault == QLatin1String("noV")) {
        s.data[2] = nullptr;
    } else if (fault == QLatin1String("shortStride")) {
        // One byte less than the 64 that a luma row needs.
        s.stride[0] = 63;
    } else if (fault == QLatin1String("shortU")) {
        // Takes away a whole row, 48 bytes, leaving 1104. Even without padding after the last row,
        // the plane needs 23 * 48 + 32 = 1136, so it is too short however the end is counted.
        s.bytes[1] -= s.stride[1];
    } else if (fault == QLatin1String("hugeStride")) {
        // Multiplied by the rows of the picture this goes past the range of qsizetype, so a size
        // check that simply multiplies would overflow. The row expects the ordinary answer that
        // the plane holds too little.
        s.stride[0] = std::numeric_limits<qsizetype>::max() / 2;
    } else if (fault == QLatin1String("odd16")) {
        // Two spare bytes: one for the shift to an odd address, one left over at the end. The
        // samples themselves are unchanged, so the address is the only fault.
        shifted = QByteArray(planes.bytes[0].size() + 2, '\0');
        std::memcpy(shifted.data() + 1, planes.bytes[0].constData(), size_t(planes.bytes[0].size()));
        s.data[0] = reinterpret_cast<const uchar *>(shifted.constData()) + 1;
    }
    OrloYuvConverter converter(4);
    QString error;
    // The source is good in these cases, so the refusal can only be about the target.
    if (fault.endsWith(QLatin1String("Target"))) {
        QImage target(64, 48, QImage::Format_RGB32);
        target.fill(Qt::magenta);
        // Shares its pixels with target until target.bits() detaches it, after which this image
        // keeps the untouched magenta.
        const QImage before = target;
        // One pixel short: 64 * 4 * 48 = 12288 bytes become 12284.
        const qsizetype bytes =
            fault == QLatin1String("smallTarget") ? target.sizeInBytes() - 4 : target.sizeInBytes();
        // 252 bytes, one pixel less than the 256 a row of 64 takes.
        const qsizetype stride = fault == QLatin1String("narrowTarget") ? 63 * 4 : target.bytesPerLine();
        uchar *dst = fault == QLatin1String("noTarget") ? nullptr : target.bits();
        QVERIFY(!converter.convert(s, dst, stride, bytes, &error));
        QCOMPARE(target, before.copy());
    } else {
        // check() needs no converter and answers with the reason, so an empty string would mean
        // the source was accepted.
        QVERIFY(!OrloYuvConverter::check(s).isEmpty());
        QImage target(64, 48, QImage::Format_RGB32);
        target.fill(Qt::magenta);
        const QImage before = target.copy();
        // A full-size target is passed, so the source is the only thing to refuse. The magenta
        // must survive, which shows that nothing was written before the refusal.
        QVERIFY(!converter.convert(s, target.bits(), target.bytesPerLine(), target.sizeInBytes(), &error));
        QCOMPARE(target, before);
        QString again;
        // Both ways in have to refuse, and with the same words.
        QVERIFY(converter.toImage(s, &again).isNull());
        QCOMPARE(again, error);
    }
    // Shared by both branches. It guards against a refusal for some other reason than the one the
    // row is about.
    QVERIFY2(error.contains(reason), qPrintable(error));
}

// Supplies main(). The moc output is included after it because the Q_OBJECT class is defined in
// this source file, and that output needs the full class.
QTEST_MAIN(tst_OrloYuvConverter)
#include "tst_OrloYuvConverter.moc"
