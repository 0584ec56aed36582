// The drawer's list computations, flat rows and shell rules.

#include "records/OrloI18n.h"
#include "ui/kit/OrloDrawerListModel.h"
#include "ui/kit/OrloDrawerLists.h"
#include "ui/kit/OrloDrawerRules.h"

#include <QtTest>

namespace {

using L = OrloDrawerLists;

// A null title means "use the upper-cased cid". The test is isNull(), not isEmpty(), so a caller
// can still pass an empty or blank title on purpose.
OrloConversation conv(const QString &cid, const QString &workspace = QString(), bool pinned = false,
                      const QString &title = QString()) {
    OrloConversation c;
    c.cid = cid;
    c.workspace = workspace;
    c.pinned = pinned;
    c.title = title.isNull() ? cid.toUpper() : title;
    return c;
}

// Reduces a list to its ids, so one comparison covers both which conversations are present and
// their order.
QStringList cids(const QList<OrloConversation> &list) {
    QStringList out;
    for (const OrloConversation &c : list) {
        out << c.cid;
    }
    return out;
}

// "kind:text" per row, for compact comparisons.
QStringList describe(const QList<OrloDrawerRow> &rows) {
    QStringList out;
    for (const OrloDrawerRow &r : rows) {
        const QString kind = OrloDrawerRow::kindName(r.kind);
        // Conversation rows are shown by cid, which is unique within a test, while headers and the
        // empty state have only their title to show.
        out << kind + QLatin1Char(':') +
                   (r.kind == OrloDrawerRow::Kind::Conversation ? r.conversation.cid : r.title);
    }
    return out;
}

QString t(const char *key, const QString &lang = QStringLiteral("en")) {
    return OrloI18n::t(QString::fromUtf8(key), lang);
}

} // namespace

// Exercises static functions on hand-made lists, without a store or a live model. Slots ending in
// _data supply the table for the slot of the same name, which Qt Test runs once per row.
class tst_OrloDrawerLists : public QObject {
    Q_OBJECT

private slots:
    void emptyListHasNothing() {
        const QList<OrloConversation> none;
        QVERIFY(L::availableWorkspaces(none).isEmpty());
        QVERIFY(!L::hasOutsideProjectConvs(none));
        // A project that no conversation has falls back to "ALL", and an empty list is the extreme
        // case of that.
        QCOMPARE(L::effectiveProjectFilter(QStringLiteral("Alpha"), none), QStringLiteral("ALL"));
        QVERIFY(L::filteredConversations(none, false, L::allFilter).isEmpty());
        QVERIFY(L::groupedRecentConversations(none).isEmpty());
    }

    void workspacesTrimmedDistinctCaseSensitive() {
        // " Alpha " and "Alpha" trim to one entry, "alpha" stays separate because case counts, and
        // the blank one adds no project. The result keeps the order of first appearance.
        const QList<OrloConversation> all{conv("1", " Alpha "), conv("2", "Alpha"), conv("3", "alpha"),
                                          conv("4", "   "), conv("", "Beta")};
        // The empty cid still counts for the workspaces; spaces only means no project.
        QCOMPARE(L::availableWorkspaces(all), (QStringList{"Alpha", "alpha", "Beta"}));
        QVERIFY(L::hasOutsideProjectConvs(all));
        QVERIFY(!L::hasOutsideProjectConvs({conv("1", "A")}));
        // A conversation without a cid counts as outside too, although filteredConversations()
        // would drop it.
        QVERIFY(L::hasOutsideProjectConvs({conv("", "")}));
    }

    // These rows use the overload that takes the workspaces and the outside flag directly, so
    // combinations can be tried without building conversations for them.
    void effectiveFilter_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QStringList>("workspaces");
        QTest::addColumn<bool>("hasOutside");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all") << "ALL" << QStringList{"A"} << true << "ALL";
        QTest::newRow("outside present")
            << "__OUTSIDE_PROJECT__" << QStringList{"A"} << true << "__OUTSIDE_PROJECT__";
        QTest::newRow("outside absent") << "__OUTSIDE_PROJECT__" << QStringList{"A"} << false << "ALL";
        QTest::newRow("workspace present") << "A" << QStringList{"A", "B"} << false << "A";
        // A vanished project falls back to "ALL" even when outside conversations exist. It never
        // turns into the outside filter.
        QTest::newRow("workspace vanished") << "C" << QStringList{"A", "B"} << true << "ALL";
        // Selections are matched exactly, in line with workspaces that differ only by case being
        // separate projects.
        QTest::newRow("case differs") << "a" << QStringList{"A"} << true << "ALL";
    }
    void effectiveFilter() {
        QFETCH(QString, selection);
        QFETCH(QStringList, workspaces);
        QFETCH(bool, hasOutside);
        QFETCH(QString, expected);
        QCOMPARE(L::effectiveProjectFilter(selection, workspaces, hasOutside), expected);
    }

    void vanishedWorkspaceFiltersAgainWhenBack() {
        const QString chosen = QStringLiteral("Alpha");
        const QList<OrloConversation> without{conv("1", "Beta"), conv("2")};
        // Nothing is in Alpha, so the effective filter is "ALL" and both conversations remain. The
        // caller keeps its choice and passes it again below, where it takes effect once "3" is
        // there.
        QCOMPARE(L::filteredConversations(without, false, L::effectiveProjectFilter(chosen, without)).size(),
                 2);
        const QList<OrloConversation> with{conv("1", "Beta"), conv("2"), conv("3", "Alpha")};
        QCOMPARE(cids(L::filteredConversations(with, false, L::effectiveProjectFilter(chosen, with))),
                 QStringList{"3"});
    }

    void filterDedupesPinnedOnlyAndProject() {
        // The cid "a" occurs twice: the first entry (project P, pinned) wins and the one in Q is
        // dropped. The entry with an empty cid is dropped as well, and " P " is trimmed before it
        // is compared.
        const QList<OrloConversation> all{conv("a", "P", true),    conv("b"),
                                          conv("a", "Q"),          conv(""),
                                          conv("c", " P ", false), conv("d", "", true)};
        QCOMPARE(cids(L::filteredConversations(all, false, L::allFilter)), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(cids(L::filteredConversations(all, true, L::allFilter)), (QStringList{"a", "d"}));
        // "a" matches P directly and "c" matches after trimming. Pinned state plays no part unless
        // the pinned-only flag is set.
        QCOMPARE(cids(L::filteredConversations(all, false, QStringLiteral("P"))), (QStringList{"a", "c"}));
        QCOMPARE(cids(L::filteredConversations(all, true, QStringLiteral("P"))), QStringList{"a"});
        // "b" and "d" have no workspace. The entry with an empty cid has none either, but it is
        // already out.
        QCOMPARE(cids(L::filteredConversations(all, false, L::outsideFilter)), (QStringList{"b", "d"}));
        // The outside filter while every conversation has a project shows all (filter falls back).
        const QList<OrloConversation> allInProjects{conv("x", "P"), conv("y", "Q")};
        QCOMPARE(L::filteredConversations(
                     allInProjects, false,
                     L::effectiveProjectFilter(QStringLiteral("__OUTSIDE_PROJECT__"), allInProjects))
                     .size(),
                 2);
        // The id is compared as stored.
        QCOMPARE(cids(L::filteredConversations({conv("a"), conv(" a")}, false, L::allFilter)),
                 (QStringList{"a", " a"}));
    }

    void pinnedAndRecentSplitKeepOrder() {
        // Pinned and unpinned entries alternate, so a split that reordered either side would show.
        const QList<OrloConversation> f{conv("a", "", true), conv("b"), conv("c", "", true), conv("d")};
        QCOMPARE(cids(L::pinnedConversations(f)), (QStringList{"a", "c"}));
        QCOMPARE(cids(L::recentConversations(f)), (QStringList{"b", "d"}));
    }

    void groupsInFirstAppearanceOutsideLast() {
        // "2" has no project and comes second in the input, yet its group must come last. "4"
        // joins the group that "1" opened instead of starting another.
        const QList<OrloConversation> recent{conv("1", "A"), conv("2"), conv("3", "B"), conv("4", "A")};
        const QList<L::Group> groups = L::groupedRecentConversations(recent);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].workspace, QStringLiteral("A"));
        QCOMPARE(cids(groups[0].items), (QStringList{"1", "4"}));
        QCOMPARE(groups[1].workspace, QStringLiteral("B"));
        QCOMPARE(cids(groups[1].items), QStringList{"3"});
        // An empty workspace marks the outside group, so code that draws a header has to supply
        // the label itself.
        QCOMPARE(groups[2].workspace, QString());
        QCOMPARE(cids(groups[2].items), QStringList{"2"});
        // With every conversation in a project, no empty outside group is appended.
        QCOMPARE(L::groupedRecentConversations({conv("1", "A")}).size(), 1);
    }

    void rowsOfEachShape_data() {
        QTest::addColumn<QList<OrloConversation>>("all");
        QTest::addColumn<bool>("pinnedOnly");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QStringList>("expected");
        // Section titles are expected in upper case, while group titles keep the project name or
        // the translated label as it is.
        const QString pinned = QStringLiteral("section:") + t("Pinned").toUpper();
        const QString recent = QStringLiteral("section:") + t("Recent").toUpper();
        const QString outside = QStringLiteral("group:") + t("project_filter_outside");
        // "p" is the only pinned entry and belongs to A, so the rows below can show that it is
        // listed under Pinned and not repeated in A's block.
        const QList<OrloConversation> mixed{conv("p", "A", true), conv("1", "A"), conv("2"), conv("3", "B"),
                                            conv("4", "A")};
        QTest::newRow("empty") << QList<OrloConversation>{} << false << "ALL"
                               << QStringList{"empty:" + t("No conversations yet")};
        // The list is not empty here, only its pinned part is, and the text has to say so.
        QTest::newRow("pinned only, none pinned") << QList<OrloConversation>{conv("1")} << true << "ALL"
                                                  << QStringList{"empty:" + t("No pinned conversations yet")};
        // "2" comes later in the input but first in the rows, because the pinned section precedes
        // the recent one. Without any project there are no group headers.
        QTest::newRow("no projects: flat recent")
            << QList<OrloConversation>{conv("1"), conv("2", "", true)} << false << "ALL"
            << QStringList{pinned, "conversation:2", recent, "conversation:1"};
        QTest::newRow("projects under ALL: blocks, outside last")
            << mixed << false << "ALL"
            << QStringList{pinned,           "conversation:p", recent,           "group:A", "conversation:1",
                           "conversation:4", "group:B",        "conversation:3", outside,   "conversation:2"};
        // Group headers would only repeat the chosen project, so "1" and "4" follow the Recent
        // header directly.
        QTest::newRow("one project chosen: no blocks")
            << mixed << false << "A"
            << QStringList{pinned, "conversation:p", recent, "conversation:1", "conversation:4"};
        // "1" and "4" also belong to A, but the pinned-only flag removes them, and a section
        // without conversations gets no header.
        QTest::newRow("pinned only with project: no recent")
            << mixed << true << "A" << QStringList{pinned, "conversation:p"};
        // "p" is pinned but in a project, so the outside filter removes it and the Pinned header
        // with it.
        QTest::newRow("outside chosen")
            << mixed << false << "__OUTSIDE_PROJECT__" << QStringList{recent, "conversation:2"};
    }
    void rowsOfEachShape() {
        QFETCH(QList<OrloConversation>, all);
        QFETCH(bool, pinnedOnly);
        QFETCH(QString, selection);
        QFETCH(QStringList, expected);
        // deriveRows() is static and takes all of its input as arguments, so no model or store is
        // needed. The empty second argument means that no conversation is active.
        QCOMPARE(describe(OrloDrawerListModel::deriveRows(all, QString(), pinnedOnly, selection, "en")),
                 expected);
    }

    void rowTextsGapsAndActive() {
        // The blank title, the tagged preview and the zero time each exercise a fallback: the
        // translated "New conversation", the bare text "hi" after stripping the tags and trimming,
        // and no time text at all.
        OrloConversation blank = conv("1", "A", false, QStringLiteral("   "));
        blank.preview = QStringLiteral("  <orlo>hi</orlo>  ");
        blank.updatedAt = 0;
        blank.unread = 0;
        OrloConversation titled = conv("2", "A", false, QStringLiteral("Plan"));
        // The time is only checked for being non-empty further down, so the test does not tie
        // itself to one format.
        titled.updatedAt = 1.7e12; // milliseconds
        const auto rows = OrloDrawerListModel::deriveRows({blank, titled}, QStringLiteral("2"), false,
                                                          QStringLiteral("ALL"), QStringLiteral("ja"));
        QCOMPARE(rows.size(), 4); // recent header, group header, two rows
        // The first row has no gap, the group header gets 14 and each conversation row 8,
        // including the one right below the header.
        QCOMPARE(rows[0].gapAbove, 0.0);
        QCOMPARE(rows[1].gapAbove, 14.0);
        QCOMPARE(rows[2].gapAbove, 8.0);
        QCOMPARE(rows[3].gapAbove, 8.0);
        QCOMPARE(rows[0].title, OrloI18n::t("Recent", "ja").toUpper());
        QCOMPARE(rows[0].symbol, QStringLiteral("clock"));
        QCOMPARE(rows[1].symbol, QStringLiteral("folder"));
        QCOMPARE(rows[2].displayTitle, OrloI18n::t("New conversation", "ja"));
        QCOMPARE(rows[2].previewText, QStringLiteral("hi"));
        QVERIFY(rows[2].timeText.isEmpty());
        QVERIFY(!rows[2].active);
        QCOMPARE(rows[3].displayTitle, QStringLiteral("Plan"));
        QVERIFY(rows[3].previewText.isEmpty());
        QVERIFY(!rows[3].timeText.isEmpty());
        QVERIFY(rows[3].active);
        // Section titles are upper-cased whatever the translation's case.
        const auto pinnedRows =
            OrloDrawerListModel::deriveRows({conv("p", "", true)}, {}, false, "ALL", "fr");
        QCOMPARE(pinnedRows[0].title, OrloI18n::t("Pinned", "fr").toUpper());
        QCOMPARE(pinnedRows[0].symbol, QStringLiteral("pin.fill"));
    }

    // The width is 85% of the container, kept between 260 and 344. For 375 that is 318.75; 300
    // gives 255 and is raised to 260; 405 gives 344.25 and is cut to 344.
    void drawerWidth_data() {
        QTest::addColumn<double>("container");
        QTest::addColumn<double>("expected");
        QTest::newRow("375") << 375.0 << 318.75;
        QTest::newRow("300") << 300.0 << 260.0;
        QTest::newRow("305") << 305.0 << 260.0;
        QTest::newRow("405") << 405.0 << 344.0;
        QTest::newRow("430") << 430.0 << 344.0;
        // A container of zero or less gives 331.5, the width for a container of 390, instead of
        // the lower bound of 260.
        QTest::newRow("0") << 0.0 << 331.5;
        QTest::newRow("negative") << -5.0 << 331.5;
    }
    void drawerWidth() {
        QFETCH(double, container);
        QFETCH(double, expected);
        QCOMPARE(OrloDrawerRules::drawerWidth(container), expected);
    }

    // tw is the horizontal travel, negative to the left, and th the vertical one. Moving the panel
    // during the drag and closing it on release are separate rules, so each row states both
    // results.
    void dragRules_data() {
        QTest::addColumn<double>("tw");
        QTest::addColumn<double>("th");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<bool>("closes");
        QTest::newRow("60 left 10 down") << -60.0 << 10.0 << true << false;
        QTest::newRow("100 left 20 down") << -100.0 << 20.0 << true << true;
        QTest::newRow("100 left 75 down") << -100.0 << 75.0 << false << false;
        // The two rules can disagree: this drag is too steep to move the panel, but its release
        // still closes the drawer. With 75 of vertical travel, as in the row above, neither holds.
        QTest::newRow("100 left 70 up") << -100.0 << -70.0 << false << true;
        QTest::newRow("12 left") << -12.0 << 0.0 << false << false;
        // Together with the next row this fixes where movement starts: 14 to the left is still
        // ignored, 15 moves the panel.
        QTest::newRow("14 left") << -14.0 << 0.0 << false << false;
        QTest::newRow("15 left") << -15.0 << 0.0 << true << false;
        // Moves the panel but does not close it, whereas the 100 to the left further up does.
        // Whoever changes the closing distance has to keep it between the two.
        QTest::newRow("90 left") << -90.0 << 0.0 << true << false;
        QTest::newRow("rightward") << 120.0 << 0.0 << false << false;
        QTest::newRow("steep") << -30.0 << 40.0 << false << false;
    }
    void dragRules() {
        QFETCH(double, tw);
        QFETCH(double, th);
        QFETCH(bool, moves);
        QFETCH(bool, closes);
        QCOMPARE(OrloDrawerRules::dragMovesPanel(tw, th), moves);
        QCOMPARE(OrloDrawerRules::dragReleaseCloses(tw, th), closes);
    }

    void rowMenuItemsInOrder() {
        // Flattens each menu entry to "action/symbol", so a single comparison checks the entries,
        // their order and their icons.
        auto actions = [](const QVariantList &items) {
            QStringList out;
            for (const QVariant &v : items) {
                out << v.toMap().value("action").toString() + QLatin1Char('/') +
                           v.toMap().value("symbol").toString();
            }
            return out;
        };
        QCOMPARE(
            actions(OrloDrawerRules::rowMenu("c1", false, false, "en")),
            (QStringList{"rename/pencil", "pin/pin", "star/star", "archive/archivebox", "delete/trash"}));
        // The pinned and starred state changes the symbol but not the action name, so a handler
        // sees "pin" and "star" in both directions.
        QCOMPARE(actions(OrloDrawerRules::rowMenu("c1", true, true, "en")),
                 (QStringList{"rename/pencil", "pin/pin.slash", "star/star.slash", "archive/archivebox",
                              "delete/trash"}));
        // The cids "default" and "new" get one entry fewer than the usual five. " new" gets all
        // five, so the cid is compared as stored, without trimming.
        QCOMPARE(OrloDrawerRules::rowMenu("default", false, false, "en").size(), 4);
        QCOMPARE(OrloDrawerRules::rowMenu("new", false, false, "en").size(), 4);
        QCOMPARE(OrloDrawerRules::rowMenu(" new", false, false, "en").size(), 5);
        const QVariantList vi = OrloDrawerRules::rowMenu("c1", true, false, "vi");
        QCOMPARE(vi[0].toMap().value("text").toString(), QStringLiteral("Đổi tên phiên"));
        QCOMPARE(vi[1].toMap().value("text").toString(), QStringLiteral("Bỏ ghim"));
        QCOMPARE(vi[2].toMap().value("text").toString(), QStringLiteral("Gắn sao"));
        QCOMPARE(vi[3].toMap().value("text").toString(), QStringLiteral("Lưu trữ"));
        QCOMPARE(vi[4].toMap().value("text").toString(), QStringLiteral("Xóa vĩnh viễn"));
        QVERIFY(vi[4].toMap().value("destructive").toBool());
        // French has no menu texts of its own and gets the English ones. The flags are swapped
        // compared with the Vietnamese case, so the other wording of both toggles is covered.
        const QVariantList fr = OrloDrawerRules::rowMenu("c1", false, true, "fr");
        QCOMPARE(fr[1].toMap().value("text").toString(), QStringLiteral("Pin"));
        QCOMPARE(fr[2].toMap().value("text").toString(), QStringLiteral("Unstar"));
    }

    void dialogTexts() {
        // The title is inserted as given: an empty one leaves an empty pair of quotes, and the
        // spaces in " A " survive. Languages other than Vietnamese are expected to get the English
        // sentence.
        QCOMPARE(OrloDrawerRules::deleteMessage("Alpha", "en"),
                 QStringLiteral(
                     "Session \"Alpha\" will be permanently deleted from Antigravity and cannot be undone."));
        QCOMPARE(OrloDrawerRules::deleteMessage("", "fr"),
                 QStringLiteral(
                     "Session \"\" will be permanently deleted from Antigravity and cannot be undone."));
        QCOMPARE(
            OrloDrawerRules::deleteMessage(" A ", "vi"),
            QStringLiteral("Phiên \" A \" sẽ bị xóa vĩnh viễn khỏi Antigravity và không thể khôi phục."));
        QCOMPARE(OrloDrawerRules::text("renameTitle", "vi"), QStringLiteral("Đổi tên phiên"));
        QCOMPARE(OrloDrawerRules::text("renameTitle", "de"), QStringLiteral("Rename Session"));
        QCOMPARE(OrloDrawerRules::text("renamePrompt", "vi"),
                 QStringLiteral("Nhập tên mới cho phiên trò chuyện"));
        QCOMPARE(OrloDrawerRules::text("renamePlaceholder", "en"), QStringLiteral("Session title..."));
        QCOMPARE(OrloDrawerRules::text("save", "vi"), QStringLiteral("Lưu"));
        QCOMPARE(OrloDrawerRules::text("cancel", "vi"), QStringLiteral("Hủy"));
        QCOMPARE(OrloDrawerRules::text("deleteTitle", "vi"), QStringLiteral("Xóa phiên vĩnh viễn?"));
        QCOMPARE(OrloDrawerRules::text("delete", "ja"), QStringLiteral("Delete"));
        // Saving needs at least one character that is not white space. Tabs and line breaks count
        // as white space here, not just blanks.
        QVERIFY(!OrloDrawerRules::canSaveRename(" \n\t "));
        QVERIFY(OrloDrawerRules::canSaveRename(" x "));
        // White space is removed at both ends only, so the space inside the name stays.
        QCOMPARE(OrloDrawerRules::renameCommitTitle("  New name \n"), QStringLiteral("New name"));
    }
};

// The guiless variant creates just a QCoreApplication, so the test needs no display. Code that
// requires a GUI application would not work under it.
QTEST_GUILESS_MAIN(tst_OrloDrawerLists)
#include "tst_OrloDrawerLists.moc"
