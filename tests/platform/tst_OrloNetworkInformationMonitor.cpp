// The desktop path monitor: kind mapping, first update after start, registration as the store's monitor.
#include "platform/OrloNetworkInformationMonitor.h"

#include <QSignalSpy>
#include <QtTest>

using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

// Tests the mapping as a pure function with fixed inputs, apart from the live monitor, whose
// result depends on the machine's network.
class tst_OrloNetworkInformationMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kindFor_data() {
        QTest::addColumn<R>("reachability");
        QTest::addColumn<M>("medium");
        QTest::addColumn<OrloConnectionKind>("kind");
        QTest::newRow("disconnected") << R::Disconnected << M::Unknown << OrloConnectionKind::offline;
        // Reachability is judged before the medium; the other order would give cellular here.
        QTest::newRow("disconnected beats cellular")
            << R::Disconnected << M::Cellular << OrloConnectionKind::offline;
        QTest::newRow("online, medium unknown: never held back")
            << R::Online << M::Unknown << OrloConnectionKind::wifi;
        QTest::newRow("reachability unknown: never held back")
            << R::Unknown << M::Unknown << OrloConnectionKind::wifi;
        QTest::newRow("local network only") << R::Local << M::Ethernet << OrloConnectionKind::wifi;
        QTest::newRow("site") << R::Site << M::WiFi << OrloConnectionKind::wifi;
        QTest::newRow("cellular") << R::Online << M::Cellular << OrloConnectionKind::cellular;
        // Of the media tried while online, only cellular gets a kind of its own; Bluetooth counts
        // as Wi-Fi.
        QTest::newRow("bluetooth") << R::Online << M::Bluetooth << OrloConnectionKind::wifi;
    }
    void kindFor() {
        QFETCH(R, reachability);
        QFETCH(M, medium);
        QFETCH(OrloConnectionKind, kind);
        QCOMPARE(OrloNetworkInformationMonitor::kindFor(reachability, medium), kind);
    }

    void startDeliversOneUpdateFromTheEventLoop() {
        // Works whether or not this machine has a back end: without one the path counts as Wi-Fi.
        OrloNetworkInformationMonitor monitor;
        // The spy is connected before start() so that it would also catch an update sent too
        // early.
        QSignalSpy updates(&monitor, &OrloPathMonitor::pathUpdated);
        monitor.start();
        // Since the update comes later, a caller may connect right after start() and still receive
        // it.
        QCOMPARE(updates.size(), 0); // not from inside start()
        // wait() runs the event loop until the signal arrives, for at most two seconds.
        QVERIFY(updates.wait(2000));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.at(0).at(0).value<OrloConnectionKind>(), monitor.currentKind());
        if (!OrloNetworkInformationMonitor::ensureBackend()) {
            QCOMPARE(monitor.currentKind(), OrloConnectionKind::wifi);
        }

        // A restart delivers again, once.
        monitor.start();
        // This waits for a new signal; the earlier one does not count, so the total must go from 1
        // to 2.
        QVERIFY(updates.wait(2000));
        QCOMPARE(updates.size(), 2);
    }

    void registeredAsTheDefaultMonitor() {
        OrloNetworkInformationMonitor::registerAsDefault();
        QObject parent;
        // createDefault() knows only the base type, so the cast below shows which class the
        // registered factory built. The parent deletes the monitor at the end of the test.
        OrloPathMonitor *m = OrloPathMonitor::createDefault(&parent);
        QVERIFY(qobject_cast<OrloNetworkInformationMonitor *>(m) != nullptr);
        QCOMPARE(m->parent(), &parent);
        // The factory is shared by the whole process, so it is reset after use.
        OrloPathMonitor::setDefaultFactory({});
    }
};

QTEST_GUILESS_MAIN(tst_OrloNetworkInformationMonitor)
#include "tst_OrloNetworkInformationMonitor.moc"
