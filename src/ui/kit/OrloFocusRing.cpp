/*
 * Moves a window's ring item into whichever control gains the focus and paints it just outside
 * that control's edges. follow() is the entry point: on focus it finds or creates the ring,
 * attaches it and scrolls the control into view; on loss it detaches the ring if that control
 * still holds it. While attached, changes of the control's width and height refit the ring; its
 * position needs no tracking, because the ring is the control's child.
 */
#include "OrloFocusRing.h"

#include <QPainter>
#include <QPen>
#include <QQuickWindow>

#include <algorithm>

namespace {

// The corner radius of the control's own shape: its own radius, else that of the shape it covers.
double radiusAround(const QQuickItem *item) {
    for (const QObject *o :
         {static_cast<const QObject *>(item), static_cast<const QObject *>(item->parentItem())}) {
        if (!o)
            continue;
        bool ok = false;
        // An item without the property gives an invalid variant, which leaves ok false. A radius
        // of 0 is passed over as well, so a square item inside a rounded parent takes the parent's
        // radius.
        const double r = o->property("radius").toDouble(&ok);
        if (ok && r > 0)
            return r;
    }
    return 6;
}

} // namespace

OrloFocusRing::OrloFocusRing(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Disabled, so the ring takes no mouse or key events from the control it covers; the high z
    // keeps it above the control's other children.
    setEnabled(false);
    setZ(1e6);
    setVisible(false);
}

OrloFocusRing *OrloFocusRing::of(const QQuickWindow *window) {
    // Found through QObject parentage, which follow() sets to the window. setParentItem() changes
    // the visual parent alone, so the ring is found here wherever it is shown.
    return window ? window->findChild<OrloFocusRing *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void OrloFocusRing::follow(QQuickItem *item, bool focused) {
    if (!item || !item->window())
        return;
    QQuickWindow *window = item->window();
    OrloFocusRing *ring = of(window);
    if (focused) {
        if (!ring) {
            ring = new OrloFocusRing();
            // Owned by the window, shown inside whichever control has the focus.
            ring->setParent(window);
        }
        ring->attach(item);
        revealInFlickables(item);
    } else if (ring && ring->m_target == item) {
        ring->detach();
    }
}

void OrloFocusRing::revealInFlickables(QQuickItem *item) {
    // Each scrolling ancestor, innermost first, moves just enough to show the item (its top when it is
    // taller than the view).
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        QQuickItem *content = p->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        for (const bool vertical : {true, false}) {
            const char *posName = vertical ? "contentY" : "contentX";
            const double view = vertical ? p->height() : p->width();
            const double origin = p->property(vertical ? "originY" : "originX").toDouble();
            const double extent = p->property(vertical ? "contentHeight" : "contentWidth").toDouble();
            const double pos = p->property(posName).toDouble();
            const double target = revealedPosition(pos, view, vertical ? r.top() : r.left(),
                                                   vertical ? r.bottom() : r.right(), origin, extent);
            if (target != pos)
                p->setProperty(posName, target);
        }
    }
}

// With view 100, origin 0, extent 400 and pos 0, a span 150..180 gives 188 - 100 = 88, which puts
// its end 8 short of the view's edge.
double OrloFocusRing::revealedPosition(double pos, double view, double start, double end, double origin,
                                       double extent) {
    const double margin = 8;
    double target = pos;
    if (end + margin > pos + view)
        target = end + margin - view;
    // Tested second and against target, so the start wins when both ends cannot fit: a span
    // 150..300 in a view of 100 first gives 208, then 142.
    if (start - margin < target)
        target = start - margin;
    // Never past the content's ends.
    target = std::min(target, origin + std::max(0.0, extent - view));
    return std::max(target, origin);
}

void OrloFocusRing::attach(QQuickItem *item) {
    // Drops the connections to the previous control, whose resizing would otherwise still call
    // fit().
    detach();
    m_target = item;
    m_radius = radiusAround(item);
    setParentItem(item);
    m_width = connect(item, &QQuickItem::widthChanged, this, &OrloFocusRing::fit);
    m_height = connect(item, &QQuickItem::heightChanged, this, &OrloFocusRing::fit);
    fit();
    setVisible(true);
    // Two controls of equal size can differ in radius, and then no size change would trigger the
    // repaint.
    update();
}

void OrloFocusRing::detach() {
    disconnect(m_width);
    disconnect(m_height);
    m_target.clear();
    setVisible(false);
    setParentItem(nullptr);
}

void OrloFocusRing::fit() {
    if (!m_target)
        return;
    // In the control's coordinates: a 100 x 30 control gets a 106 x 36 ring at (-3, -3).
    setPosition(QPointF(-kOutset, -kOutset));
    setSize(QSizeF(m_target->width() + 2 * kOutset, m_target->height() + 2 * kOutset));
}

void OrloFocusRing::paint(QPainter *painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // Inset by half the stroke, so the pen's outer half is not cut off at the item's bounds.
    const QRectF outer =
        QRectF(0, 0, width(), height()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
    const double radius = std::min(m_radius + kOutset, std::min(outer.width(), outer.height()) / 2);
    // The accent ring with a thin light edge inside, so that it shows on dark and light surfaces alike.
    painter->setPen(QPen(QColor(0x0A, 0x84, 0xFF), kStroke));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(outer, radius, radius);
    painter->setPen(QPen(QColor(255, 255, 255, 200), 1));
    // One full stroke further in, which puts this line's centre on the control's own edge: 106 x
    // 36 becomes 104 x 34, then 100 x 30.
    const QRectF inner = outer.adjusted(kStroke, kStroke, -kStroke, -kStroke);
    const double innerRadius = std::max(0.0, radius - kStroke);
    painter->drawRoundedRect(inner, innerRadius, innerRadius);
}
