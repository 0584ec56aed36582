/*
 * Paints the overlay back to front: dimming, corner brackets, then the scan line. All three are
 * placed from reticleRect(), so they follow the item's size together. Nothing here runs an
 * animation: a setter stores a changed value, signals it and requests a repaint.
 */
#include "ui/media/QrReticleOverlayView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QrReticleOverlayView::QrReticleOverlayView(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void QrReticleOverlayView::setAccentColor(const QColor &color) {
    if (m_accentColor == color)
        return;
    m_accentColor = color;
    emit accentColorChanged();
    update();
}

void QrReticleOverlayView::setScanOffset(double offset) {
    if (m_scanOffset == offset)
        return;
    m_scanOffset = offset;
    emit scanOffsetChanged();
    update();
}

QRectF QrReticleOverlayView::reticleRect(double width, double height) {
    const double side = kSideFraction * std::min(width, height);
    return QRectF(width / 2 - side / 2, height / 2 - side / 2, side, side);
}

// In a 300 × 500 overlay the square's side is 192 and its top 154; offset -0.38 puts the line's
// top at 250 - 1 - 72.96 = 176.04.
QRectF QrReticleOverlayView::scanLineRect(double width, double height, double offset) {
    const QRectF square = reticleRect(width, height);
    const double side = square.width();
    // Leaves 12 free at each end; the clamp keeps the width from going negative when the side is
    // under 24.
    const double lineWidth = std::max(0.0, side - 24);
    return QRectF(width / 2 - lineWidth / 2, height / 2 - 1 + side * offset, lineWidth, 2);
}

void QrReticleOverlayView::paint(QPainter *painter) {
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF square = reticleRect(w, h);

    QPainterPath dim;
    // Odd-even filling leaves the square undimmed, since it lies inside both shapes.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(0, 0, w, h));
    dim.addRoundedRect(square, kCornerRadius, kCornerRadius);
    painter->fillPath(dim, QColor::fromRgbF(0, 0, 0, float(kDimOpacity)));

    const double l = square.left();
    const double t = square.top();
    const double r = square.right();
    const double b = square.bottom();
    // Each moveTo starts a separate corner, so one stroke draws all four without joining them. The
    // pen is centred on the square's edge, half its width falling outside.
    QPainterPath brackets;
    brackets.moveTo(l, t + kArm);
    brackets.lineTo(l, t);
    brackets.lineTo(l + kArm, t);
    brackets.moveTo(r - kArm, t);
    brackets.lineTo(r, t);
    brackets.lineTo(r, t + kArm);
    brackets.moveTo(l, b - kArm);
    brackets.lineTo(l, b);
    brackets.lineTo(l + kArm, b);
    brackets.moveTo(r - kArm, b);
    brackets.lineTo(r, b);
    brackets.lineTo(r, b - kArm);
    QPen pen(m_accentColor, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->strokePath(brackets, pen);

    const QRectF line = scanLineRect(w, h, m_scanOffset);
    QLinearGradient gradient(line.topLeft(), line.topRight());
    // Only alpha varies along the line. setAlphaF replaces the accent's own alpha, which the
    // brackets keep.
    QColor clear = m_accentColor;
    clear.setAlphaF(0);
    QColor strong = m_accentColor;
    strong.setAlphaF(0.85f);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, strong);
    gradient.setColorAt(1, clear);
    painter->fillRect(line, gradient);
}
