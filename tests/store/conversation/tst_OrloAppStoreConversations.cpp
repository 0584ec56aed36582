/*
 * Drives an app store against a fake PC and checks how it keeps its conversation list, open
 * conversation, pins and stored copies in step with the PC's answers. Each test gets a new fake PC
 * and environment from init(), sets the replies it needs, calls the store, then waits on the
 * request log or on the store's state. Checks made right after a call, before the event loop
 * turns, cover what the store does locally; later ones cover what an answer changes. Where nothing
 * should happen, a short fixed wait gives a wrong change time to show.
 */
#include "../OrloStoreTestEnv.h"
#include "FakePc.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// The ok field is inserted last, so it is true even if extra carries its own value for it.
FakePc::Reply okReply(const QJsonObject &extra = {}) {
    QJsonObject o = extra;
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

// Builds list entries as the PC sends them, with the title derived from the id: "a" becomes cid
// "a" with title "A". No pinned field is set, so a pinned flag seen in the store must come from
// its own pin set.
QJsonArray convs(std::initializer_list<const char *> cids) {
    QJsonArray a;
    for (const char *c : cids) {
        a.append(QJsonObject{{"cid", c}, {"title", QString::fromLatin1(c).toUpper()}});
    }
    return a;
}

OrloConversation conv(const QString &cid, const QString &title, bool pinned = false) {
    OrloConversation c;
    c.cid = cid;
    c.title = title;
    c.pinned = pinned;
    return c;
}

} // namespace

class tst_OrloAppStoreConversations : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePc> pc;
    std::unique_ptr<OrloStoreTestEnv> env;

    // The PC has to be paired before make() so that the store starts out paired. Both sides get
    // the same key, or an empty one for the plain case; with different keys neither could read the
    // other's bodies.
    OrloAppStore &makePaired(bool sealed = false) {
        const QString key = sealed ? OrloStoreTestEnv::key32('c') : QString();
        env->pair(pc->baseUrl(), QString(), QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        pc->setE2eeKey(key.toLatin1());
        return env->make();
    }

    // Replaces the answer for later list requests as well, not just the next one. With hold set,
    // each such request stays unanswered until releaseHeld(), which lets a test change the store
    // while an answer is outstanding.
    void listReply(const QJsonObject &answer, bool hold = false) {
        FakePc::Reply r = FakePc::Reply::json(answer);
        r.hold = hold;
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/conversations"), r);
    }

    int count(const QString &path) const { return int(pc->requestsTo(path).size()); }

private slots:
    // The "*" entry answers the POSTs a test does not care about. Tests that need a particular
    // answer set one for the exact path afterwards.
    void init() {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        pc->setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/state"), okReply());
        pc->setReply(QStringLiteral("POST"), QStringLiteral("*"), okReply());
        env = std::make_unique<OrloStoreTestEnv>();
    }
    // The environment goes first, so that the store does not outlive the PC it talks to.
    void cleanup() {
        env.reset();
        pc.reset();
    }

    void loadAdoptsActiveOnlyWhenNoneAndCaches_data() {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("plain") << false;
        QTest::newRow("sealed") << true;
    }
    void loadAdoptsActiveOnlyWhenNoneAndCaches() {
        QFETCH(bool, sealed);
        OrloAppStore &s = makePaired(sealed);
        // The pins are set by hand because the list answer says nothing about them; the flag on
        // "b" below shows that loading merges them in.
        s.pinnedCids = {QStringLiteral("b")};
        listReply({{"active_cid", "b"}, {"conversations", convs({"a", "b"})}});
        s.loadConversations();
        QTRY_COMPARE(s.conversations().size(), 2);
        QCOMPARE(s.activeCid(), QStringLiteral("b"));
        QCOMPARE(s.prefs()->selectedCid(), QStringLiteral("b"));
        QVERIFY(s.conversations()[1].pinned);
        QCOMPARE(s.prefs()->loadCachedConversations().size(), 2);

        // The PC now names "a" as active and no longer lists "b" at all, yet the open conversation
        // stays "b": active_cid counts only while nothing is open.
        listReply({{"active_cid", "a"}, {"conversations", convs({"a"})}});
        s.loadConversations();
        QTRY_COMPARE(s.conversations().size(), 1);
        QCOMPARE(s.activeCid(), QStringLiteral("b"));
    }

    void loadKeepsListOnBadAnswersAndEmptiesOnEmptyArray() {
        OrloAppStore &s = makePaired();
        s.setConversations({conv("x", "X")});
        listReply({{"ok", false}});
        s.loadConversations();
        // The request count only proves that the question arrived. Since a rejected answer leaves
        // nothing to wait for, the fixed wait afterwards gives the store time to handle it.
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/conversations"), 1));
        QTest::qWait(30);
        QCOMPARE(s.conversations().size(), 1);
        // One entry that is not an object spoils the whole answer: the valid "a" is not taken
        // either, and the old "x" stays.
        listReply({{"conversations", QJsonArray{QJsonObject{{"cid", "a"}}, 3}}});
        s.loadConversations();
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/conversations"), 2));
        QTest::qWait(30);
        QCOMPARE(s.conversations().size(), 1);
        // An empty array is a proper answer, unlike the two before it, so both the list and its
        // stored copy are emptied.
        listReply({{"conversations", QJsonArray()}});
        s.loadConversations();
        QTRY_VERIFY(s.conversations().isEmpty());
        QVERIFY(s.prefs()->loadCachedConversations().isEmpty());
    }

    void lateAnswersOfAnotherPcAreDropped() {
        OrloAppStore &s = makePaired();
        listReply({{"active_cid", "z"}, {"conversations", convs({"z"})}}, true);
        s.loadConversations();
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/conversations")));
        // The answer is still held at this point, so it arrives under an epoch other than the one
        // the request started in.
        s.activePairingEpoch += 1; // the user switched PCs meanwhile
        pc->releaseHeld();
        QTest::qWait(100);
        QVERIFY(s.conversations().isEmpty());
        QVERIFY(s.activeCid().isEmpty());

        // The held reply is still set, so this second load also stays open. The epoch is not
        // touched again, which leaves the changed PC id as the only reason for dropping this
        // answer.
        s.loadConversations();
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/conversations"), 2));
        s.prefs()->setPairedPcId(QStringLiteral("pc-2")); // the PC's id changed: another scope
        pc->releaseHeld();
        QTest::qWait(100);
        QVERIFY(s.conversations().isEmpty());
    }

    void hydrateFromCache() {
        OrloAppStore &s = makePaired();
        OrloConversation stored = conv("a", "Alpha", true);
        // The stored flag says "a" is pinned while the stored pin set names only "b". The checks
        // below show that the pin set wins in both directions.
        s.prefs()->saveCachedConversations({stored, conv("b", "Beta")});
        s.prefs()->savePinnedCids({QStringLiteral("b")});
        // No cached conversation has this id, so there is no title to take over and the default
        // one must appear.
        s.prefs()->setSelectedCid(QStringLiteral("missing"));
        s.hydrateScopedSessionCache();
        QCOMPARE(s.conversations().size(), 2);
        QVERIFY(!s.conversations()[0].pinned);
        QVERIFY(s.conversations()[1].pinned);
        QCOMPARE(s.pinnedCids, (QSet<QString>{"b"}));
        QCOMPARE(s.activeTitle(), OrloAppStore::defaultSessionTitle(QStringLiteral("en")));
    }

    void createOpensTheNewConversation() {
        OrloAppStore &s = makePaired();
        // An old message is put in first, so that the empty message list checked below really
        // shows a clearing.
        s.setMessages({OrloMessage(1, 1, "orlo", "", "old", 0, {}, {}, {}, {}, {}, std::nullopt, {})});
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/conversations/new"),
                     okReply({{"conversation", QJsonObject{{"cid", "n1"}, {"title", "Fresh"}}}}));
        listReply({{"conversations", convs({"n1"})}});
        s.createConversation(QStringLiteral("   "));
        // The checks after this do not wait, so the new conversation must already be open by the
        // time the store asks for the list.
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/conversations")));
        // A title of spaces counts as none and leaves the body empty, whereas " Trip " below is
        // sent trimmed.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/conversations/new"))[0].json(), QJsonObject());
        QCOMPARE(s.activeCid(), QStringLiteral("n1"));
        QCOMPARE(s.prefs()->selectedCid(), QStringLiteral("n1"));
        QCOMPARE(s.activeTitle(), QStringLiteral("Fresh"));
        QVERIFY(s.messages().isEmpty());
        QVERIFY(count(QStringLiteral("/api/orlo/state")) >= 1);

        s.createConversation(QStringLiteral(" Trip "));
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/conversations/new"), 2));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/conversations/new"))[1].json(),
                 (QJsonObject{{"title", "Trip"}}));
    }

    void selectIsLocalFirst() {
        OrloAppStore &s = makePaired();
        s.setConversations({conv("a", "Alpha"), conv("b", "Beta")});
        listReply({{"conversations", convs({"a", "b"})}});
        s.selectConversation(QStringLiteral(" b "));
        // No event loop has run since the call, so the id and the title can only come from the
        // store's own list.
        QCOMPARE(s.activeCid(), QStringLiteral("b"));
        QCOMPARE(s.activeTitle(), QStringLiteral("Beta"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/conversations")));
        // Read without a further wait: the select request has to reach the PC before the list is
        // asked for again.
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/conversations/select"))[0].json(),
                 (QJsonObject{{"cid", "b"}}));
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/state")).size() >= 1);
        // The log is emptied so that any request seen afterwards would come from the blank id.
        pc->clearRequests();
        s.selectConversation(QStringLiteral("  "));
        QTest::qWait(30);
        QVERIFY(pc->requests().isEmpty());
    }

    void pinAdoptsTheAnswer() {
        OrloAppStore &s = makePaired();
        // The answer pins "c" too, though only "a" was asked for. The store must take the PC's
        // whole set rather than add the one id it sent.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/conversations/pin"),
                     okReply({{"pinned_cids", QJsonArray{"a", "c"}}}));
        listReply({{"conversations", convs({"a", "b", "c"})}});
        s.pinConversation(QStringLiteral("a"));
        QTRY_COMPARE(s.conversations().size(), 3);
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/conversations/pin"))[0].json(),
                 (QJsonObject{{"cid", "a"}}));
        QCOMPARE(s.pinnedCids, (QSet<QString>{"a", "c"}));
        QCOMPARE(s.prefs()->loadPinnedCids(), (QStringList{"a", "c"}));
        QVERIFY(s.conversations()[0].pinned);
        QVERIFY(!s.conversations()[1].pinned);
        // An explicit false is written into the body; the call above, with no second argument,
        // sent the id alone.
        s.pinConversation(QStringLiteral("b"), false);
        QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/conversations/pin"), 2));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/conversations/pin"))[1].json(),
                 (QJsonObject{{"cid", "b"}, {"pinned", false}}));
    }

    void renameStarArchiveLocally() {
        OrloAppStore &s = makePaired();
        s.setConversations({conv("a", "Alpha"), conv("b", "Beta")});
        s.setActiveCid(QStringLiteral("a"));
        // Stopped only after the store is set up, so every request from here on fails and the
        // changes below have to hold without an answer.
        pc->stop(); // unreachable PC: the local change stays
        s.renameConversation(QStringLiteral("a"), QStringLiteral(" New name "));
        QCOMPARE(s.conversations()[0].title, QStringLiteral("New name"));
        QCOMPARE(s.activeTitle(), QStringLiteral("New name"));
        QCOMPARE(s.prefs()->loadCachedConversations()[0].title, QStringLiteral("New name"));
        s.starConversation(QStringLiteral("b"), true);
        QVERIFY(s.conversations()[1].starred);
        // Archiving with false leaves the entry in the list, and with true it takes the entry out,
        // so the size goes from 2 to 2 to 1.
        s.archiveConversation(QStringLiteral("b"), false);
        QCOMPARE(s.conversations().size(), 2);
        s.archiveConversation(QStringLiteral("b"), true);
        QCOMPARE(s.conversations().size(), 1);
        s.renameConversation(QStringLiteral("a"), QStringLiteral("  "));
        QCOMPARE(s.conversations()[0].title, QStringLiteral("New name"));
        // Gives the failed requests time to come back; none of them may undo the rename.
        QTest::qWait(100);
        QCOMPARE(s.conversations()[0].title, QStringLiteral("New name"));
    }

    void unarchiveStillAsksThePc() {
        OrloAppStore &s = makePaired();
        s.setConversations({conv("a", "Alpha")});
        listReply({{"conversations", convs({"a"})}});
        // The visible list does not change here, so the request is the only sign that the call did
        // anything.
        s.archiveConversation(QStringLiteral("a"), false);
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/conversations")));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/conversations/archive"))[0].json(),
                 (QJsonObject{{"cid", "a"}, {"archived", false}}));
    }

    void deleteRules() {
        OrloAppStore &s = makePaired();
        s.setConversations({conv("a", "Alpha"), conv("b", "Beta")});
        s.pinnedCids = {QStringLiteral("a"), QStringLiteral("b")};
        FakePc::Reply held = okReply();
        // Holding the answer keeps the delete open, so the checks after the call show the state
        // before the PC has agreed.
        held.hold = true;
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/conversations/delete"), held);
        // "default" and "new" are refused before any request, and the spaces around the first do
        // not get it past that rule.
        s.deleteConversation(QStringLiteral(" default "));
        s.deleteConversation(QStringLiteral("new"));
        QTest::qWait(30);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/conversations/delete")).isEmpty());
        s.deleteConversation(QStringLiteral("a"));
        // Before the PC answers: gone from the list and from the stored pins.
        QCOMPARE(s.conversations().size(), 1);
        QCOMPARE(s.prefs()->loadPinnedCids(), QStringList{QStringLiteral("b")});
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/conversations/delete")));
        pc->releaseHeld();
    }

    void deletingTheOpenConversationLeavesIt() {
        OrloAppStore &s = makePaired();
        s.setConversations({conv("a", "Alpha"), conv("b", "Beta")});
        s.setActiveCid(QStringLiteral("a"));
        s.setActiveTitle(QStringLiteral("Alpha"));
        s.setMessages({OrloMessage(1, 1, "orlo", "", "hi", 0, {}, {}, {}, {}, {}, std::nullopt, {})});
        // A message not yet confirmed by the PC is kept per conversation and has to go with it, or
        // it would outlive the deleted "a".
        s.optimisticUserMessages[QStringLiteral("a")] = {
            OrloMessage(-3, 1, "user", "text", "pending", 0, {}, {}, {}, {}, {}, std::nullopt, {})};
        listReply({{"active_cid", "b"}, {"conversations", convs({"b"})}});
        s.deleteConversation(QStringLiteral("a"));
        // Checked before the event loop runs, so the reloaded list cannot have filled the id in
        // again yet. The empty id is also what lets that list's active_cid be adopted below.
        QVERIFY(s.activeCid().isEmpty());
        QVERIFY(s.messages().isEmpty());
        QVERIFY(s.prefs()->selectedCid().isEmpty());
        QCOMPARE(s.activeTitle(), OrloAppStore::defaultSessionTitle(QStringLiteral("en")));
        QVERIFY(!s.optimisticUserMessages.contains(QStringLiteral("a")));
        // The next list names the conversation the PC opened instead.
        QTRY_COMPARE(s.activeCid(), QStringLiteral("b"));
        // Sending a text shows that the adopted id is really in use: the message goes to "b" and
        // not to the deleted "a".
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), okReply());
        s.sendText(QStringLiteral("after"));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/text")));
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/text"))[0].json().value("cid").toString(),
                 QStringLiteral("b"));
    }

    void nothingWhenNotPaired() {
        // pair() is left out on purpose. None of the five calls may send anything, and selecting
        // "a" must not even open it locally.
        OrloAppStore &s = env->make();
        s.loadConversations();
        s.createConversation();
        s.selectConversation(QStringLiteral("a"));
        s.pinConversation(QStringLiteral("a"), true);
        s.deleteConversation(QStringLiteral("a"));
        QTest::qWait(50);
        QVERIFY(pc->requests().isEmpty());
        QVERIFY(s.activeCid().isEmpty());
    }
};

// A QCoreApplication is enough here, as the tests need an event loop for network and timers but no
// window.
QTEST_GUILESS_MAIN(tst_OrloAppStoreConversations)
#include "tst_OrloAppStoreConversations.moc"
