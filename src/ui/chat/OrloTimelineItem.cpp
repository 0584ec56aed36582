/*
 * Advances a clock by timer and schedules a repaint whenever its value changes. The timer's
 * conditions are rechecked on construction, on scene and visibility changes and in
 * setClockRunning; a subclass whose wantsFrames answer changes must call updateTicker itself.
 */
#include "ui/chat/OrloTimelineItem.h"

#include "ui/kit/OrloViewClock.h"

OrloTimelineItem::OrloTimelineItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    m_ticker.setInterval(OrloViewClock::kFrameIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, [this] { setClock(OrloViewClock::now()); });
    m_clock = OrloViewClock::now();
    // While this constructor runs, wantsFrames resolves to the base version, not to a subclass's
    // override.
    updateTicker(window());
}

void OrloTimelineItem::setClock(qreal seconds) {
    if (m_clock == seconds)
        return;
    m_clock = seconds;
    emit clockChanged();
    update();
}

void OrloTimelineItem::setClockRunning(bool running) {
    if (m_clockRunning == running)
        return;
    m_clockRunning = running;
    emit clockRunningChanged();
    updateTicker(window());
}

void OrloTimelineItem::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickPaintedItem::itemChange(change, value);
    // The window comes from the change data and is null when the item leaves its scene.
    if (change == ItemSceneChange)
        updateTicker(value.window);
    else if (change == ItemVisibleHasChanged)
        updateTicker(window());
}

void OrloTimelineItem::updateTicker() {
    updateTicker(window());
}

void OrloTimelineItem::updateTicker(QQuickWindow *window) {
    // Nothing on screen, nothing to animate: no frames until it shows again.
    const bool run = m_clockRunning && isVisible() && window != nullptr && wantsFrames();
    if (run && !m_ticker.isActive()) {
        // Catches up at once, so no stale time stays on screen until the first tick.
        setClock(OrloViewClock::now());
        m_ticker.start();
    } else if (!run) {
        m_ticker.stop();
    }
}
