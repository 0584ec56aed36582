#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>

// What the program's own accessibility interfaces of Qt Quick items share with Qt's: where an item sits
// in the tree, whether it shows and where on the screen.
namespace OrloAccessibleItem {

// The nearest enclosing item that is in the tree, or the window for an item at the top.
inline QAccessibleInterface *parentOf(const QQuickItem *item) {
    QQuickWindow *window = item->window();
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (window && p == window->contentItem()) {
            return QAccessible::queryAccessibleInterface(window);
        }
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p)) {
            return iface;
        }
    }
    return nullptr;
}

inline bool isShown(const QQuickItem *item) {
    return item->window() && item->window()->isVisible() && item->isVisible() &&
           !qFuzzyIsNull(item->opacity());
}

// The item's rectangle on the screen; empty while it does not show.
inline QRect screenRect(const QQuickItem *item) {
    if (!isShown(item)) {
        return {};
    }
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    return {item->window()->mapToGlobal(topLeft.toPoint()), QSize(int(item->width()), int(item->height()))};
}

} // namespace OrloAccessibleItem
