/*
 * Strokes a bubble's outline with a conical gradient that turns with the clock. paint() picks the
 * colours from the theme and sender flags, the start angle from angleAt() and the path from the
 * shared bubble outline code.
 */
#include "ui/chat/OrloActiveTtsBorderView.h"

#include "records/OrloColor.h"
#include "ui/chat/OrloBubbleLogic.h"

#include <QConicalGradient>
#include <QPainter>

#include <cmath>

OrloActiveTtsBorderView::OrloActiveTtsBorderView(QQuickItem *parent) : OrloTimelineItem(parent) {
    setAntialiasing(true);
    // The radii are MEMBER properties without setters, so their notify signal is where a repaint
    // can be hooked in.
    connect(this, &OrloActiveTtsBorderView::shapeChanged, this, [this] { update(); });
}

QList<QColor> OrloActiveTtsBorderView::colors(bool isDark, bool isAgent) {
    QList<quint32> hex;
    if (!isDark) {
        hex = isAgent ? QList<quint32>{0x111114, 0x7A4E2D, 0xC97028, 0x5E5550, 0x111114}
                      : QList<quint32>{0x111114, 0xC97028, 0xB94E67, 0x7A4E2D, 0x111114};
    } else {
        hex = isAgent ? QList<quint32>{0xFAF5F2, 0xE89B5B, 0xD4A88C, 0xFDBA74, 0xFAF5F2}
                      : QList<quint32>{0xFAF5F2, 0xF5D9BC, 0xEE97B0, 0xFDBA74, 0xFAF5F2};
    }
    QList<QColor> out;
    for (quint32 h : hex)
        out.append(orloColorFromHex(h));
    return out;
}

double OrloActiveTtsBorderView::angleAt(double t) {
    // fmod keeps the sign of t, so negative results are lifted by a full turn: t = 5 gives 390 -
    // 360 = 30, t = -1 gives -78 + 360 = 282.
    double a = std::fmod(t * kDegreesPerSecond, 360.0);
    if (a < 0)
        a += 360.0;
    return a;
}

void OrloActiveTtsBorderView::setIsDark(bool dark) {
    if (m_isDark == dark)
        return;
    m_isDark = dark;
    emit lookChanged();
    update();
}

void OrloActiveTtsBorderView::setIsAgent(bool agent) {
    if (m_isAgent == agent)
        return;
    m_isAgent = agent;
    emit lookChanged();
    update();
}

void OrloActiveTtsBorderView::paint(QPainter *painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Qt's conical gradient runs counter-clockwise from its angle; the ring runs clockwise on screen,
    // so the angle is mirrored and the stops are laid out backwards.
    QConicalGradient g(box.center(), -angleAt(clock()));
    const QList<QColor> c = colors(m_isDark, m_isAgent);
    // Colour 0 lands at 1, colour 1 at 0.75 and colour 4 at 0.
    for (int i = 0; i < c.size(); ++i)
        g.setColorAt(1.0 - double(i) / double(c.size() - 1), c.at(i));
    // Half the line width, 0.75. Insetting the box by it keeps the whole stroke within the item,
    // and shrinking the radii by it keeps the corners concentric with the bubble's. A radius below
    // 0.75 turns negative here and bubblePath() raises it to 0.
    const qreal h = kLineWidth / 2;
    QPen pen(QBrush(g), kLineWidth);
    pen.setMiterLimit(10);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(
        OrloBubbleLogic::bubblePath(box.adjusted(h, h, -h, -h), m_tl - h, m_tr - h, m_bl - h, m_br - h));
}
