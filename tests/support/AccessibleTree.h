#pragma once

// The accessibility tree of a window as a screen reader is given it (through QAccessible, the
// interfaces the desktop's accessibility bridge reads), for tests of what the views expose.

#include <QAccessible>
#include <QList>
#include <QQuickWindow>
#include <QString>

namespace AccessibleTree {

// Every node under the window's interface, depth first, in the tree's order.
inline QList<QAccessibleInterface *> nodes(QQuickWindow *window) {
    QList<QAccessibleInterface *> out;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *node = pending.takeLast();
        if (!node || out.size() > 20000) {
            continue;
        }
        out.append(node);
        for (int i = node->childCount() - 1; i >= 0; --i) {
            pending.append(node->child(i));
        }
    }
    return out;
}

// The nodes with this role and name.
inline QList<QAccessibleInterface *> named(QQuickWindow *window, QAccessible::Role role,
                                           const QString &name) {
    QList<QAccessibleInterface *> out;
    for (QAccessibleInterface *node : nodes(window)) {
        if (node->role() == role && node->text(QAccessible::Name) == name) {
            out.append(node);
        }
    }
    return out;
}

// What the node's text interface gives, or its value text when it has none.
inline QString textOf(QAccessibleInterface *node) {
    if (QAccessibleTextInterface *text = node->textInterface()) {
        return text->text(0, text->characterCount());
    }
    return node->text(QAccessible::Value);
}

} // namespace AccessibleTree
