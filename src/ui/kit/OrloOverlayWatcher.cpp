#include "ui/kit/OrloOverlayWatcher.h"

OrloOverlayWatcher::OrloOverlayWatcher(QObject *parent) : QObject(parent) {}

QQuickItem *OrloOverlayWatcher::findOverlay(QQuickWindow *window) {
    if (!window || !window->contentItem()) {
        return nullptr;
    }
    // Made once per window, as a child of its content item.
    const QList<QQuickItem *> children = window->contentItem()->childItems();
    for (QQuickItem *child : children) {
        if (child->inherits("QQuickOverlay")) {
            return child;
        }
    }
    return nullptr;
}

void OrloOverlayWatcher::setWindow(QQuickWindow *window) {
    if (m_window == window) {
        return;
    }
    disconnect(m_childrenConnection);
    if (m_overlay) {
        m_overlay->disconnect(this);
    }
    m_overlay = nullptr;
    m_window = window;
    emit windowChanged();
    lookForOverlay();
}

void OrloOverlayWatcher::lookForOverlay() {
    if (!m_overlay && m_window && m_window->contentItem()) {
        m_overlay = findOverlay(m_window);
        if (m_overlay) {
            disconnect(m_childrenConnection);
            connect(m_overlay, &QQuickItem::visibleChanged, this, &OrloOverlayWatcher::refresh);
            // It goes only with its window.
            connect(m_overlay, &QObject::destroyed, this, &OrloOverlayWatcher::refresh);
        } else if (!m_childrenConnection) {
            // Not made yet: wait for the first popup to add it. Queued, since the overlay joins the
            // content item from inside its own constructor, before it can be told by its type.
            m_childrenConnection = connect(m_window->contentItem(), &QQuickItem::childrenChanged, this,
                                           &OrloOverlayWatcher::lookForOverlay, Qt::QueuedConnection);
        }
    }
    refresh();
}

void OrloOverlayWatcher::refresh() {
    const bool open = m_overlay && m_overlay->isVisible();
    if (open != m_open) {
        m_open = open;
        emit openChanged();
    }
}
