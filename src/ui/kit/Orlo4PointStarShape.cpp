/*
 * Draws four quadratic curves clockwise from the top tip, with control points near the centre. A
 * 40 by 20 rectangle gives r 10 and k 2.4; an empty one gives an empty path.
 */
#include "ui/kit/Orlo4PointStarShape.h"

#include <algorithm>

QPainterPath Orlo4PointStarShape::path(const QRectF &rect) {
    QPainterPath p;
    const double r = std::min(rect.width(), rect.height()) * 0.5;
    if (!(r > 0))
        return p;
    const double k = r * 0.24;
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    p.moveTo(cx, cy - r);
    p.quadTo(cx + k, cy - k, cx + r, cy);
    p.quadTo(cx + k, cy + k, cx, cy + r);
    p.quadTo(cx - k, cy + k, cx - r, cy);
    p.quadTo(cx - k, cy - k, cx, cy - r);
    p.closeSubpath();
    return p;
}
