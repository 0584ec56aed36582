// The drawer's row model over the real store: re-derived at every change, touching only rows that
// differ.

#include "../../store/OrloStoreTestEnv.h"
#include "records/OrloI18n.h"
#include "ui/kit/OrloDrawerListModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Titles are the upper-cased cid, so a test that mixes up the two fields fails. Fields not set
// here keep the defaults of OrloConversation.
OrloConversation conv(const QString &cid, const QString &workspace = QString(), bool pinned = false) {
    OrloConversation c;
    c.cid = cid;
    c.title = cid.toUpper();
    c.workspace = workspace;
    c.pinned = pinned;
    return c;
}

// Row keys in order. The expectations below show the prefixes: "s:" for a section header, "c:"
// plus the cid for a conversation, "e:" for the empty-state row.
QStringList keys(const OrloDrawerListModel &m) {
    QStringList out;
    for (const OrloDrawerRow &r : m.items()) {
        out << r.key;
    }
    return out;
}

// Looks a role number up by its QML name, searching roleNames() by value. An unknown name gives 0,
// which is Qt::DisplayRole, so a misspelt name does not fail here but at the comparison that uses
// it.
int role(const OrloDrawerListModel &m, const char *name) {
    return m.roleNames().key(name);
}

// Counts the model's signals from the moment of construction, so each instance must be created
// just before the step it measures.
struct Spies {
    explicit Spies(QAbstractItemModel *m)
        : changed(m, &QAbstractItemModel::dataChanged), inserted(m, &QAbstractItemModel::rowsInserted),
          removed(m, &QAbstractItemModel::rowsRemoved), moved(m, &QAbstractItemModel::rowsMoved),
          reset(m, &QAbstractItemModel::modelReset) {}
    // Sum of everything that changes the row layout. dataChanged is left out so that tests can
    // tell a redraw in place from rows coming, going or moving.
    int structural() const { return int(inserted.count() + removed.count() + moved.count() + reset.count()); }
    QSignalSpy changed, inserted, removed, moved, reset;
};

} // namespace

class tst_OrloDrawerListModel : public QObject {
    Q_OBJECT

    std::unique_ptr<OrloStoreTestEnv> env;

private slots:
    void init() {
        // Each test gets a fresh store. The models are locals of the test functions, so they are
        // destroyed before cleanup() drops the store they point to.
        env = std::make_unique<OrloStoreTestEnv>();
        env->make();
    }
    void cleanup() { env.reset(); }

    void followsTheStoreAndKeepsRows() {
        OrloAppStore &s = *env->store;
        OrloDrawerListModel m;
        // Attached before setStore() so that the very first fill is checked too. It verifies that
        // the signals and row counts agree at every later change and reports a mismatch as a test
        // failure.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setStore(&s);
        QCOMPARE(keys(m), QStringList{"e:"}); // empty state
        QCOMPARE(m.data(m.index(0), role(m, "title")).toString(),
                 OrloI18n::t(QStringLiteral("No conversations yet"), QStringLiteral("en")));
        QVERIFY(m.isEmpty());

        s.setConversations({conv("a"), conv("b"), conv("c")});
        QCOMPARE(keys(m), (QStringList{"s:recent", "c:a", "c:b", "c:c"}));
        QVERIFY(!m.isEmpty());

        // The same list again: nothing moves, nothing redraws.
        Spies same(&m);
        s.setConversations({conv("a"), conv("b"), conv("c")});
        // An explicit refresh on unchanged data has to be as silent as the store's own
        // notification.
        m.refresh();
        QCOMPARE(same.structural() + same.changed.count(), 0);

        // One title changed: that row alone.
        QPersistentModelIndex rowB(m.index(2));
        Spies one(&m);
        QList<OrloConversation> next{conv("a"), conv("b"), conv("c")};
        next[1].title = QStringLiteral("Renamed");
        s.setConversations(next);
        QCOMPARE(one.structural(), 0);
        QCOMPARE(one.changed.count(), 1);
        // Argument 0 of dataChanged is the top-left index. Row 0 is the section header and row 1
        // is "a", so "b" sits at row 2.
        QCOMPARE(one.changed.at(0).at(0).value<QModelIndex>().row(), 2);
        QCOMPARE(m.data(m.index(2), role(m, "displayTitle")).toString(), QStringLiteral("Renamed"));
        // A model reset would invalidate persistent indexes, so a valid one shows that the row was
        // kept and not rebuilt.
        QVERIFY(rowB.isValid());
        QCOMPARE(rowB.row(), 2);

        // Opening a conversation marks its row (and only its row) active.
        Spies active(&m);
        s.setActiveCid(QStringLiteral("c"));
        QCOMPARE(active.structural(), 0);
        QCOMPARE(active.changed.count(), 1);
        QVERIFY(m.data(m.index(3), role(m, "active")).toBool());

        // Pinning one moves it into a new pinned section; the others keep their rows.
        Spies pin(&m);
        // Starts from the list already in the store, with "b" still renamed, so the pin is the
        // only difference to apply.
        next[0].pinned = true;
        s.setConversations(next);
        QCOMPARE(keys(m), (QStringList{"s:pinned", "c:a", "s:recent", "c:b", "c:c"}));
        QCOMPARE(pin.reset.count(), 0);
        // Before: header 0, a 1, b 2. After: pinned header 0, a 1, recent header 2, b 3. The index
        // follows only if the model reports the inserts and moves properly.
        QCOMPARE(rowB.row(), 3); // row b is still the same row
        QCOMPARE(m.data(rowB, role(m, "cid")).toString(), QStringLiteral("b"));
    }

    void switchesAndChipsFollowState() {
        OrloAppStore &s = *env->store;
        OrloDrawerListModel m;
        m.classBegin(); // as QML creates it: nothing derived before the bindings are in
        m.setStore(&s);
        m.setLang(QStringLiteral("ja"));
        // Store and language are set, yet no row exists, not even the empty-state one, until
        // componentComplete() runs.
        QVERIFY(m.items().isEmpty());
        m.componentComplete();
        QCOMPARE(m.rowCount(), 1);

        // Created after componentComplete() so the initial derivation is not counted. The check is
        // "at least one" because the number of signals per store change is not part of the rule.
        QSignalSpy derived(&m, &OrloDrawerListModel::derivedChanged);
        s.setConversations({conv("a", "Alpha"), conv("b"), conv("c", "Beta", true)});
        QVERIFY(derived.count() >= 1);
        QCOMPARE(m.availableWorkspaces(), (QStringList{"Alpha", "Beta"}));
        QVERIFY(m.hasOutsideProjectConvs());
        const QVariantList chips = m.projectChips();
        // The "all" chip, Alpha, Beta, and the outside chip that "b" brings in by having no
        // workspace.
        QCOMPARE(chips.size(), 4);
        QCOMPARE(chips[0].toMap().value("id").toString(), QStringLiteral("ALL"));
        QCOMPARE(chips[0].toMap().value("title").toString(), OrloI18n::t("project_filter_all", "ja"));
        QCOMPARE(chips[0].toMap().value("icon").toString(), QString());
        QCOMPARE(chips[1].toMap().value("icon").toString(), QStringLiteral("folder.fill"));
        QCOMPARE(chips[3].toMap().value("id").toString(), QStringLiteral("__OUTSIDE_PROJECT__"));
        QCOMPARE(chips[3].toMap().value("icon").toString(), QStringLiteral("tray"));

        m.setSelectedProjectFilter(QStringLiteral("Alpha"));
        QCOMPARE(m.effectiveProjectFilter(), QStringLiteral("Alpha"));
        QCOMPARE(keys(m), (QStringList{"s:recent", "c:a"}));
        // The two filters combine: Alpha holds only the unpinned "a", and the pinned "c" belongs
        // to Beta, so nothing is left and the empty text changes to the pinned one.
        m.setPinnedOnlyFilter(true);
        QCOMPARE(keys(m), QStringList{"e:"});
        QCOMPARE(m.data(m.index(0), role(m, "title")).toString(),
                 OrloI18n::t("No pinned conversations yet", "ja"));

        // Alpha leaves the list: everything shows; it comes back: the choice holds again.
        m.setPinnedOnlyFilter(false);
        s.setConversations({conv("b"), conv("c", "Beta", true)});
        // The user's selection and the filter in force are separate values: the fallback to "ALL"
        // must not overwrite the selection, or it could not return below.
        QCOMPARE(m.effectiveProjectFilter(), QStringLiteral("ALL"));
        QCOMPARE(m.selectedProjectFilter(), QStringLiteral("Alpha"));
        s.setConversations({conv("a", "Alpha"), conv("b")});
        QCOMPARE(keys(m), (QStringList{"s:recent", "c:a"}));

        // No projects: no chips besides "all", and the outside chip only with an outside conversation.
        s.setConversations({conv("x")});
        QVERIFY(m.availableWorkspaces().isEmpty());
        QCOMPARE(m.projectChips().size(), 2);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_OrloDrawerListModel)
#include "tst_OrloDrawerListModel.moc"
