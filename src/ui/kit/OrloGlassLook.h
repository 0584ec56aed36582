#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>

// The crystal glass drawn behind (and around) a control: a translucent material, a tinted gradient
// fill, a gradient rim inside the outline and a drop shadow. Everything here is plain geometry and
// numbers, so the painter and the tests share one source.
namespace OrloGlassLook {

enum class Shape { Circle, Capsule, RoundedRectangle };

// "circle", "capsule", "roundedRectangle" (any case); anything else is a capsule.
Shape shapeFromName(const QString &name);
QString shapeName(Shape shape);

// The opacities of the look for one palette. The fill runs top to bottom white(top) -> white(middle)
// -> black(bottom); the rim runs from the top-left to the bottom-right corner through three whites.
struct Opacities {
    double fillTop = 0;    // white
    double fillMiddle = 0; // white; from the tint
    double fillBottom = 0; // black
    double rimFirst = 0;   // white
    double rimMiddle = 0;  // white
    double rimLast = 0;    // white
    double shadow = 0;     // black
    bool operator==(const Opacities &) const = default;
};
Opacities opacities(bool isDark, double tintOpacity);

// The middle fill stop: dark min(tint, 0.11), light min(tint + 0.08, 0.22); no lower bound.
double middleFillOpacity(bool isDark, double tintOpacity);

// The outline of the shape in rect. A circle is the largest circle centred in rect; a capsule has
// half the shorter side as its corner radius; a rounded rectangle uses cornerRadius (capped at half
// the shorter side).
QPainterPath outline(Shape shape, const QRectF &rect, double cornerRadius = 0);

// Where the rim's centre line runs: the outline inset by half the stroke width, so the stroke stays
// inside the view and never grows it.
QRectF rimRect(const QRectF &bounds, double strokeWidth);
// The rim's corner radius for a rounded rectangle, shrunk with the inset.
double rimCornerRadius(double cornerRadius, double strokeWidth);

// The stand-in for the blur material: a translucent fill of the palette's tone, stronger when no real
// blur lies under it (the software renderer draws no effects).
QColor materialColor(bool isDark, bool overRealBlur);

// The shadow's offset: never sideways; shadowY downwards (a non-finite value counts as 0).
QPointF shadowOffset(double shadowY);
// How far the shadow can reach outside the view on any side.
double shadowBleed(double shadowRadius, double shadowY);
// The Gaussian's standard deviation for a blur radius.
double shadowSigma(double shadowRadius);

// The backdrop blur halves its picture up to six times (level 1 is the picture, level n is 2^(n-1)
// times smaller, each halving blurred) and mixes five successive levels: `first` is the first of them
// (1 or 2) and weights[k] the share of level first + k, summing to 1. A larger radius moves the mix
// to smaller levels, smoothly; a non-finite or negative radius counts as 0.
struct BlurLevels {
    int first = 1;
    std::array<double, 5> weights{};
    bool operator==(const BlurLevels &) const = default;
};
BlurLevels blurLevels(double radius);

} // namespace OrloGlassLook
