#pragma once

#include "StudioMarkupTool.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// Draws one annotation whose points are already mapped to the painter's coordinates. The canvas and
// the exported result draw the same shapes with a few different values, passed in here.
namespace StudioMarkupPainter {

// The dark rim under every annotation line (sRGB 10, 8, 12 at alpha 122/255).
QColor outlineColor();

struct Style {
    double width = 3;        // line width w of the item colour; the rim is 1.62 w
    QColor dotOutlineColor;  // outer disc of a one-point pen stroke
    double minShapeSize = 1; // a rect or ellipse is drawn only when wider or taller than this
};

// The shape's path (empty when nothing is drawn: the crop tool, a one-point shape, a pen dot, a shape
// below the size test). Arrow heads appear when the shaft is longer than 0.75 w.
QPainterPath shapePath(StudioMarkupTool tool, const QList<QPointF> &points, double width,
                       double minShapeSize);

void drawItem(QPainter &painter, StudioMarkupTool tool, const QList<QPointF> &points, const QColor &color,
              const Style &style);

} // namespace StudioMarkupPainter
