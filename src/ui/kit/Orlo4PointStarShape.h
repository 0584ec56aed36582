#pragma once

#include <QPainterPath>
#include <QRectF>

// The slender four-pointed sparkle of the wordmark: four tips at the radius, the sides bowed in
// towards the centre. Always square and centred in the rectangle it is fitted into.
struct Orlo4PointStarShape {
    static QPainterPath path(const QRectF &rect);
};
