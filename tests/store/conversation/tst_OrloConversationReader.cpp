/*
 * Checks how a JSON array from the PC becomes a list of conversations: which entries survive,
 * which key wins when several could supply a field, and what a wrongly typed value turns into.
 * Each slot feeds JSON text through parse() and inspects the resulting list; nothing is kept
 * between slots.
 */
#include "store/conversation/OrloConversationReader.h"

#include <QJsonDocument>
#include <QtTest>

// Text that is not valid JSON ends up as an empty array here, so a typo in a test string shows up
// as missing conversations.
static QList<OrloConversation> parse(const char *json, const QSet<QString> &pinned = {}) {
    return OrloConversationReader::parseConversations(QJsonDocument::fromJson(QByteArray(json)).array(),
                                                      pinned);
}

class tst_OrloConversationReader : public QObject {
    Q_OBJECT
private slots:
    void badEntriesAreSkipped() {
        // Seven entries leave two. The first cid trims to "a", so the second is a duplicate and
        // its title is lost; a numeric cid is not accepted as text.
        const auto list =
            parse(R"([{"cid":" a "}, {"cid":"a","title":"dup"}, {"title":"no cid"}, {"cid":"  "},
                                    {"cid":7}, 5, {"cid":"b"}])");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].cid, QStringLiteral("a"));
        QCOMPARE(list[0].title, QStringLiteral("a"));
        QCOMPARE(list[1].cid, QStringLiteral("b"));
        QVERIFY(parse("[]").isEmpty());
        QVERIFY(parse(R"([{"x":1},{"y":2}])").isEmpty());
    }

    void titleFallsBackToCid() {
        QCOMPARE(parse(R"([{"cid":"c1","title":"   "}])")[0].title, QStringLiteral("c1"));
        QCOMPARE(parse(R"([{"cid":"c1","title":" Trip "}])")[0].title, QStringLiteral("Trip"));
    }

    void pinnedRules() {
        const QSet<QString> pins{"p"};
        QVERIFY(parse(R"([{"cid":"p"}])", pins)[0].pinned);
        // A boolean in the entry overrides the pinned set in both directions. The text "no" below
        // is not a boolean, so there the set decides.
        QVERIFY(!parse(R"([{"cid":"p","pinned":false}])", pins)[0].pinned);
        QVERIFY(parse(R"([{"cid":"p","pinned":"no"}])", pins)[0].pinned);
        QVERIFY(parse(R"([{"cid":"q","pinned":true}])", pins)[0].pinned);
        QVERIFY(!parse(R"([{"cid":"q"}])", pins)[0].pinned);
    }

    void unread_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("unread");
        QTest::newRow("negative") << QByteArray(R"({"cid":"c","unread":-3})") << qint64(0);
        // The key "unread" is present, so its null counts as 0 and unread_count is not consulted.
        QTest::newRow("present null wins")
            << QByteArray(R"({"cid":"c","unread":null,"unread_count":4})") << qint64(0);
        QTest::newRow("second name") << QByteArray(R"({"cid":"c","unread_count":4})") << qint64(4);
        QTest::newRow("text") << QByteArray(R"({"cid":"c","unread":"7"})") << qint64(7);
    }
    void unread() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, unread);
        // Kept in a named variable so that the pointer from constData() stays valid during the
        // parse.
        const QByteArray list = "[" + json + "]";
        QCOMPARE(parse(list.constData())[0].unread, unread);
    }

    // A workspace that is not text gives way to project, and the number 1 does not count as true
    // for archived.
    void otherFields() {
        const auto c = parse(R"([{"cid":"c","updated_ts":1700000000.5,"workspace":3,"project":" Ovalin ",
                                  "preview":" hi ","starred":true,"archived":1,"running":true,
                                  "run_state":" busy ","project_id":" p1 "}])")[0];
        QCOMPARE(c.updatedAt, 1700000000.5);
        QCOMPARE(c.workspace, QStringLiteral("Ovalin"));
        QCOMPARE(c.preview, QStringLiteral("hi"));
        QVERIFY(c.starred);
        QVERIFY(!c.archived);
        QVERIFY(c.running);
        QCOMPARE(c.runState, QStringLiteral("busy"));
        QCOMPARE(c.projectId, QStringLiteral("p1"));
        // When both keys exist updated_at wins over updated_ts, and its text form is read as a
        // number.
        QCOMPARE(parse(R"([{"cid":"c","updated_at":"12","updated_ts":99}])")[0].updatedAt, 12.0);
    }
};

QTEST_GUILESS_MAIN(tst_OrloConversationReader)
#include "tst_OrloConversationReader.moc"
