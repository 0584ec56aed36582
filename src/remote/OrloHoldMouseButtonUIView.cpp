/*
 * Reduces lists of touch ids to one press and one release. activeTouch is the gate: while it holds
 * an id, new touches are ignored, and only a list containing that id clears it. State changes
 * before the callbacks run, so a redraw reads the new isLit().
 */
#include "remote/OrloHoldMouseButtonUIView.h"

void OrloHoldMouseButtonUIView::touchesBegan(const QList<int> &touchIds) {
    if (activeTouch || touchIds.isEmpty()) {
        return;
    }
    activeTouch = touchIds.first();
    isPressedState = true;
    if (onAppearanceChanged) {
        onAppearanceChanged();
    }
    if (onDown) {
        onDown();
    }
}

void OrloHoldMouseButtonUIView::touchesEnded(const QList<int> &touchIds) {
    if (!activeTouch || !touchIds.contains(*activeTouch)) {
        return;
    }
    activeTouch.reset();
    isPressedState = false;
    if (onAppearanceChanged) {
        onAppearanceChanged();
    }
    if (onUp) {
        onUp();
    }
}

void OrloHoldMouseButtonUIView::setActiveHighlight(bool active) {
    if (isActiveHighlight == active) {
        return;
    }
    isActiveHighlight = active;
    if (onAppearanceChanged) {
        onAppearanceChanged();
    }
}
