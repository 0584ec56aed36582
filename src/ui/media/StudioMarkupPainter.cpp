/*
 * Turns an annotation's points into a path and strokes it twice, a dark rim first and the colour
 * on top, so it stays visible on similar backgrounds. Points must already be in the painter's
 * coordinates, and sizes scale with the stroke width. A pen item with a single point gets an empty
 * path from shapePath, so drawItem paints it as a dot before asking for one.
 */
#include "StudioMarkupPainter.h"

#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace StudioMarkupPainter {

namespace {
// Each wing leaves the shaft by this angle, so the arrow tip opens by 56 degrees.
constexpr double kWingAngle = 0.4886921905584123; // 28 degrees
} // namespace

QColor outlineColor() {
    return QColor(10, 8, 12, 122);
}

QPainterPath shapePath(StudioMarkupTool tool, const QList<QPointF> &points, double w, double minShapeSize) {
    QPainterPath path;
    const qsizetype n = points.size();
    if (n == 0) {
        return path;
    }
    switch (tool) {
    case StudioMarkupTool::crop:
        return path;
    case StudioMarkupTool::pen:
        if (n < 2) {
            return path;
        }
        path.moveTo(points.first());
        // Inner samples act as control points and the curve passes through the midpoints between
        // them, where neighbouring pieces share a tangent. Two samples skip the loop and give a
        // straight line.
        for (qsizetype j = 1; j + 1 < n; ++j) {
            const QPointF mid = (points[j] + points[j + 1]) / 2.0;
            path.quadTo(points[j], mid);
        }
        path.lineTo(points.last());
        return path;
    case StudioMarkupTool::arrow: {
        if (n < 2) {
            return path;
        }
        const QPointF a = points.first();
        const QPointF b = points.last();
        path.moveTo(a);
        path.lineTo(b);
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (len > 0.75 * w) {
            const double theta = std::atan2(b.y() - a.y(), b.x() - a.x());
            // With w = 5 the head stays between 12 and 22.5: a length of 50 gives 18, while 100
            // would give 36 and is cut to 22.5.
            const double head = std::min(std::max(2.4 * w, 0.36 * len), 4.5 * w);
            path.moveTo(b - head * QPointF(std::cos(theta - kWingAngle), std::sin(theta - kWingAngle)));
            path.lineTo(b);
            path.lineTo(b - head * QPointF(std::cos(theta + kWingAngle), std::sin(theta + kWingAngle)));
        }
        return path;
    }
    case StudioMarkupTool::rect:
    case StudioMarkupTool::circle: {
        if (n < 2) {
            return path;
        }
        const QPointF a = points.first();
        const QPointF b = points.last();
        // Start and end may lie in any direction from each other, so the corners are sorted first.
        const QRectF r(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                       std::abs(b.y() - a.y()));
        // One side above the minimum is enough, so a long flat shape is kept.
        if (!(r.width() > minShapeSize || r.height() > minShapeSize)) {
            return path;
        }
        if (tool == StudioMarkupTool::rect) {
            // With w = 5, a short side of 40 gives a radius of 5.6, and one of 100 is capped at 8.
            const double radius = std::min(0.14 * std::min(r.width(), r.height()), 1.6 * w);
            path.addRoundedRect(r, radius, radius);
        } else {
            path.addEllipse(r);
        }
        return path;
    }
    }
    return path;
}

void drawItem(QPainter &painter, StudioMarkupTool tool, const QList<QPointF> &points, const QColor &color,
              const Style &style) {
    if (points.isEmpty() || tool == StudioMarkupTool::crop) {
        return;
    }
    const double w = style.width;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (tool == StudioMarkupTool::pen && points.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.dotOutlineColor);
        // At w = 10 the radii are 8.5 and 5.8, leaving a rim of 2.7 around the dot.
        painter.drawEllipse(points.first(), 0.85 * w, 0.85 * w);
        painter.setBrush(color);
        painter.drawEllipse(points.first(), 0.58 * w, 0.58 * w);
        painter.restore();
        return;
    }
    const QPainterPath path = shapePath(tool, points, w, style.minShapeSize);
    if (!path.isEmpty()) {
        painter.setBrush(Qt::NoBrush);
        // The rim must be drawn first. At w = 10 it is 16.2 wide and shows 3.1 on either side of
        // the line.
        QPen rim(outlineColor(), 1.62 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        rim.setMiterLimit(10);
        painter.setPen(rim);
        painter.drawPath(path);
        QPen line(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        line.setMiterLimit(10);
        painter.setPen(line);
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace StudioMarkupPainter
