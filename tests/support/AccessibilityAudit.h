#pragma once

// What a screen reader and the keyboard find in a view: every visible item that acts on a press, each
// with the accessible interface, the Tab order and the keys that press it.
//
//   const QList<AccessibilityAudit::Control> controls = AccessibilityAudit::controls(window);
//   QStringList faults = AccessibilityAudit::interfaceFaults(controls);   // role, name, action
//   const QList<QQuickItem *> chain = AccessibilityAudit::tabChain(window);
//
// An item acts on a press when it is a MouseArea whose click or press is handled, an item with an
// enabled TapHandler whose tap is handled, a button or editable text of the toolkit, or another item
// that takes mouse or touch presses itself. Pointer gestures that the keyboard reaches elsewhere (a
// scrim that Escape also closes, a background tap that ends editing) say so with a property
// `pointerOnly: true` on the area or handler; they are left out. Items inside a toolkit control are the
// control's own and are left out too.

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>

class QAccessibleInterface;
class QQuickWindow;

namespace AccessibilityAudit {

struct Control {
    // What a screen reader and the keyboard must reach: the area, the handler's item, the control.
    QPointer<QQuickItem> item;
    // How it was found ("MouseArea", "TapHandler", "button", "text field", "press item").
    QString kind;
    // Child indexes from the window's content item down to the item: the same control after a reload.
    QList<int> path;
    bool editable = false;
};

// Every visible, enabled item of the window (popups included) that acts on a press and shows inside it.
QList<Control> controls(QQuickWindow *window);

// One line for messages: the item's type, objectName and accessible name, and those of its parents.
QString describe(const QQuickItem *item);

// The faults of each control's accessible interface: a role that does not fit a control, an empty
// name, no Press or Toggle action (none for editable text, which must be focusable instead).
QStringList interfaceFaults(const QList<Control> &controls);

// The items Tab gives the active focus to, in order, starting from nothing focused, until the focus
// comes back to the first (or maxSteps presses); in hidden, those that did not show once focused,
// leaving out those in a scrolling view (which a focused control scrolls into view).
QList<QQuickItem *> tabChain(QQuickWindow *window, QList<QQuickItem *> *hidden = nullptr, int maxSteps = 400);

// Takes the focus away from every control, so that Tab goes to the first; inside an open popup, leaves
// it where the popup put it.
void startFocus(QQuickWindow *window);

// The item at this path from the window's content item, or nullptr.
QQuickItem *itemAt(QQuickWindow *window, const QList<int> &path);

// Whether the item shows inside the window: visible, not transparent, inside the window's rectangle and
// inside every clipping parent.
bool showsInWindow(const QQuickItem *item);

} // namespace AccessibilityAudit
