// The drawer's PC scope bar: the de-duplicated saved PCs, the current scope, switching, one-tap
// removal that toasts only its own result, and adding a PC.

#include "../../store/OrloStoreTestEnv.h"
#include "FakePc.h"
#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeTimerSource.h"
#include "records/OrloI18n.h"
#include "ui/kit/OrloDeviceScopeBarState.h"

#include <QtTest>

namespace {

// Address and token are the same for each profile, so the entries of a test list differ by id and
// name alone and a wrong merge can only come from those.
SavedPcProfile profile(const QString &pcId, const QString &name) {
    SavedPcProfile p;
    p.pcId = pcId;
    p.name = name;
    p.lan = QStringLiteral("http://127.0.0.1:9");
    p.token = QStringLiteral("t");
    return p;
}

// Reads one role of each row, top to bottom. The role number is found backwards from its name, as
// QML would use it; QHash::key gives 0 for an unknown name, so a misspelt role reads role 0
// instead of failing.
QStringList modelColumn(OrloListModel *m, const char *roleName) {
    const int role = m->roleNames().key(roleName);
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i) {
        out << m->data(m->index(i), role).toString();
    }
    return out;
}

} // namespace

// Each test prepares pairings through env, makes the store with env->make(), then hands that store
// to a bar on the stack. Results are read from the bar, the prefs, and the recorded haptics and
// timers.
class tst_OrloDeviceScopeBarState : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePc> pc;
    std::unique_ptr<OrloStoreTestEnv> env;
    // Shared with the global OrloHaptics, so the impacts a bar triggers can be read here.
    std::shared_ptr<OrloFakeHaptics> haptics;
    // Stands still until a test calls advance(), which makes delayed signals exact and free of
    // real waiting.
    std::shared_ptr<OrloFakeTimerSource> timers;

    QString t(const char *key) const { return OrloI18n::t(QString::fromUtf8(key), QStringLiteral("en")); }

private slots:
    // Runs before each test function, so recorded haptics and timer time start from zero each
    // time. The fakes are installed globally before a test builds its bar.
    void init() {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        pc->setReply(QStringLiteral("*"), QStringLiteral("*"), FakePc::Reply::json({{"ok", true}}));
        env = std::make_unique<OrloStoreTestEnv>();
        haptics = std::make_shared<OrloFakeHaptics>();
        OrloHaptics::setCurrent(haptics);
        timers = std::make_shared<OrloFakeTimerSource>();
        OrloTimerSource::setForViews(timers);
    }
    // The globals are cleared first, so nothing from this test is reached by the next one. The
    // environment with its store then goes before the fake PC it was paired with.
    void cleanup() {
        OrloHaptics::setCurrent(nullptr);
        OrloTimerSource::setForViews(nullptr);
        env.reset();
        pc.reset();
    }

    // Ids are compared after cleaning: "pc a" and "pc_a" both become "pc_a", and a blank id counts
    // as "default". The first entry of each id wins, so five profiles shrink to First, Blank and
    // Third.
    void dedupedBySanitizedId() {
        const QList<SavedPcProfile> saved{profile("pc a", "First"), profile("pc_a", "Second"),
                                          profile("", "Blank"), profile("default", "Default"),
                                          profile("pc-b", "Third")};
        QCOMPARE(OrloAppStore::dedupedSavedPcs(saved).size(), 3);
        QCOMPARE(OrloAppStore::dedupedSavedPcs(saved).at(0).name, QStringLiteral("First"));
        QCOMPARE(OrloAppStore::dedupedSavedPcs(saved).at(1).name, QStringLiteral("Blank"));

        OrloAppStore &s = env->make();
        // Saved after the store exists, so the model has to follow the prefs and not just read
        // them once.
        env->prefs->setSavedPcs(saved);
        QCOMPARE(modelColumn(s.savedPcsModel(), "name"), (QStringList{"First", "Blank", "Third"}));
        QCOMPARE(modelColumn(s.savedPcsModel(), "scopeId"), (QStringList{"pc_a", "default", "pc-b"}));
        OrloDeviceScopeBarState bar;
        bar.setStore(&s);
        QCOMPARE(bar.chipCount(), 3);
    }

    void noSavedPcShowsTheCapsule() {
        OrloAppStore &s = env->make();
        OrloDeviceScopeBarState bar;
        bar.setStore(&s);
        QCOMPARE(bar.chipCount(), 0);
        QCOMPARE(bar.capsuleName(), t("Unpaired"));
        QCOMPARE(bar.capsuleDot(), QStringLiteral("muted"));
        QVERIFY(!bar.showsCapsuleBadge());
        QCOMPARE(bar.addText(), t("add_pc_btn"));
        // The name changes after the bar got its store; the capsule must show it without another
        // setStore().
        env->prefs->setServerName(QStringLiteral("Study"));
        QCOMPARE(bar.capsuleName(), QStringLiteral("Study"));
    }

    void dotsAndBadges_data() {
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("dot");
        QTest::newRow("current, linked") << true << true << "green";
        QTest::newRow("current, not linked") << true << false << "amber";
        // The link state matters for the current PC alone: any other PC stays muted, linked or
        // not.
        QTest::newRow("other, linked") << false << true << "muted";
        QTest::newRow("other") << false << false << "muted";
    }
    void dotsAndBadges() {
        QFETCH(bool, current);
        QFETCH(bool, connected);
        QFETCH(QString, dot);
        QCOMPARE(OrloDeviceScopeBarState::dotFor(current, connected), dot);
    }

    void oneSavedPcShowsBadgeTwoShowRemove() {
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        OrloAppStore &s = env->make();
        OrloDeviceScopeBarState bar;
        bar.setStore(&s);
        // Attached after setStore(), so the signals of the first binding are not counted.
        QSignalSpy changed(&bar, &OrloDeviceScopeBarState::changed);
        QCOMPARE(bar.chipCount(), 1);
        QVERIFY(bar.showsChipBadge());
        QVERIFY(!bar.showsRemove());
        QVERIFY(bar.isActive(QStringLiteral("pc-a")));
        QCOMPARE(bar.chipDot(QStringLiteral("pc-a")), QStringLiteral("amber"));
        s.setConnected(true);
        QCOMPARE(bar.chipDot(QStringLiteral("pc-a")), QStringLiteral("green"));
        QVERIFY(changed.count() >= 1);

        // Both pairings use the same fake server; the id is what makes this a second chip. With
        // two chips the badge gives way to the remove buttons.
        env->pair(pc->baseUrl(), {}, "tok-b", "pc-b");
        QCOMPARE(bar.chipCount(), 2);
        QVERIFY(!bar.showsChipBadge());
        QVERIFY(bar.showsRemove());
    }

    void selectResetsFilterThenSwitches() {
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        env->pair(pc->baseUrl(), {}, "tok-b", "pc-b");
        OrloAppStore &s = env->make();
        OrloDeviceScopeBarState bar;
        bar.setStore(&s);
        // Asked from the prefs instead of assumed, so the test holds whichever of the two pairings
        // is current.
        const QString current = env->prefs->pairedPcId();
        const QString other =
            current == QLatin1String("pc-a") ? QStringLiteral("pc-b") : QStringLiteral("pc-a");

        QSignalSpy reset(&bar, &OrloDeviceScopeBarState::projectFilterReset);
        // Choosing the PC already in force is refused: false, no filter reset and no haptic.
        QVERIFY(!bar.select(current));
        QCOMPARE(reset.count(), 0);
        QVERIFY(haptics->impacts.isEmpty());

        QString pairedAtReset;
        // A same-thread connection runs inside the emit, so this catches the paired id at the very
        // moment of the reset.
        connect(&bar, &OrloDeviceScopeBarState::projectFilterReset, this,
                [&] { pairedAtReset = env->prefs->pairedPcId(); });
        QVERIFY(bar.select(other));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(pairedAtReset, current); // the filter is reset before the switch
        QCOMPARE(env->prefs->pairedPcId(), other);
        QCOMPARE(haptics->impacts, QList<OrloHaptics::Impact>{OrloHaptics::Impact::Light});
        QVERIFY(bar.isActive(other));
    }

    void removalToastsOnlyItsOwnMessage() {
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        env->pair(pc->baseUrl(), {}, "tok-b", "pc-b");
        env->pair(pc->baseUrl(), {}, "tok-c", "pc-c");
        OrloAppStore &s = env->make();
        OrloDeviceScopeBarState bar;
        bar.setStore(&s);

        QStringList toasts;
        // The signal can also come with an empty text; skipping it keeps the list to real
        // messages, in order.
        connect(&s, &OrloAppStore::toastMessageChanged, this, [&] {
            if (!s.toastText().isEmpty()) {
                toasts << s.toastText();
            }
        });
        // Another view's removal: the bar says nothing.
        QSignalSpy finished(&s, &OrloAppStore::savedPcRemovalFinished);
        // Goes straight to the store, past the bar. The chip still disappears, since the bar
        // follows the store's list, but no toast may appear.
        s.removeSavedOrLinkedPcForQml(QStringLiteral("pc-c"));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(toasts.isEmpty());
        QCOMPARE(bar.chipCount(), 2);

        // Its own: one light haptic, removed at once (no confirmation), toasted when done.
        const QString victim = env->prefs->pairedPcId() == QLatin1String("pc-a") ? QStringLiteral("pc-b")
                                                                                 : QStringLiteral("pc-a");
        bar.remove(victim);
        // Checked before the removal has finished, so the haptic belongs to the tap. One entry in
        // all also shows that the earlier removal gave none.
        QCOMPARE(haptics->impacts, QList<OrloHaptics::Impact>{OrloHaptics::Impact::Light});
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(toasts, QStringList{t("pc_remove_done_toast")});
        QCOMPARE(bar.chipCount(), 1);
    }

    void addClearsReplaceClosesAndOpensPairingLater() {
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        OrloAppStore &s = env->make();
        // Leaves a replacement pending, so that add() has something to clear: both the id and the
        // time it was set.
        env->prefs->markPendingReplaceOfCurrentPc();
        QVERIFY(env->prefs->pendingReplacePcId().has_value());
        OrloDeviceScopeBarState bar;
        bar.setStore(&s);
        QSignalSpy closed(&bar, &OrloDeviceScopeBarState::closeRequested);
        QSignalSpy open(&bar, &OrloDeviceScopeBarState::openQrPairRequested);
        bar.add();
        QVERIFY(!env->prefs->pendingReplacePcId().has_value());
        QVERIFY(!env->prefs->pendingReplaceSetAt().has_value());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(open.count(), 0);
        QCOMPARE(haptics->impacts, QList<OrloHaptics::Impact>{OrloHaptics::Impact::Light});
        // The bar closes at once but pairing opens later: not yet at 0.17 s, done at 0.17 + 0.011
        // = 0.181 s. The long advance afterwards shows that it opens once and does not repeat.
        timers->advance(0.17);
        QCOMPARE(open.count(), 0);
        timers->advance(0.011);
        QCOMPARE(open.count(), 1);
        timers->advance(5);
        QCOMPARE(open.count(), 1);
    }
};

// Supplies main() and runs the private slots as tests. The .moc include after it is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_OrloDeviceScopeBarState)
#include "tst_OrloDeviceScopeBarState.moc"
