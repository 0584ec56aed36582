#include "remote/KeyCaptureField.h"

#include <Qt>

void KeyCaptureField::text(const QString &t) {
    if (!t.isEmpty() && onText) {
        onText(t);
    }
}

void KeyCaptureField::combo(const char *c) {
    if (onCombo) {
        onCombo(QString::fromLatin1(c));
    }
}

bool KeyCaptureField::keyPressed(int key, bool withCommandModifier, const QString &typed) {
    if (hasMarkedText()) {
        return false; // the input method owns the keys while it composes
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        combo("enter");
        return true;
    }
    if (key == Qt::Key_Backspace) {
        combo("backspace"); // the field is always empty: this is the usual way Backspace comes
        return true;
    }
    if (withCommandModifier || typed.isEmpty()) {
        return false;
    }
    for (const QChar c : typed) {
        if (c.category() == QChar::Other_Control) {
            return false; // Escape, Tab and friends are not text
        }
    }
    text(typed);
    return true;
}

void KeyCaptureField::inputMethodInput(const QString &commit, const QString &preedit, int replacementLength) {
    if (!commit.isEmpty()) {
        if (commit == QLatin1String("\n") || commit == QLatin1String("\r")) {
            combo("enter");
        } else {
            text(commit);
        }
    } else if (preedit.isEmpty() && replacementLength > 0 && !hasMarkedText()) {
        combo("backspace"); // a deletion offered by the input method
    }
    m_marked = preedit;
}

void KeyCaptureField::focusLost() {
    const QString left = m_marked;
    m_marked.clear();
    text(left);
}
