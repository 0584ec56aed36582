/*
 * Tells a tap from a long press with one single-shot timer and a few flags per touch. press()
 * resets the flags and starts the timer; move() may rule the long press out, and the timer running
 * out fires it if the touch still qualifies. release() and cancel() both end the touch, but only
 * release() can report a tap.
 */
#include "ui/kit/OrloLongPressTracker.h"

#include <QLineF>

OrloLongPressTracker::OrloLongPressTracker(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { holdElapsed(); });
}

void OrloLongPressTracker::setMinimumDurationMs(int ms) {
    if (m_minimumDurationMs == ms) {
        return;
    }
    m_minimumDurationMs = ms;
    emit minimumDurationMsChanged();
}

void OrloLongPressTracker::setMaximumMovement(double points) {
    if (m_maximumMovement == points) {
        return;
    }
    m_maximumMovement = points;
    emit maximumMovementChanged();
}

bool OrloLongPressTracker::movedTooFar(QPointF from, QPointF to, double maximum) {
    // A distance equal to the maximum still passes: from (0, 0) to (6, 8) is 10, which is not more
    // than 10.
    return QLineF(from, to).length() > maximum;
}

void OrloLongPressTracker::press(double x, double y) {
    m_start = QPointF(x, y);
    m_movedTooFar = false;
    m_longPressFired = false;
    setPressed(true);
    m_timer.start(m_minimumDurationMs);
}

void OrloLongPressTracker::move(double x, double y) {
    if (!m_pressed || m_movedTooFar) {
        return;
    }
    if (movedTooFar(m_start, QPointF(x, y), m_maximumMovement)) {
        // Too far for a long press; the button's tap may still happen on release.
        m_movedTooFar = true;
        m_timer.stop();
    }
}

void OrloLongPressTracker::release(bool inside) {
    if (!m_pressed) {
        return;
    }
    m_timer.stop();
    // Worked out before setPressed(false), because a handler of its signal could call press() and
    // reset the flag.
    const bool tap = inside && !m_longPressFired;
    setPressed(false);
    if (tap) {
        emit tapped();
    }
}

void OrloLongPressTracker::cancel() {
    m_timer.stop();
    setPressed(false);
}

bool OrloLongPressTracker::holdElapsed() {
    if (!m_pressed || m_movedTooFar || m_longPressFired) {
        return false;
    }
    // A direct call can come before the timeout, so the pending one is stopped here.
    m_timer.stop();
    m_longPressFired = true;
    emit longPressed();
    return true;
}

void OrloLongPressTracker::setPressed(bool value) {
    if (m_pressed == value) {
        return;
    }
    m_pressed = value;
    emit pressedChanged();
}
