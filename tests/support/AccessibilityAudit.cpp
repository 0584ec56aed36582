#include "AccessibilityAudit.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

namespace AccessibilityAudit {

namespace {

// Reads whether a signal has a receiver, QML handlers included (the check is protected in QObject).
struct SignalPeek : QObject {
    static bool connected(const QObject *object, const char *name) {
        const QMetaObject *mo = object->metaObject();
        for (int i = 0; i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && m.name() == name &&
                (object->*(&SignalPeek::isSignalConnected))(m)) {
                return true;
            }
        }
        return false;
    }
};

bool connectedAny(const QObject *object, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        if (SignalPeek::connected(object, name))
            return true;
    }
    return false;
}

bool pointerOnly(const QObject *object) {
    return object->property("pointerOnly").toBool();
}

bool isControl(const QQuickItem *item) {
    return item->inherits("QQuickControl");
}

// A toolkit control that takes the press itself: its parts are its own business.
bool isPressControl(const QQuickItem *item) {
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") ||
           item->inherits("QQuickSlider") || item->inherits("QQuickSpinBox") ||
           item->inherits("QQuickRangeSlider") || item->inherits("QQuickDial");
}

bool isEditableText(const QQuickItem *item) {
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    return false;
}

// A tap on a field's frame that only gives the field the focus: the field itself is the control.
bool holdsEditableText(const QQuickItem *item) {
    for (const QQuickItem *child : item->childItems()) {
        if (isEditableText(child) || holdsEditableText(child))
            return true;
    }
    return false;
}

bool hasPointerHandler(const QQuickItem *item) {
    for (const QObject *child : item->children()) {
        if (child->inherits("QQuickPointerHandler"))
            return true;
    }
    return false;
}

// An item that takes presses itself, not through a MouseArea or a handler (which make their item take
// them too): a drawn canvas, a hold button. Text takes presses for its links; the overlay's dimmer and
// the toolkit's own containers take them to keep them from what lies under.
bool takesPressesItself(const QQuickItem *item) {
    if (item->acceptedMouseButtons() == Qt::NoButton && !item->acceptTouchEvents())
        return false;
    if (isControl(item) || item->inherits("QQuickFlickable") || item->inherits("QQuickText") ||
        item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
        item->inherits("QQuickOverlay") || hasPointerHandler(item) || !item->parentItem())
        return false;
    if (item->parentItem()->inherits("QQuickOverlay"))
        return false;
    return !pointerOnly(item);
}

void walk(QQuickItem *item, QList<int> &path, QList<Control> &out) {
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0.001)
        return;
    const bool shows = showsInWindow(item);
    if (shows) {
        if (item->inherits("QQuickMouseArea")) {
            if (!pointerOnly(item) &&
                connectedAny(item, {"clicked", "pressed", "released", "doubleClicked", "pressAndHold"}))
                out.append({item, QStringLiteral("MouseArea"), path});
        } else if (item->inherits("QQuickAbstractButton")) {
            out.append({item, QStringLiteral("button"), path});
        } else if (isEditableText(item)) {
            out.append({item, QStringLiteral("text field"), path, true});
        } else if (takesPressesItself(item)) {
            out.append({item, QStringLiteral("press item"), path});
        }
        for (QObject *child : item->children()) {
            if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool() &&
                !pointerOnly(child) && !holdsEditableText(item) &&
                connectedAny(child, {"tapped", "singleTapped", "doubleTapped"})) {
                out.append({item, QStringLiteral("TapHandler"), path});
                break;
            }
        }
    }
    // A toolkit control's own parts are the control's business.
    if (isPressControl(item) || isEditableText(item))
        return;
    const QList<QQuickItem *> children = item->childItems();
    for (int i = 0; i < children.size(); ++i) {
        path.append(i);
        walk(children.at(i), path, out);
        path.removeLast();
    }
}

bool fittingRole(QAccessible::Role role, bool editable) {
    if (editable)
        return role == QAccessible::EditableText;
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role) {
    return QString::number(int(role), 16);
}

} // namespace

bool showsInWindow(const QQuickItem *item) {
    if (!item || !item->window() || !item->isVisible())
        return false;
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->opacity() <= 0.001)
            return false;
        if (p->clip())
            rect = rect.intersected(p->mapRectToScene(QRectF(0, 0, p->width(), p->height())));
    }
    if (item->opacity() <= 0.001)
        return false;
    const QRectF window(QPointF(0, 0), QSizeF(item->window()->size()));
    rect = rect.intersected(window);
    return rect.width() > 0.5 && rect.height() > 0.5;
}

QList<Control> controls(QQuickWindow *window) {
    QList<Control> out;
    QList<int> path;
    walk(window->contentItem(), path, out);
    return out;
}

QString describe(const QQuickItem *item) {
    QStringList parts;
    int depth = 0;
    for (const QQuickItem *p = item; p && depth < 5; p = p->parentItem(), ++depth) {
        QString part = QString::fromLatin1(p->metaObject()->className());
        part = part.section(QLatin1Char('_'), 0, 0);
        if (!p->objectName().isEmpty())
            part += QLatin1Char('#') + p->objectName();
        if (QAccessibleInterface *iface =
                QAccessible::queryAccessibleInterface(const_cast<QQuickItem *>(p))) {
            const QString name = iface->text(QAccessible::Name);
            if (!name.isEmpty())
                part += QStringLiteral(" \"%1\"").arg(name);
        }
        parts << part;
    }
    return parts.join(QStringLiteral(" < "));
}

// A field kept out of the tree is read through the stand-in that gives only its mask
// (OrloMaskedTextAccessible, whose `input` is the field); null when it has none.
QQuickItem *maskedStandIn(QQuickItem *field) {
    QQuickItem *root = field->window() ? field->window()->contentItem() : nullptr;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (!item)
            continue;
        if (item->inherits("OrloMaskedTextAccessible") &&
            item->property("input").value<QQuickItem *>() == field)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

QStringList interfaceFaults(const QList<Control> &controls) {
    QStringList faults;
    for (const Control &c : controls) {
        if (!c.item)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c.item.data());
        if (!iface && c.editable) {
            if (QQuickItem *standIn = maskedStandIn(c.item.data()))
                iface = QAccessible::queryAccessibleInterface(standIn);
        }
        if (!iface) {
            faults << QStringLiteral("%1 (%2): no accessible interface").arg(describe(c.item), c.kind);
            continue;
        }
        const QAccessible::Role role = iface->role();
        if (!fittingRole(role, c.editable))
            faults << QStringLiteral("%1 (%2): role 0x%3 is not a control's")
                          .arg(describe(c.item), c.kind, roleName(role));
        // Qt 6.4 reads a masked field's name as empty whatever it is given (and its description as
        // the placeholder): such a field is left to its role.
        const bool masked = iface->state().passwordEdit;
        if (!masked && iface->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("%1 (%2): no name").arg(describe(c.item), c.kind);
        if (c.editable) {
            if (!iface->state().focusable)
                faults << QStringLiteral("%1 (%2): not focusable").arg(describe(c.item), c.kind);
            continue;
        }
        QAccessibleActionInterface *actions = iface->actionInterface();
        const QStringList names = actions ? actions->actionNames() : QStringList();
        if (!names.contains(QAccessibleActionInterface::pressAction()) &&
            !names.contains(QAccessibleActionInterface::toggleAction()))
            faults << QStringLiteral("%1 (%2): no Press or Toggle action").arg(describe(c.item), c.kind);
    }
    return faults;
}

// A list scrolls its rows into view on its own terms (the feed keeps to its end while replies grow).
bool insideScrollingView(const QQuickItem *item) {
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

QList<QQuickItem *> tabChain(QQuickWindow *window, QList<QQuickItem *> *hidden, int maxSteps) {
    QList<QQuickItem *> chain;
    startFocus(window);
    QSet<QQuickItem *> seen;
    for (int i = 0; i < maxSteps; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        if (!focused || focused == window->contentItem() || seen.contains(focused))
            break;
        seen.insert(focused);
        chain.append(focused);
        if (hidden && !showsInWindow(focused) && !insideScrollingView(focused))
            hidden->append(focused);
    }
    return chain;
}

void startFocus(QQuickWindow *window) {
    // Inside an open popup (a menu, a dialog) the keyboard starts where the popup put it.
    for (const QQuickItem *p = window->activeFocusItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickPopupItem"))
            return;
    }
    window->contentItem()->forceActiveFocus();
}

QQuickItem *itemAt(QQuickWindow *window, const QList<int> &path) {
    QQuickItem *item = window->contentItem();
    for (int index : path) {
        const QList<QQuickItem *> children = item->childItems();
        if (index < 0 || index >= children.size())
            return nullptr;
        item = children.at(index);
    }
    return item;
}

} // namespace AccessibilityAudit
