#include "ui/kit/OrloFirstFrameWatcher.h"

OrloFirstFrameWatcher::OrloFirstFrameWatcher(QObject *parent) : QObject(parent) {}

void OrloFirstFrameWatcher::setWindow(QQuickWindow *window) {
    if (m_window == window) {
        return;
    }
    disconnect(m_swapped);
    m_window = window;
    emit windowChanged();
    if (m_window && !m_shown) {
        // Queued: on the threaded render loop the swap is signalled on the render thread.
        m_swapped = connect(m_window, &QQuickWindow::frameSwapped, this, &OrloFirstFrameWatcher::markShown,
                            Qt::QueuedConnection);
    }
}

void OrloFirstFrameWatcher::markShown() {
    disconnect(m_swapped);
    if (m_shown) {
        return;
    }
    m_shown = true;
    emit shownChanged();
}
