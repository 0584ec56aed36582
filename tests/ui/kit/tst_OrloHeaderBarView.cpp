// The header bar driven like a finger would, over a real store and the fake PC: the chip and its
// menu in each link state, the title capsule's three actions, the drawer and remote buttons.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QQuickItem>
#include <QtTest>

using Impact = OrloHaptics::Impact;

// Each test calls loadBar first, which builds a StoreRig and then a ViewDriver over that rig's
// store. From there a test clicks items by objectName, changes the store or waits on the fake PC,
// and checks the bar through item properties, spied view signals, recorded haptics and recorded
// requests. Store changes are followed by settle so that the bar has caught up before it is read.
// The tests share nothing but rig and d, which cleanup drops after each one.
class tst_OrloHeaderBarView : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreRig> rig;
    // Holds a pointer to the store inside rig, so it has to go first. Being declared after rig
    // gives that order on destruction, and cleanup keeps the same order by hand.
    std::unique_ptr<ViewDriver> d;

    // Builds the rig, then the driver, then the bar in a 390 by 110 view. When the rig is not
    // ready it returns before d exists, which is why callers test d before asking it for errors.
    bool loadBar(bool paired, bool connect = true, const QString &lang = QStringLiteral("en")) {
        StoreRig::Options o;
        o.paired = paired;
        o.connect = connect;
        rig = std::make_unique<StoreRig>(o);
        if (!rig->ready())
            return false;
        d = std::make_unique<ViewDriver>(&rig->store());
        d->setLang(lang);
        return d->load(QStringLiteral("OrloHeaderBar"), {}, QSize(390, 110));
    }
    QQuickItem *item(const QString &name) { return d->find(name); }
    // A name that matches nothing counts as not shown, so a negated check holds both for a hidden
    // item and for one that was not created. isVisible also takes hidden parents into account.
    bool shown(const QString &name) {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    QObject *menu() { return d->findObject(QStringLiteral("connectionMenu")); }
    // Reads the entries in index order through the menu's own count and itemAt. An index without
    // an item adds an empty string instead of being skipped, so a hole in the menu shows up in the
    // comparison. The menu object must exist, so callers open it first.
    QStringList menuItemNames() {
        QStringList out;
        QObject *m = menu();
        const int n = m->property("count").toInt();
        for (int i = 0; i < n; ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(m, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
            out << (entry ? entry->objectName() : QString());
        }
        return out;
    }
    bool openMenu() {
        if (!d->click(QStringLiteral("connectionChip")))
            return false;
        // Polled for up to a second, because the click may return before the menu reports itself
        // as open.
        return QTest::qWaitFor([&] { return menu()->property("opened").toBool(); }, 1000);
    }

private slots:
    // Qt Test runs this slot after each test function, including one that failed, so d may still
    // be null here when the rig did not come up.
    void cleanup() {
        // A view that loads must also run without QML warnings.
        if (d)
            QVERIFY2(d->errors().isEmpty(), qPrintable(d->errors()));
        d.reset();
        rig.reset();
    }

    void notPaired() {
        QVERIFY2(loadBar(false), d ? qPrintable(d->errors()) : "no rig");
        // The signals are looked up by text on the loaded view, and the spies have to exist before
        // the click they are to count.
        QSignalSpy qr(d->view(), SIGNAL(openQrPair()));
        QSignalSpy manual(d->view(), SIGNAL(openManualPair()));
        QCOMPARE(item("chipWord")->property("text").toString(),
                 OrloI18n::t(QStringLiteral("Pair"), QStringLiteral("en")));
        QCOMPARE(item("chipDot")->property("color").value<QColor>(), d->palette().accentRed);
        QVERIFY(!shown("remoteDesktopButton"));
        rig->store().setStatusText(QStringLiteral("Not paired yet"));
        d->settle();
        QVERIFY(shown("statusPill"));
        QCOMPARE(item("statusPillText")->property("text").toString(), QStringLiteral("Not paired yet"));

        // Without a pairing the title capsule leads to QR pairing: one signal and one soft impact.
        QVERIFY(d->click(QStringLiteral("titleCapsule")));
        QCOMPARE(qr.size(), 1);
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Soft}));

        QVERIFY(openMenu());
        QCOMPARE(menuItemNames(),
                 (QStringList{"connectionMenuItem_scanQr", "connectionMenuItem_manualPair"}));
        // No gaps: the two items sit one under the other at the top of the menu.
        QQuickItem *first = item("connectionMenuItem_scanQr");
        QQuickItem *second = item("connectionMenuItem_manualPair");
        QVERIFY(first && second);
        // The tolerance of one pixel leaves room for fractional heights. If the first entry starts
        // at 0 and is 40 high, the second must start between 39 and 41.
        QVERIFY(qAbs(second->y() - (first->y() + first->height())) < 1.0);
        QVERIFY(d->click(second));
        QCOMPARE(manual.size(), 1);
        QCOMPARE(d->haptics().impacts.last(), Impact::Light);
    }

    void pairedButNotConnected() {
        QVERIFY2(loadBar(true, false), d ? qPrintable(d->errors()) : "no rig");
        QCOMPARE(item("chipWord")->property("text").toString(),
                 OrloI18n::t(QStringLiteral("Offline"), QStringLiteral("en")));
        QCOMPARE(item("chipDot")->property("color").value<QColor>(), d->palette().accentAmber);
        QVERIFY(!shown("remoteDesktopButton"));

        // The title capsule asks the store to reconnect with account and device sync.
        rig->pc().clearRequests();
        // The request log was emptied just before this tap, so requests made while the bar loaded
        // cannot satisfy the two waits below.
        QVERIFY(d->click(QStringLiteral("titleCapsule")));
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Soft}));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/state")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/devices/register")));
        // A request reaching the fake PC does not mean the store has handled the reply, so the
        // link state is awaited separately before the bar is checked.
        QVERIFY(QTest::qWaitFor([&] { return rig->store().connected(); }, 5000));
        d->settle();
        QVERIFY(shown("remoteDesktopButton"));
        QVERIFY(!shown("statusPill"));
        QVERIFY(!shown("chipWord"));
    }

    void connected() {
        QVERIFY2(loadBar(true), d ? qPrintable(d->errors()) : "no rig");
        QSignalSpy drawer(d->view(), SIGNAL(openDrawer()));
        QSignalSpy remote(d->view(), SIGNAL(openRemoteDesktop()));
        QCOMPARE(item("chipDot")->property("color").value<QColor>(), d->palette().accentGreen);
        QVERIFY(!shown("chipWord"));
        QVERIFY(shown("remoteDesktopButton"));
        // The wordmark's jewel follows the link and the assistant's state.
        QCOMPARE(item("wordmark")->property("jewelColor").value<QColor>(), d->palette().accentBlue);
        // Only the server state changes here while the link stays up, so the move from blue to
        // amber comes from the assistant's state.
        rig->store().setServerState(QStringLiteral("THINKING"));
        d->settle();
        QCOMPARE(item("wordmark")->property("jewelColor").value<QColor>(), d->palette().accentAmber);

        QVERIFY(d->click(QStringLiteral("drawerButton")));
        QVERIFY(d->click(QStringLiteral("titleCapsule")));
        // The drawer button and the title capsule both open the drawer while connected, hence two
        // signals from two different clicks.
        QCOMPARE(drawer.size(), 2);
        QVERIFY(d->click(QStringLiteral("remoteDesktopButton")));
        QCOMPARE(remote.size(), 1);
        // The full list is compared, so a click that gave an extra impact, or gave them in another
        // order, would fail.
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Light, Impact::Soft, Impact::Medium}));

        QVERIFY(openMenu());
        QCOMPARE(menuItemNames(),
                 (QStringList{"connectionMenuItem_remoteDesktop", "connectionMenuItem_reconnect",
                              "connectionMenuItem_scanQr", "connectionMenuItem_manualPair"}));
        QVERIFY(d->click(QStringLiteral("connectionMenuItem_remoteDesktop")));
        QCOMPARE(remote.size(), 2);
        QCOMPARE(d->haptics().impacts.last(), Impact::Medium);

        rig->pc().clearRequests();
        QVERIFY(openMenu());
        QVERIFY(d->click(QStringLiteral("connectionMenuItem_reconnect")));
        QCOMPARE(d->haptics().impacts.last(), Impact::Light);
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/devices/register")));

        // Busy badge, unread badge, none.
        rig->store().setServerBusy(true);
        d->settle();
        QVERIFY(shown("activityBadge"));
        QCOMPARE(item("activityBadge")->property("color").value<QColor>(), d->palette().accentAmber);

        // Unpairing shrinks the menu to two items without gaps.
        rig->store().unpairDevice();
        d->settle();
        // The same menu listed four entries earlier in this test, so this shows that entries are
        // taken out while the bar is running and not just left out at load.
        QVERIFY(openMenu());
        QCOMPARE(menuItemNames(),
                 (QStringList{"connectionMenuItem_scanQr", "connectionMenuItem_manualPair"}));
    }

    // Needs a connected rig, because the remote desktop entry is not in the unpaired menu. The
    // expected label is written out here instead of being asked from OrloI18n, so a changed
    // translation fails the test.
    void vietnameseRemoteLabel() {
        QVERIFY2(loadBar(true, true, QStringLiteral("vi")), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMenu());
        QQuickItem *entry = item("connectionMenuItem_remoteDesktop");
        QVERIFY(entry);
        QCOMPARE(entry->property("text").toString(), QStringLiteral("Điều khiển màn hình PC"));
    }
};

QTEST_MAIN(tst_OrloHeaderBarView)
#include "tst_OrloHeaderBarView.moc"
