/*
 * Fits the turned picture into the canvas, converts between canvas points and unit coordinates,
 * and works out which crop handle a drag takes and what crop it leaves. The fitted rectangle links
 * the two systems: chooseHandle compares canvas points, while dragCrop divides the movement by
 * that rectangle and calculates in units. Ratio locks are defined in picture pixels, so they need
 * the turned picture's dimensions as well. Nothing is stored between calls.
 */
#include "StudioGeometry.h"

#include <algorithm>
#include <cmath>

namespace StudioGeometry {

namespace {
double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
} // namespace

// Only exactly 90 and 270 swap the sides; -90 or 450 would take the unswapped branch, so the angle
// has to be within one turn. The lower bound of 1 keeps fitScale from dividing by zero.
QSizeF rotatedImageDimensions(QSizeF sourceSize, int rotationDeg) {
    const double w = sourceSize.width();
    const double h = sourceSize.height();
    if (rotationDeg == 90 || rotationDeg == 270) {
        return {std::max(h, 1.0), std::max(w, 1.0)};
    }
    return {std::max(w, 1.0), std::max(h, 1.0)};
}

// The smaller ratio wins so that both sides fit, and small pictures are enlarged too. The margins
// are totals for both sides together. With a 440 x 328 canvas and an 800 x 400 picture, the height
// allows 300 / 400 = 0.75 and the width 400 / 800 = 0.5, so the scale is 0.5.
static double fitScale(QSizeF canvas, QSizeF dims) {
    return std::min(std::max(canvas.height() - kVerticalMargin, 1.0) / dims.height(),
                    std::max(canvas.width() - kHorizontalMargin, 1.0) / dims.width());
}

QRectF fittedImageRect(QSizeF canvas, QSizeF dims) {
    if (!(canvas.width() > 1 && canvas.height() > 1)) {
        return {};
    }
    const double scale = fitScale(canvas, dims);
    const double w = dims.width() * scale;
    const double h = dims.height() * scale;
    // In the same example the 400 x 200 result starts at (20, 64).
    return {canvas.width() / 2 - w / 2, canvas.height() / 2 - h / 2, w, h};
}

// Has to use the same scale as fittedImageRect, or the turned picture would not fill its
// rectangle.
QSizeF drawnSize(QSizeF sourceSize, QSizeF canvas, QSizeF dims) {
    if (!(canvas.width() > 1 && canvas.height() > 1)) {
        return {};
    }
    const double scale = fitScale(canvas, dims);
    return {sourceSize.width() * scale, sourceSize.height() * scale};
}

QPointF unitToCanvas(QPointF unit, const QRectF &r) {
    return {r.left() + unit.x() * r.width(), r.top() + unit.y() * r.height()};
}

QRectF cropScreenRect(const QRectF &c, const QRectF &r) {
    return {r.left() + c.left() * r.width(), r.top() + c.top() * r.height(), c.width() * r.width(),
            c.height() * r.height()};
}

// The inverse of unitToCanvas for points on the picture. The divisor is at least 1, so an empty
// rectangle causes no division by zero.
QPointF screenToNormPoint(QPointF p, const QRectF &r) {
    return {clamp01((p.x() - r.left()) / std::max(r.width(), 1.0)),
            clamp01((p.y() - r.top()) / std::max(r.height(), 1.0))};
}

QRectF aspectFit(const QRectF &crop, StudioCropRatio ratio, QSizeF dims) {
    const std::optional<double> rho = StudioCropRatios::lockedAspect(ratio);
    if (!rho) {
        return crop;
    }
    // The ratio holds for pixels, not units, so the crop is converted, shortened on its longer
    // side and converted back. A full crop of an 800 x 400 picture locked to square becomes 400 x
    // 400 pixels, which is 0.5 x 1 in units with its left edge at 0.25.
    const double cw = dims.width() * crop.width();
    const double ch = dims.height() * crop.height();
    QSizeF px = ch < cw / *rho ? QSizeF(*rho * ch, ch) : QSizeF(cw, cw / *rho);
    const double nw = std::min(std::max(px.width() / dims.width(), 0.05), 1.0);
    const double nh = std::min(std::max(px.height() / dims.height(), 0.05), 1.0);
    // The centre is kept unless that would push the rectangle over a border, in which case it
    // slides back inside.
    const double ox = std::min(std::max(crop.center().x() - nw / 2, 0.0), std::max(1 - nw, 0.0));
    const double oy = std::min(std::max(crop.center().y() - nh / 2, 0.0), std::max(1 - nh, 0.0));
    return {ox, oy, nw, nh};
}

QPointF rotatePointClockwise(QPointF p) {
    return {clamp01(1 - p.y()), clamp01(p.x())};
}

// The old bottom edge becomes the left one and the old left edge the top one. A crop from (0.1,
// 0.2) to (0.5, 0.6) turns into (0.4, 0.1) to (0.8, 0.5). Capping the minimum at 0.95 leaves room
// for the smallest side of 0.05.
QRectF rotateCropClockwise(const QRectF &c) {
    const double newMinX = std::min(std::max(1 - c.bottom(), 0.0), 0.95);
    const double newMinY = std::min(std::max(c.left(), 0.0), 0.95);
    const double newMaxX = std::min(std::max(1 - c.top(), newMinX + 0.05), 1.0);
    const double newMaxY = std::min(std::max(c.right(), newMinY + 0.05), 1.0);
    return {newMinX, newMinY, newMaxX - newMinX, newMaxY - newMinY};
}

// Distances are canvas points, so the targets keep their size whatever the picture's scale. In a
// 40 x 40 crop the centre is 28.3 from the corners and misses them, but it is 20 from the left
// edge and takes that handle, not pan.
CropDragHandle chooseHandle(QPointF s, const QRectF &c) {
    const auto dist = [&s](double x, double y) {
        return std::hypot(s.x() - x, s.y() - y);
    };
    const double dTL = dist(c.left(), c.top());
    const double dTR = dist(c.right(), c.top());
    const double dBL = dist(c.left(), c.bottom());
    const double dBR = dist(c.right(), c.bottom());
    const double m = std::min({dTL, dTR, dBL, dBR});
    if (m <= kCornerHitRadius) {
        // The exact comparison works because m is a copy of one of the four distances. Ties go to
        // the earlier test.
        if (m == dTL) {
            return CropDragHandle::tl;
        }
        if (m == dTR) {
            return CropDragHandle::tr;
        }
        if (m == dBL) {
            return CropDragHandle::bl;
        }
        return CropDragHandle::br;
    }
    // The band runs past both ends of the edge, so a start slightly beyond a corner can still take
    // the edge.
    if (c.top() - kEdgeHitBand <= s.y() && s.y() <= c.bottom() + kEdgeHitBand) {
        if (std::abs(s.x() - c.left()) <= kEdgeHitBand) {
            return CropDragHandle::left;
        }
        if (std::abs(s.x() - c.right()) <= kEdgeHitBand) {
            return CropDragHandle::right;
        }
    }
    if (c.left() - kEdgeHitBand <= s.x() && s.x() <= c.right() + kEdgeHitBand) {
        if (std::abs(s.y() - c.top()) <= kEdgeHitBand) {
            return CropDragHandle::top;
        }
        if (std::abs(s.y() - c.bottom()) <= kEdgeHitBand) {
            return CropDragHandle::bottom;
        }
    }
    if (c.contains(s)) {
        return CropDragHandle::pan;
    }
    return CropDragHandle::none;
}

// Works from the crop at the drag's start and the total movement, so clamping in one step does not
// add up over later ones. First the handle's edges move within their limits, then a ratio lock
// recalculates the size from a fixed corner.
QRectF dragCrop(CropDragHandle handle, const QRectF &start, QSizeF translation, const QRectF &imgRect,
                StudioCropRatio ratio, QSizeF dims) {
    using H = CropDragHandle;
    if (handle == H::none) {
        return start;
    }
    const double w1 = std::max(imgRect.width(), 1.0);
    const double h1 = std::max(imgRect.height(), 1.0);
    // The minimum side in units: 36 points are 0.09 of a 400 point picture. A 1000 point picture
    // would give 0.036 and is raised to 0.05.
    const double minW = std::clamp(kMinCropPoints / w1, 0.05, 0.9);
    const double minH = std::clamp(kMinCropPoints / h1, 0.05, 0.9);
    const double dx = translation.width() / w1;
    const double dy = translation.height() / h1;
    const double x0 = start.left(), y0 = start.top(), X0 = start.right(), Y0 = start.bottom();
    double x = x0, y = y0, X = X0, Y = Y0;

    const bool movesLeft = handle == H::tl || handle == H::bl || handle == H::left;
    const bool movesRight = handle == H::tr || handle == H::br || handle == H::right;
    const bool movesTop = handle == H::tl || handle == H::tr || handle == H::top;
    const bool movesBottom = handle == H::bl || handle == H::br || handle == H::bottom;
    if (movesLeft) {
        x = std::min(std::max(x0 + dx, 0.0), std::max(X0 - minW, 0.0));
    }
    if (movesTop) {
        y = std::min(std::max(y0 + dy, 0.0), std::max(Y0 - minH, 0.0));
    }
    if (movesRight) {
        X = std::max(X0 + dx, x0 + minW);
        // The border at 1 limits the edge only while the minimum width fits before it; otherwise
        // the minimum width decides.
        X = x0 + minW > 1 ? x0 + minW : std::min(X, 1.0);
    }
    if (movesBottom) {
        Y = std::max(Y0 + dy, y0 + minH);
        Y = y0 + minH > 1 ? y0 + minH : std::min(Y, 1.0);
    }
    // Panning limits the origin and carries the size along, so the crop stops at a border without
    // shrinking. This is also why the ratio step skips it.
    if (handle == H::pan) {
        const double w0 = X0 - x0;
        const double h0 = Y0 - y0;
        x = std::min(std::max(x0 + dx, 0.0), std::max(1 - w0, 0.0));
        y = std::min(std::max(y0 + dy, 0.0), std::max(1 - h0, 0.0));
        X = x + w0;
        Y = y + h0;
    }

    const std::optional<double> rho = StudioCropRatios::lockedAspect(ratio);
    if (rho && handle != H::pan) {
        // Unit height per unit width at the locked ratio. For a square on an 800 x 400 picture k
        // is 2: 0.25 wide and 0.5 high are both 200 pixels.
        const double k = dims.width() / (*rho * dims.height());
        double w = 0, h = 0;
        if (handle == H::left || handle == H::right) {
            w = X - x;
            h = w * k;
            // If the derived height passes the bottom, the height is cut and the width
            // recalculated. With k = 2, y = 0.5 and w = 0.4, the height 0.8 becomes 0.5 and the
            // width 0.25.
            if (y + h > 1) {
                h = 1 - y;
                w = h / k;
            }
        } else if (handle == H::top || handle == H::bottom) {
            h = Y - y;
            w = h / k;
            if (x + w > 1) {
                w = 1 - x;
                h = w * k;
            }
        } else {
            // At a corner the width alone sets the size; the vertical movement is replaced by the
            // derived height.
            w = X - x;
            h = w * k;
        }
        // The second correction can only enlarge the width, so it does not undo the first.
        if (w < minW) {
            w = minW;
            h = minW * k;
        }
        if (h < minH) {
            h = minH;
            w = minH / k;
        }
        // The room from the fixed corner to the border, capped at the wanted size. For tl with X =
        // 0.3 and w = 0.4, only 0.3 is available.
        double fitW = 0, fitH = 0;
        switch (handle) {
        case H::tl:
            fitW = X - std::max(X - w, 0.0);
            fitH = Y - std::max(Y - h, 0.0);
            break;
        case H::tr:
            fitW = std::min(x + w, 1.0) - x;
            fitH = Y - std::max(Y - h, 0.0);
            break;
        case H::bl:
            fitW = X - std::max(X - w, 0.0);
            fitH = std::min(y + h, 1.0) - y;
            break;
        default:
            fitW = std::min(x + w, 1.0) - x;
            fitH = std::min(y + h, 1.0) - y;
            break;
        }
        // The largest width that respects both limits. With k = 2, fitW = 0.4 and fitH = 0.5 it is
        // 0.25, and the height is 0.5. Ratio and border take precedence over the minimum sides
        // here.
        const double wp = std::min(fitH / k, fitW);
        const double hp = wp * k;
        switch (handle) {
        case H::tl:
            x = X - wp;
            y = Y - hp;
            break;
        case H::tr:
            X = x + wp;
            y = Y - hp;
            break;
        case H::bl:
            x = X - wp;
            Y = y + hp;
            break;
        // Serves br and the four edge handles, which all build the size from the top-left corner.
        default:
            X = x + wp;
            Y = y + hp;
            break;
        }
    }
    return {x, y, std::max(X - x, kSmallestStoredSide), std::max(Y - y, kSmallestStoredSide)};
}

double canvasStrokeWidth(const QRectF &imgRect) {
    // A longer side of 1000 gives 5.2; at 400 the result would be 2.08, so 2.4 applies.
    return std::max(std::max(imgRect.width(), imgRect.height()) * 0.0052, 2.4);
}

} // namespace StudioGeometry
