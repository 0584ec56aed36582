/*
 * Decodes pictures, turns them upright and renders the edited result. Pixels are read as stored,
 * and their orientation stays a text entry on the QImage until normalizedUpImage applies it while
 * scaling. Rendering starts from such an upright copy, rotates, crops and shrinks it in one
 * painter pass, then draws the markup on top in output pixels. Sizes are worked out as displayed,
 * so stored pixels need width and height exchanged after a quarter turn.
 */
#include "OrloBitmapHelper.h"

#include "StudioMarkupPainter.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace OrloBitmapHelper {

namespace {

// Where the reader's transformation rides along with the pixels.
const QString kTransformKey = QStringLiteral("ovalin-orientation");

// Qt sets the Rotate90 bit in the 270 degree turn and both mirrored quarter turns too, so one test
// covers them.
bool swapsAxes(QImageIOHandler::Transformations t) {
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

QImage readFrom(QImageReader &reader) {
    // With auto transform on, read() would turn the pixels itself and the tag added below would
    // get them turned a second time.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    const QImageIOHandler::Transformations t = reader.transformation();
    return t == QImageIOHandler::TransformationNone ? image : withTransformation(image, t);
}

// Maps a pixel rectangle of size (pw, ph) through the orientation, as the reader would turn it: mirror
// first, then a quarter turn clockwise.
QTransform orientationTransform(QImageIOHandler::Transformations t, double pw, double ph) {
    // Factors multiplied on the right act later. With all three flags on a 4 by 2 image, corner
    // (0, 0) goes to (4, 0), (4, 2) and then (0, 4), the bottom left of the 2 by 4 result: a 270
    // degree turn.
    QTransform m;
    if (t.testFlag(QImageIOHandler::TransformationMirror)) {
        m = m * QTransform(-1, 0, 0, 1, pw, 0);
    }
    if (t.testFlag(QImageIOHandler::TransformationFlip)) {
        m = m * QTransform(1, 0, 0, -1, 0, ph);
    }
    if (t.testFlag(QImageIOHandler::TransformationRotate90)) {
        m = m * QTransform(0, 1, -1, 0, ph, 0); // (x, y) -> (ph - y, x)
    }
    return m;
}

int roundedSide(double v) {
    return std::max(static_cast<int>(std::round(v)), 1);
}

} // namespace

QImage readImage(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    return readFrom(reader);
}

QImage readImageFile(const QString &path) {
    QImageReader reader(path);
    return readFrom(reader);
}

QImageIOHandler::Transformations transformationOf(const QImage &image) {
    bool ok = false;
    const int value = image.text(kTransformKey).toInt(&ok);
    // Mirror, flip and quarter turn are three bits, hence 0 to 7. A missing or unreadable entry
    // counts as no orientation.
    if (!ok || value < 0 || value > 7) {
        return QImageIOHandler::TransformationNone;
    }
    return QImageIOHandler::Transformations(value);
}

QImage withTransformation(const QImage &image, QImageIOHandler::Transformations transformation) {
    QImage tagged = image;
    tagged.setText(kTransformKey, transformation == QImageIOHandler::TransformationNone
                                      ? QString()
                                      : QString::number(int(transformation)));
    return tagged;
}

QSizeF displaySize(const QImage &image) {
    const double scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const QSizeF points(image.width() / scale, image.height() / scale);
    return swapsAxes(transformationOf(image)) ? points.transposed() : points;
}

QImage normalizedUpImage(const QImage &image, double maxEdge) {
    const QSizeF size = displaySize(image);
    const double w = size.width();
    const double h = size.height();
    if (image.isNull() || w <= 0 || h <= 0) {
        return image;
    }
    const double longest = std::max(w, h);
    // Never above 1, so small pictures are not enlarged. A stored 4000 by 3000 picture with a
    // quarter turn shows as 3000 by 4000; maxEdge 2048 gives 0.512, an output of 1536 by 2048, and
    // pixels scaled to 2048 by 1536 before turning.
    const double f = maxEdge < longest ? maxEdge / longest : 1.0;
    const QImageIOHandler::Transformations t = transformationOf(image);
    if (t == QImageIOHandler::TransformationNone && f == 1.0 && image.devicePixelRatio() == 1.0) {
        return image;
    }
    const int outW = roundedSide(w * f);
    const int outH = roundedSide(h * f);
    // Scale in the stored orientation first (area-averaged when shrinking), then turn by whole pixels
    // into a fresh image, which carries neither the orientation tag nor the reader's other metadata.
    const QSize stored = swapsAxes(t) ? QSize(outH, outW) : QSize(outW, outH);
    QImage scaled = image;
    if (scaled.size() != stored) {
        scaled = scaled.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // One pixel must equal one painter unit here; at ratio 2 the picture would be drawn at half
    // size.
    scaled.setDevicePixelRatio(1.0);
    QImage result(outW, outH, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setTransform(orientationTransform(t, stored.width(), stored.height()));
    painter.drawImage(QPointF(0, 0), scaled);
    painter.end();
    return result;
}

CropBounds clampedCrop(const QRectF &normCrop) {
    CropBounds b;
    // Stopping at 0.96 leaves room for the minimum side of 0.04. A crop from 0.5 back to 0.3
    // becomes 0.5 to 0.54, so cw and ch stay above zero and can be divided by.
    b.x = std::clamp(normCrop.left(), 0.0, 0.96);
    b.y = std::clamp(normCrop.top(), 0.0, 0.96);
    const double right = std::min(std::max(normCrop.right(), b.x + 0.04), 1.0);
    const double bottom = std::min(std::max(normCrop.bottom(), b.y + 0.04), 1.0);
    b.cw = right - b.x;
    b.ch = bottom - b.y;
    return b;
}

int normalizedRotation(int rotationDeg) {
    // The remainder keeps the sign: -90 needs the added turn to become 270, while 450 gives 90
    // directly.
    int r = rotationDeg % 360;
    if (r < 0) {
        r += 360;
    }
    return r;
}

double exportStrokeWidth(double outW, double outH, double cw, double ch) {
    // The long side the whole picture would have at this scale, so a tight crop does not thin the
    // strokes relative to the picture. Output 1000 by 800 with cw 0.5 and ch 1 gives 2000, a
    // stroke of 10.4.
    const double longSide = std::max(outW / cw, outH / ch);
    return std::min(std::max(0.0052 * longSide, 3.0), 14.0);
}

std::optional<QImage> renderCroppedAndAnnotatedImage(const QImage &src, int rotationDeg,
                                                     const QRectF &normCrop,
                                                     const QList<StudioMarkupItem> &markupItems,
                                                     double maxEdge) {
    const QSizeF size = displaySize(src);
    const double w = size.width();
    const double h = size.height();
    if (src.isNull() || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    // The picture as shown: upright, one pixel per point.
    const QImage upright = normalizedUpImage(src, std::max(w, h));
    const int r = normalizedRotation(rotationDeg);
    const bool quarter = r == 90 || r == 270;
    const double rw = std::max(quarter ? h : w, 1.0);
    const double rh = std::max(quarter ? w : h, 1.0);
    const CropBounds c = clampedCrop(normCrop);
    const double longest = std::max(rw * c.cw, rh * c.ch);
    const double s = longest > maxEdge ? maxEdge / longest : 1.0;
    const int outW = roundedSide(rw * c.cw * s);
    const int outH = roundedSide(rh * c.ch * s);

    QImage out(outW, outH, QImage::Format_RGB32);
    out.fill(Qt::white); // what shows through transparent pixels
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.save();
    // Painter steps reach the points in reverse order: the picture, centred on the origin, is
    // rotated, moved so that its turned box starts at (0, 0), shifted by the crop corner and
    // scaled last. The edges of the output image do the actual cropping.
    painter.scale(s, s);
    painter.translate(-c.x * rw, -c.y * rh);
    painter.translate(rw / 2, rh / 2);
    if (r != 0) {
        painter.rotate(r);
    }
    painter.drawImage(QRectF(-w / 2, -h / 2, w, h), upright);
    painter.restore();

    if (!markupItems.isEmpty()) {
        StudioMarkupPainter::Style style;
        style.width = exportStrokeWidth(outW, outH, c.cw, c.ch);
        style.dotOutlineColor = QColor(10, 8, 12, 115);
        style.minShapeSize = 1;
        for (const StudioMarkupItem &item : markupItems) {
            QList<QPointF> mapped;
            mapped.reserve(item.points.size());
            for (const QPointF &p : item.points) {
                // Points are fractions of the turned picture. With c.x 0.25, c.cw 0.5 and outW
                // 800, an x of 0.5 lands at 400.
                mapped.append(QPointF(outW * (p.x() - c.x) / c.cw, outH * (p.y() - c.y) / c.ch));
            }
            StudioMarkupPainter::drawItem(painter, item.tool, mapped, item.uiColor, style);
        }
    }
    painter.end();
    return out;
}

} // namespace OrloBitmapHelper
