/*
 * Turns a video frame into an upright QImage. toImage refuses unlisted formats and bad sizes, maps
 * the frame, and then takes one of two ways: RGB, grey and JPEG frames become an image directly,
 * while YUV frames are only described as planes for m_yuv, which does the colour conversion.
 * Layouts not passed on as they are get rearranged in m_scratch first. The mapping and m_scratch
 * must both stay untouched until m_yuv has run. Flips and rotation come last, for every format
 * alike. A failure gives a null image and, if asked for, a reason.
 */
#include "platform/OrloVideoFrameConverter.h"

#include <QScopeGuard>
#include <QTransform>
#include <QVideoFrame>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace {

using Pixel = QVideoFrameFormat::PixelFormat;

// Where each colour of a 32-bit RGB pixel sits among its four bytes; -1: no alpha.
struct RgbLayout {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = -1;
    // The format whose 32-bit value reads 0xAARRGGBB; it also says whether the colours are
    // premultiplied, which are copied unchanged.
    QImage::Format format = QImage::Format_RGB32;
};

// Qt names these formats by their bytes in memory, first byte first.
std::optional<RgbLayout> rgbLayoutOf(Pixel format) {
    // The numbers are byte offsets of r, g, b and a: BGRA8888 has blue in byte 0 and red in byte
    // 2, hence 2, 1, 0, 3.
    switch (format) {
    case Pixel::Format_ARGB8888:
        return RgbLayout{1, 2, 3, 0, QImage::Format_ARGB32};
    case Pixel::Format_ARGB8888_Premultiplied:
        return RgbLayout{1, 2, 3, 0, QImage::Format_ARGB32_Premultiplied};
    case Pixel::Format_XRGB8888:
        return RgbLayout{1, 2, 3, -1, QImage::Format_RGB32};
    case Pixel::Format_BGRA8888:
        return RgbLayout{2, 1, 0, 3, QImage::Format_ARGB32};
    case Pixel::Format_BGRA8888_Premultiplied:
        return RgbLayout{2, 1, 0, 3, QImage::Format_ARGB32_Premultiplied};
    case Pixel::Format_BGRX8888:
        return RgbLayout{2, 1, 0, -1, QImage::Format_RGB32};
    case Pixel::Format_ABGR8888:
        return RgbLayout{3, 2, 1, 0, QImage::Format_ARGB32};
    case Pixel::Format_XBGR8888:
        return RgbLayout{3, 2, 1, -1, QImage::Format_RGB32};
    case Pixel::Format_RGBA8888:
        return RgbLayout{0, 1, 2, 3, QImage::Format_ARGB32};
    case Pixel::Format_RGBX8888:
        return RgbLayout{0, 1, 2, -1, QImage::Format_RGB32};
    default:
        return std::nullopt;
    }
}

// Whether `rows` rows of `rowBytes`, `stride` apart, fit into `bytes`; no overflow on absurd values.
bool rowsFit(qsizetype bytes, qsizetype stride, qsizetype rowBytes, int rows) {
    if (rows <= 0) {
        return true;
    }
    // Also keeps the subtraction below from going negative.
    if (stride < rowBytes || bytes < rowBytes) {
        return false;
    }
    // The last row needs only its pixels, not a whole stride: 3 rows of 100 bytes, 128 apart, need
    // 2 * 128 + 100 = 356 bytes, and (356 - 100) / 2 = 128 just passes. Dividing instead of
    // multiplying is what rules out the overflow.
    return rows == 1 || stride <= (bytes - rowBytes) / (rows - 1);
}

OrloRemotePicture::Matrix matrixOf(const QVideoFrameFormat &format) {
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT709:
        return OrloRemotePicture::Matrix::Bt709;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return OrloRemotePicture::Matrix::Bt2020;
    case QVideoFrameFormat::ColorSpace_BT601:
    case QVideoFrameFormat::ColorSpace_AdobeRgb:
        return OrloRemotePicture::Matrix::Bt601;
    // Leaves the switch for the choice by height: 576 rows still give BT.601, 720 give BT.709.
    case QVideoFrameFormat::ColorSpace_Undefined:
        break;
    }
    // Unsaid: the usual convention, BT.601 for standard definition and BT.709 above it.
    return format.frameHeight() > 576 ? OrloRemotePicture::Matrix::Bt709 : OrloRemotePicture::Matrix::Bt601;
}

// The mapped frame's plane `i`: start, bytes per row and bytes readable.
struct Plane {
    const uchar *data = nullptr;
    qsizetype stride = 0;
    qsizetype bytes = 0;
};

Plane planeOf(const QVideoFrame &frame, int i) {
    // A plane the frame lacks comes back with a null start and zero sizes, so toImage can ask for
    // three planes whatever the format.
    if (i >= frame.planeCount()) {
        return {};
    }
    return {frame.bits(i), frame.bytesPerLine(i), frame.mappedBytes(i)};
}

QImage refuse(QString *error, const QString &why) {
    if (error) {
        *error = why;
    }
    return {};
}

QImage rgbToImage(const Plane &p, QSize size, const RgbLayout &layout, QString *error) {
    const int w = size.width();
    const int h = size.height();
    if (!p.data || !rowsFit(p.bytes, p.stride, qsizetype(w) * 4, h)) {
        return refuse(
            error, QStringLiteral("the frame's rows are shorter than %1x%2 pixels of 4 bytes").arg(w).arg(h));
    }
    QImage image(size, layout.format);
    if (image.isNull()) {
        return refuse(error, QStringLiteral("no memory for a %1x%2 picture").arg(w).arg(h));
    }
    for (int y = 0; y < h; ++y) {
        const uchar *in = p.data + qsizetype(y) * p.stride;
        auto *out = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x, in += 4) {
            // Without alpha the fourth byte may hold anything, so it is replaced by full opacity.
            const quint32 alpha = layout.a < 0 ? 0xffu : in[layout.a];
            // Composed by shifts, so the value does not depend on the machine's byte order: the
            // BGRA bytes 10 20 30 ff (hex) become 0xff302010.
            out[x] =
                (alpha << 24) | (quint32(in[layout.r]) << 16) | (quint32(in[layout.g]) << 8) | in[layout.b];
        }
    }
    return image;
}

// A grey plane (Y8, or Y16 in the machine's byte order) as it is, full range.
QImage greyToImage(const Plane &p, QSize size, bool wide, QString *error) {
    const qsizetype rowBytes = qsizetype(size.width()) * (wide ? 2 : 1);
    // An odd stride would start every second row of 16-bit samples off its two-byte boundary.
    if (!p.data || !rowsFit(p.bytes, p.stride, rowBytes, size.height()) || (wide && (p.stride & 1) != 0)) {
        return refuse(error, QStringLiteral("the frame's grey plane is too short"));
    }
    // Wraps the mapped memory only for the conversion, which copies.
    const QImage grey(p.data, size.width(), size.height(), p.stride,
                      wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    QImage image = grey.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return refuse(error,
                      QStringLiteral("no memory for a %1x%2 picture").arg(size.width()).arg(size.height()));
    }
    return image;
}

} // namespace

// The thread count concerns m_yuv only; the pixel loops in this code run on the calling thread.
OrloVideoFrameConverter::OrloVideoFrameConverter(int threads) : m_yuv(threads) {}

OrloVideoFrameConverter::~OrloVideoFrameConverter() = default;

// Keep this in step with the switch in toImage: a format missing here is refused before it gets
// there, and one listed only here ends in that switch's default branch.
bool OrloVideoFrameConverter::converts(QVideoFrameFormat::PixelFormat format) {
    if (rgbLayoutOf(format)) {
        return true;
    }
    switch (format) {
    case Pixel::Format_YUV420P:
    case Pixel::Format_YV12:
    case Pixel::Format_YUV422P:
    case Pixel::Format_YUV420P10:
    case Pixel::Format_NV12:
    case Pixel::Format_NV21:
    case Pixel::Format_P010:
    case Pixel::Format_P016:
    case Pixel::Format_YUYV:
    case Pixel::Format_UYVY:
    case Pixel::Format_AYUV:
    case Pixel::Format_AYUV_Premultiplied:
    case Pixel::Format_Y8:
    case Pixel::Format_Y16:
    case Pixel::Format_Jpeg:
        return true;
    default:
        return false;
    }
}

QImage OrloVideoFrameConverter::toImage(const QVideoFrame &source, QString *error) {
    const Pixel format = source.pixelFormat();
    if (!converts(format)) {
        return refuse(error, QStringLiteral("pixel format %1 is not converted here").arg(int(format)));
    }
    const QSize size = source.size();
    // isEmpty() is true when either side is zero or negative, so the code below can count on at
    // least one row and one column.
    if (size.isEmpty() || size.width() > OrloYuvConverter::kMaxSide ||
        size.height() > OrloYuvConverter::kMaxSide) {
        return refuse(error,
                      QStringLiteral("a %1x%2 frame is not converted").arg(size.width()).arg(size.height()));
    }
    QVideoFrame frame(source); // shares the buffer; mapping needs a frame of its own
    if (!frame.map(QVideoFrame::ReadOnly)) {
        return refuse(error, QStringLiteral("the frame cannot be read"));
    }
    // The mapping is the shared buffer's: every way out lets go of it.
    const auto unmap = qScopeGuard([&frame] { frame.unmap(); });
    const int w = size.width();
    const int h = size.height();
    const Plane p0 = planeOf(frame, 0);
    const Plane p1 = planeOf(frame, 1);
    const Plane p2 = planeOf(frame, 2);

    QImage image;
    // What a branch below does not set keeps the default of Source, so each branch states only how
    // its layout differs.
    OrloYuvConverter::Source yuv;
    yuv.size = size;
    yuv.matrix = matrixOf(frame.surfaceFormat());
    yuv.fullRange = frame.surfaceFormat().colorRange() == QVideoFrameFormat::ColorRange_Full ||
                    frame.surfaceFormat().colorSpace() == QVideoFrameFormat::ColorSpace_AdobeRgb;
    // The order is Y, U, V whatever the frame's own order. With interleaved chroma the second slot
    // carries both colours and the third stays empty.
    const auto planar = [&](const Plane &y, const Plane &u, const Plane &v) {
        yuv.data = {y.data, u.data, v.data};
        yuv.stride = {y.stride, u.stride, v.stride};
        yuv.bytes = {y.bytes, u.bytes, v.bytes};
    };
    // Rounded up, so that an odd side keeps its last chroma sample: 5 columns of pixels have 3 of
    // chroma.
    const int cw2 = (w + 1) / 2; // chroma columns of half-width chroma
    const int ch2 = (h + 1) / 2;
    // Cleared by the branches that make the image themselves, so that m_yuv is not run over their
    // result.
    bool isYuv = true;

    if (const std::optional<RgbLayout> layout = rgbLayoutOf(format)) {
        image = rgbToImage(p0, size, *layout, error);
        isYuv = false;
    } else {
        switch (format) {
        case Pixel::Format_YUV420P:
        case Pixel::Format_YUV420P10:
            yuv.bitDepth = format == Pixel::Format_YUV420P10 ? 10 : 8;
            planar(p0, p1, p2);
            break;
        case Pixel::Format_YV12:
            // YV12 stores V before U, so planes 1 and 2 change places.
            planar(p0, p2, p1);
            break;
        case Pixel::Format_YUV422P:
            // 4:2:2 halves the chroma across but not down: each row of pixels has its own chroma
            // row.
            yuv.chromaShiftY = 0;
            planar(p0, p1, p2);
            break;
        case Pixel::Format_NV12:
            yuv.interleavedChroma = true;
            planar(p0, p1, {});
            break;
        case Pixel::Format_NV21: {
            // V before U: the chroma plane is copied with each pair turned round.
            const qsizetype rowBytes = qsizetype(cw2) * 2;
            if (!p1.data || !rowsFit(p1.bytes, p1.stride, rowBytes, ch2)) {
                return refuse(error, QStringLiteral("the frame's chroma plane is too short"));
            }
            // yuv will hold bare pointers into m_scratch, so it is sized before they are taken
            // and, being a member, outlives this block. One converter therefore serves one call at
            // a time.
            m_scratch.resize(size_t(rowBytes) * size_t(ch2));
            for (int y = 0; y < ch2; ++y) {
                const uchar *in = p1.data + qsizetype(y) * p1.stride;
                uchar *out = m_scratch.data() + qsizetype(y) * rowBytes;
                for (qsizetype x = 0; x < rowBytes; x += 2) {
                    // The bytes V0 U0 V1 U1 come out as U0 V0 U1 V1.
                    out[x] = in[x + 1];
                    out[x + 1] = in[x];
                }
            }
            yuv.interleavedChroma = true;
            planar(p0, {m_scratch.data(), rowBytes, qsizetype(m_scratch.size())}, {});
            break;
        }
        case Pixel::Format_P010:
        case Pixel::Format_P016: {
            // Samples in the high bits of 16: moved down to 12 bits (P010's low bits are zero anyway).
            const qsizetype yRow = qsizetype(w) * 2;
            // A chroma pair is two 16-bit samples, 4 bytes: a width of 5 has 3 pairs, so 12 bytes
            // beside a luma row of 10.
            const qsizetype cRow = qsizetype(cw2) * 4;
            if (!p0.data || !p1.data || !rowsFit(p0.bytes, p0.stride, yRow, h) ||
                !rowsFit(p1.bytes, p1.stride, cRow, ch2)) {
                return refuse(error, QStringLiteral("the frame's planes are too short"));
            }
            // Luma first and chroma right behind it, both without row padding: a 4x2 frame takes 8
            // * 2 + 8 * 1 = 24 bytes.
            m_scratch.resize(size_t(yRow) * size_t(h) + size_t(cRow) * size_t(ch2));
            const auto shift = [](const uchar *in, uchar *out, qsizetype bytes) {
                for (qsizetype i = 0; i + 1 < bytes; i += 2) {
                    quint16 sample = 0;
                    // Copied through memcpy because a uchar pointer promises no alignment for a
                    // quint16.
                    std::memcpy(&sample, in + i, 2);
                    // 0xABC0 becomes 0x0ABC; P016 loses its lowest four bits here, so 0xABCD gives
                    // 0x0ABC as well.
                    sample = quint16(sample >> 4);
                    std::memcpy(out + i, &sample, 2);
                }
            };
            uchar *luma = m_scratch.data();
            uchar *chroma = luma + yRow * h;
            for (int y = 0; y < h; ++y) {
                shift(p0.data + qsizetype(y) * p0.stride, luma + qsizetype(y) * yRow, yRow);
            }
            for (int y = 0; y < ch2; ++y) {
                shift(p1.data + qsizetype(y) * p1.stride, chroma + qsizetype(y) * cRow, cRow);
            }
            yuv.bitDepth = 12;
            yuv.interleavedChroma = true;
            planar({luma, yRow, yRow * h}, {chroma, cRow, cRow * ch2}, {});
            break;
        }
        case Pixel::Format_YUYV:
        case Pixel::Format_UYVY:
        case Pixel::Format_AYUV:
        case Pixel::Format_AYUV_Premultiplied: {
            // Packed: unpacked into three planes. YUYV and UYVY carry a chroma pair per two pixels,
            // AYUV one per pixel (its alpha is dropped: a camera's picture is opaque).
            const bool ayuv = format == Pixel::Format_AYUV || format == Pixel::Format_AYUV_Premultiplied;
            // The number of four-byte groups in a row, which is also the chroma width: for 5
            // pixels, YUYV has 3 groups (12 bytes) and AYUV 5 (20 bytes).
            const int cw = ayuv ? w : cw2;
            const qsizetype rowBytes = qsizetype(cw) * 4;
            if (!p0.data || !rowsFit(p0.bytes, p0.stride, rowBytes, h)) {
                return refuse(error, QStringLiteral("the frame's rows are too short"));
            }
            // Offsets of Y (first and second pixel), U and V within a group of four bytes.
            int y0 = 0;
            int y1 = 2;
            int u = 1;
            int v = 3;
            if (format == Pixel::Format_UYVY) {
                y0 = 1;
                y1 = 3;
                u = 0;
                v = 2;
            } else if (ayuv) {
                y0 = 1;
                // A group of AYUV holds a single pixel; the loop below does not read this offset
                // for it.
                y1 = -1;
                u = 2;
                v = 3;
            }
            const qsizetype lumaBytes = qsizetype(w) * h;
            const qsizetype chromaBytes = qsizetype(cw) * h;
            // One buffer for all three planes, Y then U then V, without padding: a 5x2 YUYV frame
            // takes 10 + 2 * 6 = 22 bytes.
            m_scratch.resize(size_t(lumaBytes + 2 * chromaBytes));
            uchar *luma = m_scratch.data();
            uchar *us = luma + lumaBytes;
            uchar *vs = us + chromaBytes;
            for (int y = 0; y < h; ++y) {
                const uchar *in = p0.data + qsizetype(y) * p0.stride;
                uchar *yRow = luma + qsizetype(y) * w;
                uchar *uRow = us + qsizetype(y) * cw;
                uchar *vRow = vs + qsizetype(y) * cw;
                for (qsizetype x = 0; x < cw; ++x, in += 4) {
                    if (ayuv) {
                        yRow[x] = in[y0];
                    } else {
                        yRow[2 * x] = in[y0];
                        // With an odd width the last group's second Y belongs to no pixel: for w =
                        // 5 and x = 2 the index would be 5. Written anyway, it would fall into the
                        // next row, or after the last row onto the first U sample.
                        if (2 * x + 1 < w) {
                            yRow[2 * x + 1] = in[y1];
                        }
                    }
                    uRow[x] = in[u];
                    vRow[x] = in[v];
                }
            }
            // Only YUYV and UYVY share chroma, and only between neighbours in a row.
            yuv.chromaShiftX = ayuv ? 0 : 1;
            yuv.chromaShiftY = 0;
            planar({luma, w, lumaBytes}, {us, cw, chromaBytes}, {vs, cw, chromaBytes});
            break;
        }
        case Pixel::Format_Y8:
        case Pixel::Format_Y16:
            image = greyToImage(p0, size, format == Pixel::Format_Y16, error);
            isYuv = false;
            break;
        case Pixel::Format_Jpeg:
            if (p0.data) {
                // fromData takes an int length, hence the cap. The picture gets the size coded in
                // the JPEG data, not the frame's.
                image = QImage::fromData(p0.data, int(std::min<qsizetype>(p0.bytes, INT_MAX)))
                            .convertToFormat(QImage::Format_RGB32);
            }
            // One check serves for a plane without data, bytes that do not decode and a failed
            // conversion, since converting a null image gives a null image.
            if (image.isNull()) {
                return refuse(error, QStringLiteral("the frame's JPEG picture cannot be read"));
            }
            isYuv = false;
            break;
        default:
            return refuse(error, QStringLiteral("pixel format %1 is not converted here").arg(int(format)));
        }
    }
    if (isYuv) {
        // Runs while the frame is still mapped, as yuv may point straight into its planes.
        image = m_yuv.toImage(yuv, error);
    }
    // The path that failed was given error already, so no reason is added here.
    if (image.isNull()) {
        return {};
    }

    // Upright, as the frame says it is to be shown.
    if (frame.surfaceFormat().scanLineDirection() == QVideoFrameFormat::BottomToTop || frame.mirrored()) {
        // The first flag flips left to right, the second top to bottom; a frame with both set is
        // flipped both ways in one pass.
        image = image.mirrored(frame.mirrored(),
                               frame.surfaceFormat().scanLineDirection() == QVideoFrameFormat::BottomToTop);
    }
    if (frame.rotationAngle() != QVideoFrame::Rotation0) {
        // The enum's value is the angle in degrees, clockwise. A quarter turn swaps the sides, so
        // 640x480 comes out as 480x640.
        image = image.transformed(QTransform().rotate(qreal(int(frame.rotationAngle()))));
    }
    return image;
}
