/*
 * Turns touch and mouse events into touch ids for `m_logic`, which holds the button's state and
 * answers through three callbacks. The constructor wires those callbacks to the signals
 * `litChanged`, `down` and `up`, so the event handlers emit nothing themselves. The mouse takes
 * part as one more finger under the reserved id `kMouseTouchId`.
 */
#include "ui/remote/OrloHoldMouseButton.h"

OrloHoldMouseButton::OrloHoldMouseButton(QQuickItem *parent) : QQuickItem(parent) {
    setAcceptTouchEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    m_logic.onAppearanceChanged = [this] {
        Q_EMIT litChanged();
    };
    m_logic.onDown = [this] {
        Q_EMIT down();
    };
    m_logic.onUp = [this] {
        Q_EMIT up();
    };
}

void OrloHoldMouseButton::setTitle(const QString &title) {
    if (m_logic.titleText != title) {
        m_logic.titleText = title;
        Q_EMIT titleChanged();
    }
}

void OrloHoldMouseButton::setIsActive(bool active) {
    if (m_logic.isActiveHighlight != active) {
        m_logic.setActiveHighlight(active);
        Q_EMIT isActiveChanged();
    }
}

void OrloHoldMouseButton::touchEvent(QTouchEvent *event) {
    QList<int> began;
    QList<int> ended;
    for (const QEventPoint &p : event->points()) {
        if (p.state() == QEventPoint::Pressed) {
            began.append(p.id());
        } else if (p.state() == QEventPoint::Released) {
            ended.append(p.id());
        }
    }
    // Accepting keeps the touch with this item, so its later release arrives here too.
    event->accept();
    if (!began.isEmpty()) {
        m_logic.touchesBegan(began);
    }
    if (!ended.isEmpty()) {
        m_logic.touchesEnded(ended);
    }
}

void OrloHoldMouseButton::touchUngrabEvent() {
    // The system took the touch: released like an ended one.
    if (m_logic.activeTouch && *m_logic.activeTouch != kMouseTouchId) {
        m_logic.touchesEnded({*m_logic.activeTouch});
    }
}

void OrloHoldMouseButton::mousePressEvent(QMouseEvent *event) {
    // A mouse event made from a touch is refused, as `touchEvent` has already counted that finger.
    if (event->source() != Qt::MouseEventNotSynthesized) {
        event->ignore();
        return;
    }
    event->accept();
    m_logic.touchesBegan({kMouseTouchId});
}

void OrloHoldMouseButton::mouseReleaseEvent(QMouseEvent *) {
    m_logic.touchesEnded({kMouseTouchId});
}

void OrloHoldMouseButton::mouseUngrabEvent() {
    m_logic.touchesEnded({kMouseTouchId});
}
