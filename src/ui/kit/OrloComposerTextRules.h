#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The sizing, Return and autocorrection rules of the composer's text input and of the plain text
// area. The QML inputs measure their text and ask here what to do with the measure.
class OrloComposerTextRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double minHeight READ minHeight CONSTANT)
    Q_PROPERTY(double maxHeight READ maxHeight CONSTANT)
    // The return key a phone keyboard shows: Send (Qt::EnterKeySend). Read from here rather than as
    // `Qt.EnterKeySend`, which makes the first screen build Qt's whole table of enums (see OrloKit).
    Q_PROPERTY(int enterKeyType READ enterKeyType CONSTANT)

public:
    static constexpr double kMinHeight = 34;
    static constexpr double kMaxHeight = 104;
    // Height moves of this much or less are not written back to the owner.
    static constexpr double kHeightSlack = 0.5;
    // Before the first layout the text is measured against at least this width.
    static constexpr double kMeasureMinWidth = 120;

    explicit OrloComposerTextRules(QObject *parent = nullptr) : QObject(parent) {}

    double minHeight() const { return kMinHeight; }
    double maxHeight() const { return kMaxHeight; }
    static int enterKeyType() { return int(Qt::EnterKeySend); }

    // The height the owner gives the input for text that needs `fitted`: 34 to 104 (34 for a measure
    // that is not a number).
    Q_INVOKABLE static double clampedHeight(double fitted);
    // Scrolling only while the content is taller than the largest height; at exactly 104 it stays off.
    Q_INVOKABLE static bool scrollEnabled(double fitted);
    // Whether the owner's height must be written: only for moves of more than half a point.
    Q_INVOKABLE static bool heightWriteNeeded(double current, double clamped);
    // The width to measure against: the input's own, but never below 120.
    Q_INVOKABLE static double measureWidth(double width);
    // Whether a key press commits (Return or Enter, whatever the modifiers) instead of editing. While
    // an input method composes, the key belongs to it.
    Q_INVOKABLE static bool commitsOnKey(int key, bool composing);
    // The placeholder shows exactly while the text is empty (a single space hides it).
    Q_INVOKABLE static bool placeholderVisible(const QString &text);
    // Input method hints for the autocorrection flag: both prediction and spell checking follow it.
    Q_INVOKABLE static int inputMethodHints(bool autoCorrect);
    // The keyboard is reloaded only when the flag really changed while the input has the focus.
    Q_INVOKABLE static bool keyboardReloadNeeded(bool wasAutoCorrect, bool autoCorrect, bool hasFocus);
};
