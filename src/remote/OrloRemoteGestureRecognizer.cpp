/*
 * Runs a state machine over the set of touches and calls the view's gesture handlers. From Idle,
 * one finger enters OnePossible, where movement makes it a pan, the timer a long press and lifting
 * a tap; two fingers enter Two, where pan and pinch are tracked side by side. Done ignores touches
 * until every finger is up, so the rest of a finished gesture starts nothing new. A tap waits in
 * m_pendingTap until its timer runs out or another gesture begins. Wheel turns are taken only in
 * Idle and go straight to the two-finger pan handler.
 */
#include "remote/OrloRemoteGestureRecognizer.h"

#include "platform/OrloTimerSource.h"

#include <cmath>

namespace {

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// The view is not owned and is called without a null check, so it must outlive this object. Null
// timers fall back to the system source.
OrloRemoteGestureRecognizer::OrloRemoteGestureRecognizer(OrloRemoteCanvasUIView *view,
                                                         std::shared_ptr<OrloTimerSource> timers)
    : m_view(view), m_timers(timers ? std::move(timers) : OrloTimerSource::system()) {}

OrloRemoteGestureRecognizer::~OrloRemoteGestureRecognizer() = default;

double OrloRemoteGestureRecognizer::now() const {
    return m_timers->nowSeconds();
}

void OrloRemoteGestureRecognizer::touchesChanged(const QList<Touch> &touches) {
    const qsizetype n = touches.size();
    auto find = [&touches](int id) -> const Touch * {
        for (const Touch &t : touches) {
            if (t.id == id) {
                return &t;
            }
        }
        return nullptr;
    };

    switch (m_mode) {
    case Mode::Idle:
        if (n == 1) {
            startOne(touches.first());
        } else if (n >= 2) {
            // A tap still waiting is reported first, so the view hears of the gestures in the
            // order they were made.
            flushPendingTap();
            startTwo(touches.at(0), touches.at(1));
        }
        return;

    case Mode::OnePossible: {
        const Touch *first = find(m_firstId);
        if (n >= 2) {
            m_longPressTimer.reset();
            flushPendingTap();
            const Touch &a = first ? *first : touches.at(0);
            // Picks a touch other than a by comparing addresses: entry 1 when a is entry 0,
            // otherwise entry 0. Further fingers are ignored.
            const Touch &b = touches.at(&a == &touches.at(0) ? 1 : 0);
            startTwo(a, b);
            return;
        }
        if (!first) {
            tapEnded(m_last); // lifted (a new finger in the same event starts afresh)
            if (n == 1) {
                // tapEnded() has just stored the lifted finger's tap, unless it completed a double
                // tap, so this finger can already count as the second one.
                startOne(touches.first());
            }
            return;
        }
        oneFingerMoved(first->pos);
        return;
    }

    case Mode::OnePan:
    case Mode::OneLongPress: {
        const bool pan = m_mode == Mode::OnePan;
        const Touch *first = find(m_firstId);
        if (first && n == 1) {
            m_last = first->pos;
            if (pan) {
                m_view->handleOneFingerPan(G::Changed, m_last);
            } else {
                m_view->handleLongPress(G::Changed, m_last);
            }
            return;
        }
        // The finger is gone from the list, so the gesture ends at its last known position.
        // Fingers that remain lead to Done and cannot start a new gesture.
        if (n == 0 || !first) {
            if (pan) {
                m_view->handleOneFingerPan(G::Ended, m_last);
            } else {
                m_view->handleLongPress(G::Ended, m_last);
            }
            m_mode = n == 0 ? Mode::Idle : Mode::Done;
            return;
        }
        // A second finger: the one-finger gesture gives way to the two-finger ones.
        if (pan) {
            m_view->handleOneFingerPan(G::Cancelled, m_last);
            startTwo(*first, touches.at(touches.at(0).id == first->id ? 1 : 0));
        } else {
            m_view->handleLongPress(G::Cancelled, m_last);
            m_mode = Mode::Done;
        }
        return;
    }

    case Mode::Two: {
        const Touch *a = find(m_idA);
        const Touch *b = find(m_idB);
        // Losing either tracked finger ends the pair, even if a third is down; fingers are looked
        // up by id, so extra ones do not disturb the movement.
        if (!a || !b) {
            twoFingersEnded(n == 0);
            return;
        }
        twoFingersMoved(a->pos, b->pos);
        return;
    }

    case Mode::Done:
        if (n == 0) {
            m_mode = Mode::Idle;
        }
        return;
    }
}

void OrloRemoteGestureRecognizer::startOne(const Touch &t) {
    m_mode = Mode::OnePossible;
    m_firstId = t.id;
    m_start = t.pos;
    m_last = t.pos;
    m_secondTap = false;
    if (m_pendingTap) {
        // With a tap waiting at (100, 100), a touch at (130, 120) is about 36 away, within 40, and
        // may complete a double tap.
        if (distance(*m_pendingTap, t.pos) <= kDoubleTapSlop) {
            m_secondTap = true;
            // With the timer stopped, the first tap is not reported while the second finger is
            // down. Lifting gives a double tap; a pan, a long press or a second finger reports the
            // first as a single tap.
            m_tapTimer.reset(); // decided when this touch ends
        } else {
            flushPendingTap();
        }
    }
    m_longPressTimer = m_timers->singleShot(kLongPressSec, [this] { longPressDue(); });
}

void OrloRemoteGestureRecognizer::oneFingerMoved(QPointF pos) {
    m_last = pos;
    // Measured from where the finger landed, not from the last event, so slow movement adds up to
    // a pan too.
    if (distance(m_start, pos) < kPanSlop) {
        return;
    }
    m_longPressTimer.reset();
    flushPendingTap();
    m_mode = Mode::OnePan;
    m_view->handleOneFingerPan(G::Began, pos);
}

void OrloRemoteGestureRecognizer::longPressDue() {
    m_longPressTimer.reset();
    if (m_mode != Mode::OnePossible || distance(m_start, m_last) >= kLongPressSlop) {
        return;
    }
    flushPendingTap();
    m_mode = Mode::OneLongPress;
    m_view->handleLongPress(G::Began, m_last);
}

void OrloRemoteGestureRecognizer::tapEnded(QPointF pos) {
    m_longPressTimer.reset();
    m_mode = Mode::Idle;
    if (m_secondTap && m_pendingTap) {
        m_pendingTap.reset();
        m_tapTimer.reset();
        m_secondTap = false;
        m_view->handleDoubleTap(pos);
        return;
    }
    // A lone tap reaches the view only when kDoubleTapSec has passed without another touch, or
    // earlier through a flush.
    m_pendingTap = pos;
    m_tapTimer = m_timers->singleShot(kDoubleTapSec, [this] { flushPendingTap(); });
}

void OrloRemoteGestureRecognizer::flushPendingTap() {
    m_tapTimer.reset();
    m_secondTap = false;
    if (m_pendingTap) {
        const QPointF p = *m_pendingTap;
        // Cleared before the view is called, so a flush from within the handler cannot report the
        // same tap again.
        m_pendingTap.reset();
        m_view->handleSingleTap(p);
    }
}

void OrloRemoteGestureRecognizer::startTwo(const Touch &a, const Touch &b) {
    m_mode = Mode::Two;
    m_idA = a.id;
    m_idB = b.id;
    m_twoStartedAt = now();
    m_startCentroid = (a.pos + b.pos) / 2;
    m_lastCentroid = m_startCentroid;
    m_startDistance = distance(a.pos, b.pos);
    m_translation = QPointF(0, 0);
    m_panActive = false;
    m_pinchActive = false;
    m_twoMoved = false;
}

void OrloRemoteGestureRecognizer::twoFingersMoved(QPointF a, QPointF b) {
    const QPointF centroid = (a + b) / 2;
    const double dist = distance(a, b);
    // The steps add up to the whole movement since both fingers were down, including the part
    // before the pan was recognised. The view gets this total, not the step of one event.
    m_translation += centroid - m_lastCentroid;
    m_lastCentroid = centroid;

    // Fingers that started on the same point have distance 0 and never pinch, which also avoids
    // dividing by zero. From 100 to 108 apart begins a pinch at 1.08, and a Changed with the same
    // scale follows in the same event.
    if (!m_pinchActive && m_startDistance > 0 && std::abs(dist - m_startDistance) >= kPinchSlop) {
        m_pinchActive = true;
        m_twoMoved = true;
        m_view->handlePinch(G::Began, dist / m_startDistance);
    }
    if (m_pinchActive) {
        m_view->handlePinch(G::Changed, m_startDistance > 0 ? dist / m_startDistance : 1.0);
    }
    if (!m_panActive && distance(centroid, m_startCentroid) >= kPanSlop) {
        m_panActive = true;
        m_twoMoved = true;
        m_view->handleTwoFingerPan(G::Began, centroid, m_translation);
        return;
    }
    if (m_panActive) {
        m_view->handleTwoFingerPan(G::Changed, centroid, m_translation);
    }
}

void OrloRemoteGestureRecognizer::twoFingersEnded(bool allUp) {
    if (m_panActive) {
        m_view->handleTwoFingerPan(G::Ended, m_lastCentroid, m_translation);
    }
    if (m_pinchActive) {
        // The scale is a plain 1.0 here; the last real ratio went out with Changed.
        m_view->handlePinch(G::Ended, 1.0);
    }
    // A tap needs both movement limits unbroken and the first finger lifted within
    // kTwoFingerTapSec.
    if (!m_twoMoved && now() - m_twoStartedAt <= kTwoFingerTapSec) {
        m_view->handleTwoFingerTap(m_lastCentroid);
    }
    m_panActive = false;
    m_pinchActive = false;
    m_mode = allUp ? Mode::Idle : Mode::Done;
}

void OrloRemoteGestureRecognizer::cancel() {
    m_longPressTimer.reset();
    switch (m_mode) {
    case Mode::OnePan:
        m_view->handleOneFingerPan(G::Cancelled, m_last);
        break;
    case Mode::OneLongPress:
        m_view->handleLongPress(G::Cancelled, m_last);
        break;
    case Mode::Two:
        if (m_panActive) {
            m_view->handleTwoFingerPan(G::Cancelled, m_lastCentroid, m_translation);
        }
        if (m_pinchActive) {
            m_view->handlePinch(G::Cancelled, 1.0);
        }
        break;
    // In these modes the view has no begun gesture that would need a Cancelled.
    case Mode::Idle:
    case Mode::OnePossible:
    case Mode::Done:
        break;
    }
    m_panActive = false;
    m_pinchActive = false;
    m_secondTap = false;
    m_mode = Mode::Idle;
}

void OrloRemoteGestureRecognizer::wheel(QPointF pos, double angleDeltaY) {
    if (m_mode != Mode::Idle) {
        return; // a finger (or the mouse button) is down: the gesture in progress has the surface
    }
    // Small turns add up: two of 60 angle units make one kScrollStep, as a single turn of 120
    // does.
    m_wheelAccum += angleDeltaY / kWheelNotch * OrloRemoteCanvasUIView::kScrollStep;
    QPointF translation;
    if (m_view->zoomScale > OrloRemoteCanvasUIView::kPanZoomThreshold) {
        // Zoomed in: the wheel moves the picture, as two fingers do.
        translation = QPointF(0, m_wheelAccum);
        m_wheelAccum = 0;
        m_view->handleTwoFingerPan(G::Began, pos, translation);
        m_view->handleTwoFingerPan(G::Ended, pos, translation);
        return;
    }
    // Truncation towards zero treats both directions alike. A turn of 300 is 2.5 steps: 2 are sent
    // and half a step stays for the next turn.
    const int steps = int(std::trunc(m_wheelAccum / OrloRemoteCanvasUIView::kScrollStep));
    if (steps == 0) {
        return;
    }
    const double d = steps * OrloRemoteCanvasUIView::kScrollStep;
    m_wheelAccum -= d;
    // As if two fingers had moved down by d and stopped where the pointer is.
    m_view->handleTwoFingerPan(G::Began, pos - QPointF(0, d), translation);
    // The translation stays zero when scrolling; the movement lies in the position, which goes
    // from pos - d to pos.
    m_view->handleTwoFingerPan(G::Changed, pos, translation);
    m_view->handleTwoFingerPan(G::Ended, pos, translation);
}
