// The window's life cycle: the link starts once on the first activation and reconnects after a background.
#include "app/OrloSceneLifecycle.h"

#include <QtTest>

using Action = OrloSceneLifecycle::Action;
// Test data columns and QFETCH look cell types up by metatype, so the list types used as cells are
// declared before the class uses them.
Q_DECLARE_METATYPE(QList<OrloScenePhase>)
Q_DECLARE_METATYPE(QList<OrloSceneLifecycle::Action>)

class tst_OrloSceneLifecycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs two lists of equal length, and the action at index i is the answer expected
    // to the phase at index i. The object keeps state between calls, so a row is a history and not
    // a set of separate cases.
    void sequence_data() {
        QTest::addColumn<QList<OrloScenePhase>>("phases");
        QTest::addColumn<QList<Action>>("actions");
        using P = OrloScenePhase;
        QTest::newRow("first activation starts")
            << QList<P>{P::Inactive, P::Active} << QList<Action>{Action::None, Action::Start};
        QTest::newRow("two activations without a background start twice (second is a no-op in the store)")
            << QList<P>{P::Active, P::Inactive, P::Active}
            << QList<Action>{Action::Start, Action::None, Action::Start};
        // Background raises the flag and the Inactive after it leaves it up, so the Active at
        // index 4 answers Reconnect. That answer uses the flag up, and the Active at index 6 is
        // back to Start.
        QTest::newRow("background then active reconnects once, the next activation starts again")
            << QList<P>{P::Active, P::Inactive, P::Background, P::Inactive, P::Active, P::Inactive, P::Active}
            << QList<Action>{Action::Start,     Action::None, Action::None, Action::None,
                             Action::Reconnect, Action::None, Action::Start};
        QTest::newRow("straight from background to active")
            << QList<P>{P::Active, P::Background, P::Active}
            << QList<Action>{Action::Start, Action::None, Action::Reconnect};
        // Only a change of phase counts. With an Inactive in between, as in the row of two
        // activations, the second Active answers Start again.
        QTest::newRow("repeated phase acts once") << QList<P>{P::Active, P::Active, P::Active}
                                                  << QList<Action>{Action::Start, Action::None, Action::None};
        // Background decides even when nothing was started before, so the very first Active
        // answers Reconnect here, not Start.
        QTest::newRow("a link before activation, then background first")
            << QList<P>{P::Background, P::Active} << QList<Action>{Action::None, Action::Reconnect};
    }
    void sequence() {
        QFETCH(QList<OrloScenePhase>, phases);
        QFETCH(QList<Action>, actions);
        // Checked before the loop, because actions.at(i) would run out of range if a row had fewer
        // actions than phases.
        QCOMPARE(phases.size(), actions.size());
        OrloSceneLifecycle lifecycle;
        for (qsizetype i = 0; i < phases.size(); ++i) {
            QCOMPARE(lifecycle.phaseChanged(phases.at(i)), actions.at(i));
        }
    }

    void backgroundFlag() {
        OrloSceneLifecycle lifecycle;
        QVERIFY(!lifecycle.didEnterBackground());
        lifecycle.phaseChanged(OrloScenePhase::Background);
        QVERIFY(lifecycle.didEnterBackground());
        lifecycle.phaseChanged(OrloScenePhase::Inactive);
        QVERIFY(lifecycle.didEnterBackground()); // inactive does not clear it
        lifecycle.phaseChanged(OrloScenePhase::Active);
        QVERIFY(!lifecycle.didEnterBackground());
    }

    // The enums travel as int, so these columns need no metatype declaration. The minimized flag
    // overrides the application state: Active with true still gives Background.
    void platformMapping_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<int>("phase");
        QTest::newRow("active") << int(Qt::ApplicationActive) << false << int(OrloScenePhase::Active);
        QTest::newRow("inactive") << int(Qt::ApplicationInactive) << false << int(OrloScenePhase::Inactive);
        QTest::newRow("hidden") << int(Qt::ApplicationHidden) << false << int(OrloScenePhase::Background);
        QTest::newRow("suspended") << int(Qt::ApplicationSuspended) << false
                                   << int(OrloScenePhase::Background);
        QTest::newRow("minimised window")
            << int(Qt::ApplicationInactive) << true << int(OrloScenePhase::Background);
        QTest::newRow("minimised wins over active")
            << int(Qt::ApplicationActive) << true << int(OrloScenePhase::Background);
    }
    void platformMapping() {
        QFETCH(int, state);
        QFETCH(bool, minimized);
        QFETCH(int, phase);
        QCOMPARE(int(OrloSceneLifecycle::phaseFor(Qt::ApplicationState(state), minimized)), phase);
    }
};

QTEST_GUILESS_MAIN(tst_OrloSceneLifecycle)
#include "tst_OrloSceneLifecycle.moc"
