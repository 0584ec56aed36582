/*
 * Turns touch gestures on the streamed picture into mouse events for the PC or into local zoom and
 * pan. Touches are mapped through the frame that layoutSubviews() last computed, so a change of
 * bounds, stream size, zoom or pan needs a layout before the next gesture. Clicks, drags and moves
 * report the cursor first and then send the mouse event. update() overwrites the cursor with the
 * session's, so the owner has to feed reported cursor moves back into the session or the trackpad
 * cursor jumps back.
 */
#include "remote/OrloRemoteCanvasUIView.h"

#include "platform/OrloHaptics.h"

#include <algorithm>
#include <cmath>

void OrloRemoteCanvasUIView::setBounds(QSizeF bounds) {
    m_bounds = bounds;
    layoutSubviews();
}

// The smaller side ratio keeps the whole picture visible at zoom 1: 1920x1080 in 800x600 scales by
// 0.4167 to 800x450, with its top at 75. Zoom 2 grows that about the centre to 1600x900 at (-400,
// -150). Sizes below 1 count as 1, which avoids a division by zero.
QRectF OrloRemoteCanvasUIView::fittedFrame(QSizeF bounds, QSizeF stream, double zoom, QSizeF pan) {
    const double bw = std::max(bounds.width(), 1.0);
    const double bh = std::max(bounds.height(), 1.0);
    const double sw = std::max(stream.width(), 1.0);
    const double sh = std::max(stream.height(), 1.0);
    const double s = std::min(bw / sw, bh / sh);
    const double w = sw * s * zoom;
    const double h = sh * s * zoom;
    return QRectF(bounds.width() / 2 + pan.width() - w / 2, bounds.height() / 2 + pan.height() - h / 2, w, h);
}

void OrloRemoteCanvasUIView::layoutSubviews() {
    const QRectF frame = fittedFrame(m_bounds, streamSize, zoomScale, panOffset);
    if (frame != m_layerFrame) {
        m_layerFrame = frame;
        if (onLayoutChanged) {
            onLayoutChanged();
        }
    }
}

// Touches in the bars beside the picture clamp to its edge. Before the first layout there is no
// frame to measure against, and the centre is returned.
QPointF OrloRemoteCanvasUIView::normalizedPoint(QPointF p) const {
    const QRectF f = m_layerFrame;
    if (f.width() > 1 && f.height() > 1) {
        return QPointF(std::clamp((p.x() - f.left()) / f.width(), 0.0, 1.0),
                       std::clamp((p.y() - f.top()) / f.height(), 0.0, 1.0));
    }
    return QPointF(0.5, 0.5);
}

// Moves by a share of the frame: 100 points on a frame 800 wide give 100 * 1.35 / 800 = 0.169.
// Zooming in widens the frame and so makes the cursor finer, while the minimum sizes keep a tiny
// picture from making it leap.
QPointF OrloRemoteCanvasUIView::moveTrackpadCursor(QPointF from, QPointF to) {
    const QRectF f = m_layerFrame;
    cursorPoint.setX(std::clamp(cursorPoint.x() +
                                    (to.x() - from.x()) * kTrackpadGain / std::max(f.width(), kMinTrackWidth),
                                0.0, 1.0));
    cursorPoint.setY(std::clamp(cursorPoint.y() + (to.y() - from.y()) * kTrackpadGain /
                                                      std::max(f.height(), kMinTrackHeight),
                                0.0, 1.0));
    return cursorPoint;
}

QPointF OrloRemoteCanvasUIView::actionPoint(QPointF location) const {
    return trackpadMode ? cursorPoint : normalizedPoint(location);
}

void OrloRemoteCanvasUIView::cursorUpdate(QPointF p) {
    if (onCursorMoved) {
        onCursorMoved(p.x(), p.y());
    }
}

void OrloRemoteCanvasUIView::mouse(const char *type, QPointF p, const char *button, int dy) {
    if (onMouseEvent) {
        onMouseEvent(QString::fromLatin1(type), p.x(), p.y(), QString::fromLatin1(button), dy);
    }
}

void OrloRemoteCanvasUIView::haptic(bool medium) {
    if (medium) {
        OrloHaptics::mediumImpact();
    } else {
        OrloHaptics::lightImpact();
    }
}

void OrloRemoteCanvasUIView::handleSingleTap(QPointF location) {
    // No click may land in the middle of a drag made with the mouse bar's held button.
    if (isExternalButtonHeld) {
        return;
    }
    const QPointF p = actionPoint(location);
    cursorUpdate(p);
    mouse("mouse_click", p);
}

void OrloRemoteCanvasUIView::handleDoubleTap(QPointF location) {
    if (isExternalButtonHeld) {
        return;
    }
    const QPointF p = actionPoint(location);
    cursorUpdate(p);
    mouse("mouse_dblclick", p);
}

void OrloRemoteCanvasUIView::handleTwoFingerTap(QPointF location) {
    if (isExternalButtonHeld) {
        return;
    }
    haptic(true);
    const QPointF p = actionPoint(location);
    cursorUpdate(p);
    mouse("mouse_click", p, "right");
}

// A long press arms on Began, turns into a left drag once the finger has moved far enough, and
// becomes a right click if it ends before that. A cancelled press sends nothing but the mouse_up
// of a running drag.
void OrloRemoteCanvasUIView::handleLongPress(GestureState state, QPointF location) {
    auto goIdle = [this] {
        longPressArmed = false;
        longPressDragging = false;
    };
    auto dragStep = [this, location] {
        const QPointF p =
            trackpadMode ? moveTrackpadCursor(longPressLastLocation, location) : normalizedPoint(location);
        longPressLastLocation = location;
        cursorUpdate(p);
        mouse("mouse_move", p);
    };
    switch (state) {
    case GestureState::Began:
        if (isExternalButtonHeld) {
            goIdle();
            return;
        }
        longPressArmed = true;
        longPressDragging = false;
        longPressStartLocation = location;
        longPressLastLocation = location;
        haptic(false);
        return;
    case GestureState::Changed:
        if (!longPressArmed) {
            return;
        }
        if (!longPressDragging) {
            const QPointF d = location - longPressStartLocation;
            // A move of (5, 6) is 7.8 points and still counts as holding still; (6, 6) is 8.5 and
            // starts the drag.
            if (std::hypot(d.x(), d.y()) < kLongPressDragStart) {
                return;
            }
            longPressDragging = true;
            // The button goes down where the press began, so the drag grabs what was under the
            // finger then. dragStep() below covers the whole distance so far, as
            // longPressLastLocation is still the start.
            const QPointF p0 = trackpadMode ? cursorPoint : normalizedPoint(longPressStartLocation);
            cursorUpdate(p0);
            mouse("mouse_down", p0);
        }
        dragStep();
        return;
    case GestureState::Ended:
        // Tested before the held-button flag: a long-press drag that sent mouse_down must send
        // mouse_up even if the bar has taken a button since.
        if (longPressDragging) {
            const QPointF p = actionPoint(location);
            cursorUpdate(p);
            mouse("mouse_up", p);
        } else if (longPressArmed && !isExternalButtonHeld) {
            const QPointF p = actionPoint(location);
            haptic(true);
            cursorUpdate(p);
            mouse("mouse_click", p, "right");
        }
        goIdle();
        return;
    case GestureState::Cancelled:
    case GestureState::Failed:
        if (longPressDragging) {
            const QPointF p = actionPoint(location);
            cursorUpdate(p);
            mouse("mouse_up", p);
        }
        goIdle();
        return;
    }
}

void OrloRemoteCanvasUIView::handleOneFingerPan(GestureState state, QPointF location) {
    if (trackpadMode) {
        // Trackpad pans press nothing themselves; they drag only while the mouse bar holds a
        // button.
        if (state == GestureState::Began) {
            lastPanLocation = location;
        } else if (state == GestureState::Changed) {
            const QPointF p = moveTrackpadCursor(lastPanLocation, location);
            lastPanLocation = location;
            cursorUpdate(p);
            mouse("mouse_move", p);
        }
        return;
    }
    const QPointF p = normalizedPoint(location);
    if (isExternalButtonHeld) {
        // The mouse bar holds a button: the finger only moves, the held button drags.
        if (state == GestureState::Began || state == GestureState::Changed) {
            cursorUpdate(p);
            mouse("mouse_move", p);
        }
        return;
    }
    switch (state) {
    case GestureState::Began:
        isDraggingLeft = true;
        cursorUpdate(p);
        mouse("mouse_down", p);
        return;
    case GestureState::Changed:
        if (isDraggingLeft) {
            cursorUpdate(p);
            mouse("mouse_move", p);
        }
        return;
    case GestureState::Ended:
    case GestureState::Cancelled:
    case GestureState::Failed:
        if (isDraggingLeft) {
            isDraggingLeft = false;
            cursorUpdate(p);
            mouse("mouse_up", p);
        }
        return;
    }
}

void OrloRemoteCanvasUIView::handleTwoFingerPan(GestureState state, QPointF location, QPointF &translation) {
    // A zoomed picture pans locally and the PC gets no event. Resetting translation makes each
    // call add only new movement; with a frame 1600 wide the pan stays within 720 either way.
    if (zoomScale > kPanZoomThreshold) {
        const QPointF t = translation;
        translation = QPointF(0, 0);
        const double limitW = m_layerFrame.width() * kPanLimitFraction;
        const double limitH = m_layerFrame.height() * kPanLimitFraction;
        panOffset = QSizeF(std::clamp(panOffset.width() + t.x(), -limitW, limitW),
                           std::clamp(panOffset.height() + t.y(), -limitH, limitH));
        layoutSubviews();
        if (onZoomChanged) {
            onZoomChanged(zoomScale, panOffset);
        }
        return;
    }
    if (state == GestureState::Began) {
        lastScrollY = location.y();
    } else if (state == GestureState::Changed) {
        const double d = location.y() - lastScrollY;
        // Returning without touching lastScrollY lets slow movement add up to a full step.
        if (std::abs(d) < kScrollStep) {
            return;
        }
        // 30 points give 2 steps; -100 gives -7, held to -4. The remainder is not carried on, as
        // lastScrollY then jumps to the finger.
        const int steps = std::clamp(int(std::trunc(d / kScrollStep)), -kMaxScrollSteps, kMaxScrollSteps);
        lastScrollY = location.y();
        mouse("mouse_wheel", actionPoint(location), "left", steps);
    }
}

void OrloRemoteCanvasUIView::handlePinch(GestureState state, double scale) {
    if (state == GestureState::Began) {
        // Later scales are relative to the start of the pinch, so they multiply this value and not
        // the current zoom: from 2, a scale of 1.5 gives 3.
        pinchStartScale = zoomScale;
        return;
    }
    if (state != GestureState::Changed) {
        return;
    }
    zoomScale = std::clamp(pinchStartScale * scale, 1.0, kMaxZoom);
    // Near 1 the picture snaps back to the plain, centred fit, which also returns two-finger pans
    // to scrolling.
    if (zoomScale <= kZoomSnap) {
        zoomScale = 1;
        panOffset = QSizeF(0, 0);
    }
    layoutSubviews();
    if (onZoomChanged) {
        onZoomChanged(zoomScale, panOffset);
    }
}

void OrloRemoteCanvasUIView::update(const SessionState &s, bool externalButtonHeld) {
    streamSize = QSizeF(std::max(s.streamWidth, 1), std::max(s.streamHeight, 1));
    trackpadMode = s.trackpadMode;
    isExternalButtonHeld = externalButtonHeld;
    cursorPoint = QPointF(s.cursorNx, s.cursorNy);
    // A zoom of 2.004 against 2 is left alone while the pans are equal; a different pan takes over
    // both values.
    if (std::abs(zoomScale - s.zoomScale) > 0.005 || panOffset != s.panOffset) {
        zoomScale = s.zoomScale;
        panOffset = s.panOffset;
    }
    layoutSubviews();
}
