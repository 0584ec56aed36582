#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a screen reader is given for a masked field (a pairing token, a password, a key): a text field
// with the field's name whose text is only the mask, one bullet per character, while the field is
// masked; the field's own text once it is shown in clear. Qt Quick gives a masked TextInput's text in
// clear through the text interface and in its text-change events, so the real field is kept out of the
// accessibility tree (`Accessible.ignored: true`, which this item also enforces) and this item, laid
// over it, stands in its place: the same role, name, focus, caret and selection, and text-change,
// caret and focus events of its own, never carrying a character of a masked text.
//
//   TextField { id: tokenInput; echoMode: TextInput.Password; Accessible.ignored: true }
//   OrloMaskedTextAccessible { anchors.fill: tokenInput; input: tokenInput; Accessible.name: "Token" }
class OrloMaskedTextAccessible : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *input READ input WRITE setInput NOTIFY inputChanged)
    // What the field reads as: the mask while masked, else the field's text.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit OrloMaskedTextAccessible(QQuickItem *parent = nullptr);

    QQuickItem *input() const { return m_input; }
    void setInput(QQuickItem *input);
    QString text() const;

    // Whether the field hides what is typed (any echo mode other than Normal).
    bool masked() const;
    int cursorPosition() const;
    void setCursorPosition(int position);
    std::pair<int, int> selection() const;
    // The name given through `Accessible.name`.
    QString accessibleName() const;

signals:
    void inputChanged();
    void textChanged();

protected:
    void componentComplete() override;
    void focusInEvent(QFocusEvent *event) override;

private slots:
    // Follows the field's text, caret and echo mode, and tells a screen reader what changed.
    void syncWithInput();

private:
    void forgetInputInterface();
    void inputFocusChanged();

    QPointer<QQuickItem> m_input;
    QList<QMetaObject::Connection> m_connections;
    QString m_lastText;
};
