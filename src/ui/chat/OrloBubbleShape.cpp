/*
 * Paints a bubble as an optional gradient fill with an optional stroke on top, both along the
 * shared bubble outline. Each setter compares first, then stores, signals and requests a repaint.
 */
#include "ui/chat/OrloBubbleShape.h"

#include "ui/chat/OrloBubbleLogic.h"

#include <QLinearGradient>
#include <QPainter>

OrloBubbleShape::OrloBubbleShape(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void OrloBubbleShape::setRadius(qreal &field, qreal r) {
    if (field == r)
        return;
    field = r;
    emit shapeChanged();
    update();
}

void OrloBubbleShape::setColor(QColor &field, const QColor &c) {
    if (field == c)
        return;
    field = c;
    emit lookChanged();
    update();
}

void OrloBubbleShape::setStrokeWidth(qreal w) {
    if (m_strokeWidth == w)
        return;
    m_strokeWidth = w;
    emit lookChanged();
    update();
}

void OrloBubbleShape::paint(QPainter *painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // One visible end is enough to fill; the gradient then fades towards the transparent one.
    const bool fills = m_fillStart.alpha() > 0 || m_fillEnd.alpha() > 0;
    if (fills) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, m_fillStart);
        g.setColorAt(1, m_fillEnd);
        painter->fillPath(OrloBubbleLogic::bubblePath(box, m_tl, m_tr, m_bl, m_br), g);
    }
    if (m_strokeWidth > 0 && m_stroke.alpha() > 0) {
        // The stroke sits inside the shape, so the item's bounds hold all of it.
        const qreal h = m_strokeWidth / 2;
        // For a stroke of 2, h is 1: the path runs one unit inside the bounds and a radius of 18
        // becomes 17, so the stroke's outer edge follows the fill's corner.
        const QRectF inner = box.adjusted(h, h, -h, -h);
        QPen pen(m_stroke, m_strokeWidth);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(OrloBubbleLogic::bubblePath(inner, m_tl - h, m_tr - h, m_bl - h, m_br - h));
    }
}
