/*
 * Paints one layer of a glass surface, chosen by the part, with the outlines and numbers of
 * OrloGlassLook. The setters go through assign(), which emits lookChanged on a real change; the
 * constructor ties that signal to update(), and paint() then hands the item's size and pixel ratio
 * to paintLayer(). The shadow is the costly layer: it is drawn as an alpha mask, blurred on the
 * CPU and kept in a cache under a text key.
 */
#include "ui/kit/OrloGlassPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box blur pass over an 8-bit alpha plane, horizontally or vertically.
void boxBlur(std::vector<uchar> &src, std::vector<uchar> &dst, int w, int h, int radius, bool horizontal) {
    // Copies instead of just returning, because the caller reads its result from dst.
    if (radius <= 0) {
        dst = src;
        return;
    }
    const int span = 2 * radius + 1;
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? src[size_t(line) * w + i] : src[size_t(i) * w + line];
        };
        auto out = [&](int i) -> uchar & {
            return horizontal ? dst[size_t(line) * w + i] : dst[size_t(i) * w + line];
        };
        int sum = 0;
        // The window starts centred on sample 0. Samples beyond the line count as 0, so alpha
        // fades towards the image's borders.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < len) ? at(i) : 0;
        for (int i = 0; i < len; ++i) {
            // Adding half the span rounds to nearest: with radius 1 a sum of 5 gives (5 + 1) / 3 =
            // 2. The mean cannot exceed 255, so it fits the byte.
            out(i) = uchar((sum + span / 2) / span);
            const int add = i + radius + 1;
            const int drop = i - radius;
            // Sliding the sum by one sample in and one out keeps the cost per pixel independent of
            // the radius. The dropped sample is read after its place in the output was written, so
            // src and dst must be different buffers.
            sum += (add < len ? at(add) : 0) - (drop >= 0 ? at(drop) : 0);
        }
    }
}

// Three box passes approximate a Gaussian of the given sigma.
void gaussianBlur(std::vector<uchar> &plane, int w, int h, double sigma) {
    if (sigma <= 0.0)
        return;
    // A box of span s has variance (s * s - 1) / 12, so three of them reach sigma squared when s =
    // sqrt(4 * sigma * sigma + 1); the radius is (s - 1) / 2. Sigma 5 gives s = 10.05 and radius
    // 5. The minimum of 1 keeps a tiny positive sigma from having no effect.
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    std::vector<uchar> tmp(plane.size());
    for (int pass = 0; pass < 3; ++pass) {
        // Each horizontal pass writes to tmp and each vertical one back to plane, so the result
        // ends up in plane.
        boxBlur(plane, tmp, w, h, radius, true);
        boxBlur(tmp, plane, w, h, radius, false);
    }
}

} // namespace

OrloGlassPainter::OrloGlassPainter(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &OrloGlassPainter::lookChanged, this, [this] { update(); });
}

template <typename T> void OrloGlassPainter::assign(T &field, const T &value) {
    if (field == value)
        return;
    field = value;
    Q_EMIT lookChanged();
}

void OrloGlassPainter::setPart(Part v) {
    assign(m_part, v);
}
void OrloGlassPainter::setShape(const QString &v) {
    // Compared after parsing, so another spelling of the current shape, such as "CAPSULE" for a
    // capsule, emits nothing.
    assign(m_shape, OrloGlassLook::shapeFromName(v));
}
void OrloGlassPainter::setCornerRadius(qreal v) {
    assign(m_cornerRadius, v);
}
void OrloGlassPainter::setDark(bool v) {
    assign(m_dark, v);
}
void OrloGlassPainter::setTintOpacity(qreal v) {
    assign(m_tintOpacity, v);
}
void OrloGlassPainter::setStrokeWidth(qreal v) {
    assign(m_strokeWidth, v);
}
void OrloGlassPainter::setShadowRadius(qreal v) {
    assign(m_shadowRadius, v);
}
void OrloGlassPainter::setShadowY(qreal v) {
    assign(m_shadowY, v);
}
void OrloGlassPainter::setOverRealBlur(bool v) {
    assign(m_overRealBlur, v);
}

qreal OrloGlassPainter::bleed() const {
    // With the defaults, shadow radius 10 and y 4, this is 3 * 5 + 4 = 19.
    return m_part == Shadow ? OrloGlassLook::shadowBleed(m_shadowRadius, m_shadowY) : 0.0;
}

QRectF OrloGlassPainter::glassRect() const {
    const qreal b = bleed();
    return QRectF(0, 0, width(), height()).adjusted(b, b, -b, -b);
}

QImage OrloGlassPainter::shadowImage(OrloGlassLook::Shape shape, const QSize &imageSize, const QRectF &rect,
                                     double cornerRadius, double sigma, double opacity) {
    if (imageSize.isEmpty())
        return {};
    QImage mask(imageSize, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // The opacity goes into the mask before the blur, so the blurred alpha needs no further
        // scaling.
        p.fillPath(OrloGlassLook::outline(shape, rect, cornerRadius),
                   QColor::fromRgbF(0, 0, 0, float(std::clamp(opacity, 0.0, 1.0))));
    }
    return blurAlpha(mask, sigma);
}

QImage OrloGlassPainter::blurAlpha(const QImage &alpha, double sigma) {
    QImage mask = alpha.convertToFormat(QImage::Format_Alpha8);
    const int w = mask.width();
    const int h = mask.height();
    std::vector<uchar> plane(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::copy_n(mask.constScanLine(y), w, plane.begin() + ptrdiff_t(y) * w);
    gaussianBlur(plane, w, h, sigma);
    for (int y = 0; y < h; ++y)
        std::copy_n(plane.begin() + ptrdiff_t(y) * w, w, mask.scanLine(y));
    return mask;
}

void OrloGlassPainter::paintLayer(QPainter *painter, const QSizeF &size, qreal dpr) {
    using namespace OrloGlassLook;
    const qreal b = bleed();
    const QRectF glass = QRectF(QPointF(0, 0), size).adjusted(b, b, -b, -b);
    // A shadow item must be larger than twice its bleed both ways, or nothing is drawn: more than
    // 38 with the default numbers.
    if (glass.width() <= 0 || glass.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const Opacities o = opacities(m_dark, m_tintOpacity);

    switch (m_part) {
    case Shadow: {
        const QSize px(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
        // The palette enters through o.shadow, and the tint is left out because it does not affect
        // the shadow. Any new input to the shadow image has to join this key, or a stale image is
        // drawn.
        const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8")
                                .arg(px.width())
                                .arg(px.height())
                                .arg(int(m_shape))
                                .arg(m_cornerRadius)
                                .arg(m_shadowRadius)
                                .arg(m_shadowY)
                                .arg(o.shadow)
                                .arg(dpr);
        if (key != m_shadowKey) {
            const QPointF offset = shadowOffset(m_shadowY);
            // The mask is drawn in device pixels, so the rectangle, corner radius and sigma are
            // all scaled by dpr. The downward shift stays within the image because the bleed
            // includes it.
            const QRectF r(glass.topLeft() * dpr + offset * dpr, glass.size() * dpr);
            m_shadowCache = shadowImage(m_shape, px, r, m_cornerRadius * dpr,
                                        shadowSigma(m_shadowRadius) * dpr, o.shadow);
            // Makes drawImage() show the image at its logical size; at a ratio of 2 it would
            // otherwise come out twice as large.
            m_shadowCache.setDevicePixelRatio(dpr);
            m_shadowKey = key;
        }
        painter->drawImage(QPointF(0, 0), m_shadowCache);
        break;
    }
    case Fill: {
        const QPainterPath path = outline(m_shape, glass, m_cornerRadius);
        // The material goes down first and the gradient is blended over it along the same path.
        painter->fillPath(path, materialColor(m_dark, m_overRealBlur));
        QLinearGradient g(glass.topLeft(), glass.bottomLeft());
        g.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, float(std::clamp(o.fillTop, 0.0, 1.0))));
        g.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, float(std::clamp(o.fillMiddle, 0.0, 1.0))));
        g.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, float(std::clamp(o.fillBottom, 0.0, 1.0))));
        painter->fillPath(path, g);
        break;
    }
    case Rim: {
        // A QPen of width 0 is cosmetic and would still draw a one-pixel line.
        if (m_strokeWidth <= 0)
            return;
        const QRectF r = rimRect(glass, m_strokeWidth);
        const QPainterPath path = outline(m_shape, r, rimCornerRadius(m_cornerRadius, m_strokeWidth));
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, float(o.rimFirst)));
        g.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, float(o.rimMiddle)));
        g.setColorAt(1.0, QColor::fromRgbF(1, 1, 1, float(o.rimLast)));
        QPen pen(QBrush(g), m_strokeWidth);
        painter->strokePath(path, pen);
        break;
    }
    case Mask:
        painter->fillPath(outline(m_shape, glass, m_cornerRadius), Qt::white);
        break;
    }
}

void OrloGlassPainter::paint(QPainter *painter) {
    // An item outside a window has no screen to ask, so it is drawn at ratio 1.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    paintLayer(painter, size(), dpr);
}
