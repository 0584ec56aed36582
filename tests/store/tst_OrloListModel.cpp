// The list model keeps row identity: only rows that differ are inserted, removed, moved or changed.

#include "store/OrloListModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Equality covers key and value together, while the model takes the key alone as the identity of a
// row. So {"b", 2} and {"b", 20} are the same row with changed content, and list comparisons in
// the tests still tell them apart.
struct Row {
    QString key;
    int value = 0;
    bool operator==(const Row &) const = default;
};

// The first function gives a row's identity, and the list after it names the roles and reads them
// in that order. The parent owns the model. Each test passes a QObject declared before its spies
// and tester, so these are destroyed first and the model last.
OrloTypedListModel<Row> *makeModel(QObject *parent) {
    return new OrloTypedListModel<Row>([](const Row &r) { return r.key; },
                                       {{"key",
                                         [](const Row &r) {
                                             return QVariant(r.key);
                                         }},
                                        {"value",
                                         [](const Row &r) {
                                             return QVariant(r.value);
                                         }}},
                                       parent);
}

// Reads through index() and data() as a view would, not through items(), so it also checks that
// the role lookup follows the row order. Qt::UserRole + 1 is the role of the first entry given in
// makeModel, the key.
QStringList keysOf(const OrloListModel &m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) {
        out << m.data(m.index(i), Qt::UserRole + 1).toString();
    }
    return out;
}

} // namespace

class TstOrloListModel : public QObject {
    Q_OBJECT

private slots:
    void sameListEmitsNothing() {
        QObject owner;
        auto *m = makeModel(&owner);
        m->setItems({{"a", 1}, {"b", 2}});
        // The spies are made after the first fill, whose insertion would otherwise be counted.
        // Counts cannot be negative, so a sum of 0 below means that none of the four signals came.
        QSignalSpy any(m, &QAbstractItemModel::dataChanged);
        QSignalSpy ins(m, &QAbstractItemModel::rowsInserted);
        QSignalSpy rem(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(m, &QAbstractItemModel::modelReset);
        m->setItems({{"a", 1}, {"b", 2}});
        QCOMPARE(any.count() + ins.count() + rem.count() + reset.count(), 0);
    }

    void onlyDifferingRowsChange() {
        QObject owner;
        auto *m = makeModel(&owner);
        // The tester listens to the model's signals and checks that each one fits the row counts
        // and indexes around it. In QtTest mode a violation fails the running test.
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m->setItems({{"a", 1}, {"b", 2}, {"c", 3}});
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        QSignalSpy ins(m, &QAbstractItemModel::rowsInserted);
        QSignalSpy rem(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(m, &QAbstractItemModel::modelReset);
        QSignalSpy count(m, &OrloListModel::countChanged);

        // Compared with the old list, b differs at row 1 and d is new at row 3; a and c must stay
        // silent. The first argument of dataChanged is the top left index, and argument 1 of
        // rowsInserted and rowsRemoved is the first row.
        m->setItems({{"a", 1}, {"b", 20}, {"c", 3}, {"d", 4}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(ins.count(), 1);
        QCOMPARE(ins.first().at(1).toInt(), 3);
        QCOMPARE(rem.count(), 0);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(count.count(), 1);

        // Only b is missing now, so one removal at row 1 is expected, with c and d sliding up. The
        // removal spy was still at 0 after the step before, so its first entry belongs to this
        // one.
        m->setItems({{"a", 1}, {"c", 3}, {"d", 4}});
        QCOMPARE(rem.count(), 1);
        QCOMPARE(rem.first().at(1).toInt(), 1);
        QCOMPARE(keysOf(*m), (QStringList{"a", "c", "d"}));
    }

    // New rows that follow each other arrive as one insertion, however the old rows around them are
    // moved or removed: another conversation switched to is one insertion, not one per message.
    void newRowsInsertedInRuns_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("insertions");
        QTest::newRow("all keys new")
            << QStringList{"a", "b", "c"} << QStringList{"p", "q", "r", "s", "t", "u", "v", "w"} << 1;
        // The kept b splits the new rows into p, q above it and r, s below it, hence two
        // insertions.
        QTest::newRow("new ones around a kept one")
            << QStringList{"a", "b", "c"} << QStringList{"p", "q", "b", "r", "s"} << 2;
        // All of d, a and c survive in another order and b goes. The new rows form the runs p, q
        // and r, so two insertions are expected whatever moves the model picks for the old rows.
        QTest::newRow("new ones between moved ones")
            << QStringList{"a", "b", "c", "d"} << QStringList{"d", "p", "q", "a", "r", "c"} << 2;
        QTest::newRow("empty before") << QStringList{} << QStringList{"p", "q", "r"} << 1;
    }
    void newRowsInsertedInRuns() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, insertions);
        // The value is the position in the list, so a kept key that lands elsewhere changes its
        // value too: b goes from 1 to 2 in the second data row. The insertion count must hold even
        // with such changes mixed in.
        const auto rowsOf = [](const QStringList &keys) {
            QList<Row> rows;
            for (const QString &k : keys) {
                rows.append({k, int(rows.size())});
            }
            return rows;
        };
        QObject owner;
        auto *m = makeModel(&owner);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m->setItems(rowsOf(before));
        QSignalSpy ins(m, &QAbstractItemModel::rowsInserted);
        // The return value tells whether the list changed, which is so in each data row.
        QVERIFY(m->setItems(rowsOf(after)));
        QCOMPARE(ins.count(), insertions);
        QCOMPARE(m->items(), rowsOf(after));
    }

    // A long list that replaces every row goes in end first when asked: its last rows, the signal, then
    // the rest above them, before the update returns; readers see the whole new list once it has. Lists
    // that keep rows, or that are short, go in as before.
    void longReplacementGoesInEndFirst_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("newRows");
        // Each insertion as "first-last" rows at the time it is made.
        QTest::addColumn<QStringList>("insertions");
        QTest::addColumn<int>("removals");
        // With an end of 4 rows, the last 4 of 40 go in first as rows 0 to 3. The other 36 then go
        // in above them as rows 0 to 35 and push the end down to 36 to 39.
        QTest::newRow("into an empty list") << QStringList{} << 0 << 40 << QStringList{"0-3", "0-35"} << 0;
        QTest::newRow("over other rows")
            << QStringList{"a", "b", "c"} << 0 << 40 << QStringList{"0-3", "0-35"} << 1;
        QTest::newRow("just one row more than the end")
            << QStringList{"a"} << 0 << 5 << QStringList{"0-3", "0-0"} << 1;
        // Four new rows are not more than the end of 4, so nothing would be left to put above them
        // and a single insertion is enough.
        QTest::newRow("no longer than the end") << QStringList{"a", "b"} << 0 << 4 << QStringList{"0-3"} << 1;
        QTest::newRow("after rows that stay") << QStringList{"a", "b"} << 2 << 40 << QStringList{"2-41"} << 0;
        // Row a stays, b and c leave in one removal, and the 40 new rows follow a as rows 1 to 40.
        // A kept row rules out the end-first way, however long the rest is.
        QTest::newRow("after rows kept, others replaced")
            << QStringList{"a", "b", "c"} << 1 << 40 << QStringList{"1-40"} << 1;
    }
    void longReplacementGoesInEndFirst() {
        QFETCH(QStringList, before);
        QFETCH(int, keep);
        QFETCH(int, newRows);
        QFETCH(QStringList, insertions);
        QFETCH(int, removals);
        QObject owner;
        auto *m = makeModel(&owner);
        // The 4 here is tied to the "0-3" insertions in the data and to next.last(4) below; change
        // them together.
        m->setEndRowsFirst(4);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Row> rows;
        for (const QString &k : before) {
            rows.append({k, 0});
        }
        m->setItems(rows);
        // The kept rows are taken over unchanged, as replaceFrom requires of the first keep rows.
        // The keys n0, n1 and so on match none of the old ones, so everything behind them is a
        // real replacement.
        QList<Row> next = rows.first(keep);
        for (int i = 0; i < newRows; ++i) {
            next.append({QStringLiteral("n%1").arg(i), i});
        }

        QStringList inserted;
        // Connected after the first fill, so only the replacement is recorded. The row numbers are
        // those valid at the moment of each signal, which is why both insertions can start at row
        // 0.
        QObject::connect(m, &QAbstractItemModel::rowsInserted, m,
                         [&](const QModelIndex &, int first, int last) {
                             inserted << QStringLiteral("%1-%2").arg(first).arg(last);
                         });
        QList<QList<Row>> atEndFirst;
        // items() is read inside the signal handler, which runs before replaceFrom returns. That
        // captures the half-way state, when only the end rows are in the model.
        QObject::connect(m, &OrloListModel::endRowsInsertedFirst, m, [&] { atEndFirst << m->items(); });
        QSignalSpy rem(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy count(m, &OrloListModel::countChanged);

        QVERIFY(m->replaceFrom(keep, next.mid(keep)));
        QCOMPARE(inserted, insertions);
        QCOMPARE(rem.count(), removals);
        // Two insertions and a removal still make one change of the count for those listening to
        // it.
        QCOMPARE(count.count(), 1);
        QCOMPARE(m->items(), next);
        if (insertions.size() == 2) {
            // The end the view lays out first is exactly the new list's last rows.
            QCOMPARE(atEndFirst, QList<QList<Row>>{next.last(4)});
        } else {
            QVERIFY(atEndFirst.isEmpty());
        }
    }

    void reorderMovesRows() {
        QObject owner;
        auto *m = makeModel(&owner);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m->setItems({{"a", 1}, {"b", 2}, {"c", 3}});
        QSignalSpy moved(m, &QAbstractItemModel::rowsMoved);
        QSignalSpy ins(m, &QAbstractItemModel::rowsInserted);
        m->setItems({{"c", 3}, {"a", 1}, {"b", 2}});
        QCOMPARE(keysOf(*m), (QStringList{"c", "a", "b"}));
        QCOMPARE(ins.count(), 0);
        // The number of moves is left open: taking c to the front is one move, taking a and b
        // behind it is two. No insertion may occur, since that would mean a row lost its identity.
        QVERIFY(moved.count() >= 1);
    }

    // The rows that agree at both ends are left alone: a row added at the end of a long list is one
    // insertion there, a changed last row one change.
    void endsStayInPlace() {
        QObject owner;
        auto *m = makeModel(&owner);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Row> rows;
        for (int i = 0; i < 200; ++i) {
            rows.append({QString::number(i), i});
        }
        m->setItems(rows);
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        QSignalSpy ins(m, &QAbstractItemModel::rowsInserted);
        QSignalSpy rem(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(m, &QAbstractItemModel::rowsMoved);

        rows.append({"new", 1});
        m->setItems(rows);
        QCOMPARE(ins.count(), 1);
        QCOMPARE(ins.first().at(1).toInt(), 200);
        QCOMPARE(changed.count() + rem.count() + moved.count(), 0);

        rows.last().value = 2;
        m->setItems(rows);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 200);

        // Told which rows are unchanged, the model looks only at the rest, with the same signals.
        rows.append({"newer", 1});
        // The list now has 202 rows, so the first 201 are declared unchanged and one row is handed
        // over. It must land at row 201, the second insertion counted by this spy.
        QVERIFY(m->replaceFrom(rows.size() - 1, rows.mid(rows.size() - 1)));
        QCOMPARE(ins.count(), 2);
        QCOMPARE(ins.last().at(1).toInt(), 201);
        // Keeping all rows and adding none changes nothing, so the answer is false and no signal
        // is sent.
        QVERIFY(!m->replaceFrom(rows.size(), {}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m->items(), rows);

        // Key "100" goes and "middle" comes in at 50, which shifts the rows in between by one. A
        // shift is no move: one more removal and one more insertion must cover it, bringing the
        // insertion spy to 3.
        rows.removeAt(100);
        rows.insert(50, {"middle", 3});
        m->setItems(rows);
        QCOMPARE(rem.count(), 1);
        QCOMPARE(ins.count(), 3);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(m->items(), rows);
    }

    // Any change, keys repeated or not, ends with exactly the new rows, through signals that a view can
    // follow (the tester checks each one).
    void randomChangesEndAsAsked() {
        QObject owner;
        auto *m = makeModel(&owner);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The fixed seed gives the same sequence of edits on every run, so a failing round can be
        // repeated.
        QRandomGenerator rng(42);
        QList<Row> rows;
        for (int round = 0; round < 400; ++round) {
            QList<Row> next = rows;
            const int edits = 1 + int(rng.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int kind = int(rng.bounded(5));
                // Only the eight keys a to h are drawn, so repeated keys soon turn up in the list.
                const QString key = QString(QChar(u'a' + int(rng.bounded(8))));
                const int at = next.isEmpty() ? 0 : int(rng.bounded(int(next.size())));
                // An empty list always gets an insertion, because the other kinds that use the
                // position need an existing row. The position stays below the size, so rows behind
                // the last one come from the append branch.
                if (kind == 0 || next.isEmpty()) {
                    next.insert(at, {key, int(rng.bounded(3))});
                } else if (kind == 1) {
                    next.removeAt(at);
                } else if (kind == 2) {
                    next[at].value = int(rng.bounded(3));
                } else if (kind == 3) {
                    next.move(at, int(rng.bounded(int(next.size()))));
                } else {
                    next.append({key, 0});
                }
            }
            if (rng.bounded(20) == 0) {
                next.clear();
            }
            if (round % 2) {
                m->setItems(next);
            } else {
                // The same change given as the rows after a stretch known to be unchanged (any part of
                // the common start).
                qsizetype same = 0;
                // Finds the length of the common start, comparing whole rows, since replaceFrom
                // may only be told to keep rows equal in key and value.
                while (same < std::min(rows.size(), next.size()) && rows.at(same) == next.at(same)) {
                    ++same;
                }
                // The upper bound is exclusive, so the + 1 lets the whole common start be drawn
                // too. With a common start of 3, keep is anything from 0 to 3.
                const qsizetype keep = same == 0 ? 0 : qsizetype(rng.bounded(int(same) + 1));
                m->replaceFrom(keep, next.mid(keep));
            }
            QCOMPARE(m->items(), next);
            QCOMPARE(m->count(), int(next.size()));
            rows = next;
        }
    }

    void repeatedKeysAndEmptying() {
        QObject owner;
        auto *m = makeModel(&owner);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m->setItems({{"x", 1}, {"x", 2}, {"y", 3}});
        QCOMPARE(m->count(), 3);
        QCOMPARE(m->get(1).value("value").toInt(), 2);
        // Of the two rows with key x one has to go, and the remaining one ends up behind y. Keys
        // that are not unique must not make the model lose or double a row.
        m->setItems({{"y", 3}, {"x", 1}});
        QCOMPARE(keysOf(*m), (QStringList{"y", "x"}));
        m->setItems({});
        QCOMPARE(m->count(), 0);
        // Asking an emptied model for row 0 gives an empty map, so an index out of range is a
        // valid question.
        QVERIFY(m->get(0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstOrloListModel)
#include "tst_OrloListModel.moc"
