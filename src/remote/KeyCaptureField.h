#pragma once

#include <QString>

#include <functional>

// The keyboard side of the remote screen: every typed text, Return and Backspace goes to the PC on
// its own, and nothing stays in the field. While an input method composes (marked text), nothing is
// sent; the composition goes out whole once committed. GUI thread only.
class KeyCaptureField {
public:
    std::function<void(const QString &text)> onText;
    std::function<void(const QString &combo)> onCombo; // "enter" or "backspace"

    bool hasMarkedText() const { return !m_marked.isEmpty(); }
    QString markedText() const { return m_marked; }

    // A key press outside the input method; true when it was taken.
    bool keyPressed(int key, bool withCommandModifier, const QString &text);
    // An input-method event: the committed text, the text still being composed, and how many
    // characters around the cursor it replaces.
    void inputMethodInput(const QString &commit, const QString &preedit, int replacementLength);
    // The field lost the focus: what is left in it is sent.
    void focusLost();

private:
    void text(const QString &t);
    void combo(const char *c);

    QString m_marked;
};
