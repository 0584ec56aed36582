#pragma once

#include "remote/KeyCaptureField.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The remote screen's keyboard: an invisible item that holds the focus (and shows the system's
// on-screen keyboard where there is one) while `presented` is true, and hands every typed text,
// Return and Backspace on as its own message. Input-method compositions go out once committed.
// Focus changes and the write-back of `presented` happen on the next turn of the event loop.
class OrloRemoteKeyboardBridge : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)

public:
    explicit OrloRemoteKeyboardBridge(QQuickItem *parent = nullptr);

    bool presented() const { return m_presented; }
    void setPresented(bool presented);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void presentedChanged();
    void text(const QString &text);
    void combo(const QString &combo);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void followPresented();

    KeyCaptureField m_field;
    bool m_presented = false;
};
