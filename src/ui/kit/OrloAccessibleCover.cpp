/*
 * Replaces the accessibility interface of items carrying the attached object with a panel whose
 * children vanish while it is covered. A map from item to attached object links the parts: the
 * constructor registers the item, the factory builds panels for registered items alone, and the
 * panel asks the static helpers for its covered state and children on each call, so nothing is
 * cached that a change of cover could leave stale.
 */
#include "ui/kit/OrloAccessibleCover.h"

#include "ui/kit/OrloAccessibleItem.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QHash>
#include <QQuickWindow>

#include <algorithm>

namespace {

// The items that can be covered, with their attached object. GUI thread only.
QHash<const QObject *, OrloAccessibleCoverAttached *> &coverable() {
    static QHash<const QObject *, OrloAccessibleCoverAttached *> items;
    return items;
}

// A panel for a coverable item: Qt's own interface for it would list what lies inside also while an
// overlay covers it.
class CoverableItemAccessible : public QAccessibleObject {
public:
    explicit CoverableItemAccessible(QQuickItem *item) : QAccessibleObject(item) {}

    // The constructor accepts nothing but a QQuickItem, which is what makes the static cast valid.
    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override { return item()->window(); }

    QAccessibleInterface *parent() const override { return OrloAccessibleItem::parentOf(item()); }
    int childCount() const override {
        // Count, child and indexOfChild all rebuild the same list, so their indexes agree as long
        // as the item tree and the covered state do not change between calls.
        return int(OrloAccessibleCoverAttached::offeredChildren(item()).size());
    }
    QAccessibleInterface *child(int index) const override {
        const QList<QQuickItem *> children = OrloAccessibleCoverAttached::offeredChildren(item());
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child) {
            return -1;
        }
        // An interface whose object is not a QQuickItem casts to null, which is not in the list,
        // so the result is -1 as for any stranger.
        return int(OrloAccessibleCoverAttached::offeredChildren(item()).indexOf(
            qobject_cast<QQuickItem *>(child->object())));
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // The first child in list order whose screen rectangle holds the point wins; a covered
        // item has no children to test and yields null.
        for (QQuickItem *c : OrloAccessibleCoverAttached::offeredChildren(item())) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c);
            if (iface && iface->rect().contains(x, y)) {
                return iface;
            }
        }
        return nullptr;
    }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !shown();
        return s;
    }
    QRect rect() const override { return shown() ? OrloAccessibleItem::screenRect(item()) : QRect(); }

private:
    bool shown() const {
        return OrloAccessibleItem::isShown(item()) && !OrloAccessibleCoverAttached::isCovered(item());
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object) {
    return OrloAccessibleCover::interfaceFor(className, object);
}

} // namespace

OrloAccessibleCoverAttached::OrloAccessibleCoverAttached(QObject *parent)
    : QObject(parent), m_item(qobject_cast<QQuickItem *>(parent)) {
    if (!m_item) {
        return;
    }
    // Qt ignores a repeated install of the same function, so each attached object can make this
    // call.
    QAccessible::installFactory(&factory);
    m_key = m_item;
    coverable().insert(m_key, this);
    // When destroyed is emitted the QPointer is already cleared, so the lambda carries the raw
    // address, which serves as a map key and is not dereferenced.
    connect(m_item, &QObject::destroyed, this, [key = m_key] { coverable().remove(key); });
    // The item may have been given Qt's own interface already (its Accessible properties announce it
    // as they are made, and that makes its interface also while no screen reader listens): that one
    // gives way to the panel.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_item);
    // The item was registered above, so if it had no interface yet, the query has just made a
    // panel and the cast succeeds. An interface made earlier by other means is dropped from Qt's
    // cache, and the next query builds the panel.
    if (iface && !dynamic_cast<CoverableItemAccessible *>(iface)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

OrloAccessibleCoverAttached::~OrloAccessibleCoverAttached() {
    // The destroyed handler may have removed the entry already, or another attached object may
    // have taken the key; comparing with this keeps a foreign entry in place.
    if (m_key && coverable().value(m_key) == this) {
        coverable().remove(m_key);
    }
}

void OrloAccessibleCoverAttached::setCovered(bool covered) {
    if (m_covered == covered) {
        return;
    }
    m_covered = covered;
    // The event names the state that flipped, not its new value. m_covered is set before it goes
    // out, so a client that reads the state back gets the new one.
    if (m_item && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(m_item, changed);
        QAccessible::updateAccessibility(&event);
    }
    emit coveredChanged();
}

bool OrloAccessibleCoverAttached::isCovered(const QQuickItem *item) {
    const OrloAccessibleCoverAttached *attached = coverable().value(item);
    return attached && attached->m_covered;
}

QList<QQuickItem *> OrloAccessibleCoverAttached::offeredChildren(const QQuickItem *item) {
    QList<QQuickItem *> out;
    if (!item || isCovered(item)) {
        return out;
    }
    // The list is used as a stack taken from the end, so reversing it restores child order. With
    // children A, B and E, where B has no interface but holds C and D, the result is A, C, D, E.
    QList<QQuickItem *> pending = item->childItems();
    std::reverse(pending.begin(), pending.end());
    while (!pending.isEmpty()) {
        QQuickItem *child = pending.takeLast();
        if (QAccessible::queryAccessibleInterface(child)) {
            out.append(child);
            continue;
        }
        // Not in the tree itself: what it holds is, in its place and order.
        const QList<QQuickItem *> inner = child->childItems();
        for (auto it = inner.crbegin(); it != inner.crend(); ++it) {
            pending.append(*it);
        }
    }
    return out;
}

OrloAccessibleCoverAttached *OrloAccessibleCover::qmlAttachedProperties(QObject *object) {
    return new OrloAccessibleCoverAttached(object);
}

// Null for an unregistered object tells Qt to go on looking for another interface.
QAccessibleInterface *OrloAccessibleCover::interfaceFor(const QString &, QObject *object) {
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !coverable().contains(item)) {
        return nullptr;
    }
    return new CoverableItemAccessible(item);
}
