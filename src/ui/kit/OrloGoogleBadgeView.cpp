/*
 * Paints the badge in one pass from back to front, with the disc, then the ring from arcs(), then
 * the letter, all placed around the item's centre so that a larger item keeps the badge at its
 * size instead of stretching it.
 */
#include "ui/kit/OrloGoogleBadgeView.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace {

QColor rgb(int r, int g, int b) {
    return QColor::fromRgb(r, g, b);
}

} // namespace

OrloGoogleBadgeView::OrloGoogleBadgeView(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitWidth(kSize);
    setImplicitHeight(kSize);
}

std::array<OrloGoogleBadgeView::Arc, 4> OrloGoogleBadgeView::arcs() {
    return {Arc{rgb(66, 133, 244), 0, -90}, Arc{rgb(52, 168, 83), -90, -90}, Arc{rgb(251, 188, 5), -180, -90},
            Arc{rgb(234, 67, 53), -270, -90}};
}

QColor OrloGoogleBadgeView::letterColor() {
    return rgb(66, 133, 244);
}

void OrloGoogleBadgeView::paint(QPainter *painter) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const QPointF centre(width() / 2, height() / 2);

    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawEllipse(centre, kSize / 2, kSize / 2);

    const QRectF ring(centre.x() - kRingDiameter / 2, centre.y() - kRingDiameter / 2, kRingDiameter,
                      kRingDiameter);
    painter->setBrush(Qt::NoBrush);
    for (const Arc &arc : arcs()) {
        QPen pen(arc.color, kRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter->setPen(pen);
        // drawArc counts in sixteenths of a degree, so a quarter turn of -90 is passed as -1440.
        painter->drawArc(ring, int(arc.startDegrees * 16), int(arc.spanDegrees * 16));
    }

    // The rounded family of the kit, heavy. Pixel sizes are whole numbers, so the letter is set at
    // twice its size and drawn at half scale.
    QFont font(QStringLiteral("Quicksand"));
    // 10.5 doubled is 21, a whole number, and the half scale below brings it back to 10.5.
    font.setPixelSize(int(kLetterSize * 2));
    font.setWeight(QFont::Black);
    painter->setFont(font);
    painter->setPen(letterColor());
    // Move first, then scale: the other way round the offset to the centre would be halved too.
    painter->translate(centre);
    painter->scale(0.5, 0.5);
    painter->drawText(QRectF(-kSize, -kSize, 2 * kSize, 2 * kSize), Qt::AlignCenter, QStringLiteral("G"));
}
