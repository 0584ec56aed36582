// What an overlay covers is not offered to a screen reader: the chat under the drawer and under a sheet,
// the drawer under a sheet. Run with accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON on an X server).
#include "AccessibleTree.h"
#include "records/OrloI18n.h"
#include "store/OrloAppStore.h"
#include "StoreRig.h"
#include "ui/chat/ContentViewController.h"
#include "ViewDriver.h"

#include <QAccessible>
#include <QtTest>

#include <algorithm>

namespace {

// Whether the tree offers a showing node with this role and name.
bool offers(QQuickWindow *window, QAccessible::Role role, const QString &name) {
    const QList<QAccessibleInterface *> nodes = AccessibleTree::named(window, role, name);
    return std::any_of(nodes.cbegin(), nodes.cend(),
                       [](QAccessibleInterface *n) { return !n->state().invisible; });
}

} // namespace

class tst_OrloAccessibleCover : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The bridge turns accessibility on once it has reached the accessibility bus.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                  "needs accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, xcb)", 20000);
    }

    // A covered item is a panel with nothing in it, not showing; uncovered, it holds what it holds, in
    // order, also through items that are not in the tree themselves.
    void coveredPanelOffersNothing() {
        ViewDriver d;
        QVERIFY2(d.loadSource(QByteArrayLiteral(R"(
import QtQuick
import Ovalin
Item {
    id: root
    property bool covered: false
    width: 200; height: 200
    Item {
        objectName: "layer"
        anchors.fill: parent
        OrloAccessibleCover.covered: root.covered
        Accessible.role: Accessible.Pane
        Rectangle { width: 50; height: 20; Accessible.role: Accessible.Button; Accessible.name: "First" }
        Item {
            y: 30; width: 50; height: 20
            Rectangle { anchors.fill: parent; Accessible.role: Accessible.Button; Accessible.name: "Second" }
        }
    }
    Rectangle { y: 100; width: 50; height: 20; Accessible.role: Accessible.Button; Accessible.name: "Over" }
})"),
                              {}, QSize(200, 200)),
                 qPrintable(d.errors()));
        QAccessibleInterface *layer = QAccessible::queryAccessibleInterface(d.find(QStringLiteral("layer")));
        QVERIFY(layer);
        QCOMPARE(layer->childCount(), 2);
        QCOMPARE(layer->child(0)->text(QAccessible::Name), QStringLiteral("First"));
        QCOMPARE(layer->child(1)->text(QAccessible::Name), QStringLiteral("Second"));
        QCOMPARE(layer->indexOfChild(layer->child(1)), 1);
        QCOMPARE(layer->child(1)->parent(), layer);
        QVERIFY(!layer->state().invisible);

        d.setViewProperty("covered", true);
        QCOMPARE(layer->childCount(), 0);
        QVERIFY(layer->state().invisible);
        QVERIFY(!offers(d.window(), QAccessible::Button, QStringLiteral("First")));
        QVERIFY(!offers(d.window(), QAccessible::Button, QStringLiteral("Second")));
        QVERIFY(offers(d.window(), QAccessible::Button, QStringLiteral("Over")));

        d.setViewProperty("covered", false);
        QCOMPARE(layer->childCount(), 2);
        QVERIFY(offers(d.window(), QAccessible::Button, QStringLiteral("Second")));
    }

    // The chat screen: the header's drawer button is offered until the drawer opens over it, and not
    // while a sheet covers the chat either.
    void chatUnderTheDrawerAndASheet() {
        StoreRig rig({.paired = false, .connect = false});
        QVERIFY(rig.ready());
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ContentView"), {}, QSize(430, 932)), qPrintable(d.errors()));
        auto *ctl = d.view()->property("controller").value<ContentViewController *>();
        QVERIFY(ctl);
        const QString session = OrloI18n::t(QStringLiteral("Session"), QStringLiteral("en"));
        const QString settings = OrloI18n::t(QStringLiteral("Settings"), QStringLiteral("en"));
        QVERIFY(offers(d.window(), QAccessible::Button, session));

        ctl->openDrawer();
        QTRY_VERIFY(!offers(d.window(), QAccessible::Button, session));
        QTRY_VERIFY(offers(d.window(), QAccessible::Button, settings));

        ctl->setIsDrawerOpen(false);
        QTRY_VERIFY(offers(d.window(), QAccessible::Button, session));

        ctl->openSettings();
        QTRY_VERIFY(!offers(d.window(), QAccessible::Button, session));
    }
};

QTEST_MAIN(tst_OrloAccessibleCover)
#include "tst_OrloAccessibleCover.moc"
