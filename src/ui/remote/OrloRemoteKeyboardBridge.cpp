#include "ui/remote/OrloRemoteKeyboardBridge.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QTimer>

OrloRemoteKeyboardBridge::OrloRemoteKeyboardBridge(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemAcceptsInputMethod, true);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(false);
    m_field.onText = [this](const QString &t) {
        Q_EMIT text(t);
    };
    m_field.onCombo = [this](const QString &c) {
        Q_EMIT combo(c);
    };
}

void OrloRemoteKeyboardBridge::setPresented(bool presented) {
    if (m_presented == presented) {
        return;
    }
    m_presented = presented;
    Q_EMIT presentedChanged();
    // After the update that asked for it, as a text field's first-responder change would be.
    QTimer::singleShot(0, this, &OrloRemoteKeyboardBridge::followPresented);
}

void OrloRemoteKeyboardBridge::followPresented() {
    if (m_presented && !hasActiveFocus()) {
        forceActiveFocus(Qt::OtherFocusReason);
        if (QInputMethod *im = QGuiApplication::inputMethod()) {
            im->show();
        }
    } else if (!m_presented && hasActiveFocus()) {
        setFocus(false);
        if (QInputMethod *im = QGuiApplication::inputMethod()) {
            im->hide();
        }
    }
}

QVariant OrloRemoteKeyboardBridge::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        // What the user types goes to the PC as typed: no capitals, corrections or predictions.
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return QString(); // the field is always empty
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    case Qt::ImEnterKeyType:
        return int(Qt::EnterKeySend);
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

void OrloRemoteKeyboardBridge::keyPressEvent(QKeyEvent *event) {
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (m_field.keyPressed(event->key(), command, event->text())) {
        event->accept();
        return;
    }
    // Keys that are not text stay here too, so Tab does not move the focus away.
    event->accept();
}

void OrloRemoteKeyboardBridge::inputMethodEvent(QInputMethodEvent *event) {
    m_field.inputMethodInput(event->commitString(), event->preeditString(), event->replacementLength());
    event->accept();
}

void OrloRemoteKeyboardBridge::focusInEvent(QFocusEvent *event) {
    QQuickItem::focusInEvent(event);
}

void OrloRemoteKeyboardBridge::focusOutEvent(QFocusEvent *event) {
    QQuickItem::focusOutEvent(event);
    m_field.focusLost();
    // The keyboard went away (for example by the system's own control): the screen's flag follows.
    QTimer::singleShot(0, this, [this] {
        if (m_presented && !hasActiveFocus()) {
            setPresented(false);
        }
    });
}
