#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QAccessibleInterface;

// What an overlay covers is not offered to a screen reader: an item with `OrloAccessibleCover.covered`
// set (the chat under the drawer, the drawer under a sheet, ...) shows in the accessibility tree as a
// panel with no children, marked not showing, for as long as it is covered; uncovered, it is an unnamed
// panel that holds what it always held. The item needs an `Accessible` property of its own as well
// (`Accessible.role: Accessible.Pane`), so that the items inside find it as their parent.
class OrloAccessibleCoverAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY coveredChanged)

public:
    explicit OrloAccessibleCoverAttached(QObject *parent);
    ~OrloAccessibleCoverAttached() override;

    bool covered() const { return m_covered; }
    void setCovered(bool covered);

    // The item's covered state, also for an item that never set it (false).
    static bool isCovered(const QQuickItem *item);
    // The items the accessibility tree shows under `item`: its children that have an interface, and
    // for each child that has none, its own such children in turn. Empty while `item` is covered.
    static QList<QQuickItem *> offeredChildren(const QQuickItem *item);

signals:
    void coveredChanged();

private:
    QPointer<QQuickItem> m_item;
    const QObject *m_key = nullptr; // the item, also while it is being destroyed
    bool m_covered = false;
};

class OrloAccessibleCover : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("OrloAccessibleCover is only an attached property")
    QML_ATTACHED(OrloAccessibleCoverAttached)

public:
    static OrloAccessibleCoverAttached *qmlAttachedProperties(QObject *object);

    // The accessibility interface of covered-aware items (installed as an accessibility factory by the
    // first attached object; public for tests).
    static QAccessibleInterface *interfaceFor(const QString &className, QObject *object);
};
