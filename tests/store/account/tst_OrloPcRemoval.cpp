// Removing a PC from the saved and the linked lists, and unlinking it from the signed-in account.

#include "AccountTestEnv.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Returns the ids in stored order and exactly as stored, blanks included. Tests below rely on
// both.
QStringList savedIds(OrloPrefs *prefs) {
    QStringList ids;
    for (const SavedPcProfile &p : prefs->savedPcs()) {
        ids << p.pcId;
    }
    return ids;
}

} // namespace

// Checks one call, removeSavedOrLinkedPc(), against the three places that a PC can appear in: the
// saved profiles, the current pairing and the account's linked list. Signed-out tests expect a
// purely local removal. Tests that call signIn() also expect an unlink request to the cloud, whose
// outcome decides the result but does not bring a removed profile back.
class tst_OrloPcRemoval : public QObject, private AccountFixture {
    Q_OBJECT

    void signIn() {
        // Writes the account straight into the preferences, so no sign-in request mixes with the
        // ones the tests look at. Both values are sent again in the unlink request.
        env->prefs->setAccountEmail(QStringLiteral("a@b.test"));
        env->prefs->setAccountSessionToken(QStringLiteral("s-1"));
    }

private slots:
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }

    void init() {
        QVERIFY(setUp(true, true));
        // The unlink goes to the auth origin, never to the service's own origin.
        AccountSettingsScope::setCloudBase(QStringLiteral("https://cloud.example.test"));
        AccountSettingsScope::setAuthOrigin(cloud->baseUrl());
        env->prefs->setDeviceId(QStringLiteral("dev-1"));
        // Answers whatever the PC is asked, so a request caused by a change of pairing does not
        // fail for lack of a reply.
        pc->setReply("*", "*", okReply());
        env->make();
    }
    void cleanup() { tearDown(); }

    void removeOtherPcKeepsPairing() {
        // Each pair() adds a profile and makes it the current one, so pc-b is active and pc-a is
        // merely saved.
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        env->pair(pc->baseUrl(), {}, "tok-b", "pc-b");
        QCOMPARE(savedIds(env->prefs).size(), 2);
        QSignalSpy busy(&store(), &OrloAppStore::isAccountBusyChanged);
        // The blanks around the id are trimmed before the lookup.
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral(" pc-a ")));
        QCOMPARE(*r, (OrloAccountResult{true, t("pc_remove_done_toast")}));
        QCOMPARE(savedIds(env->prefs), QStringList{"pc-b"});
        QCOMPARE(env->prefs->pairedPcId(), QStringLiteral("pc-b"));
        QCOMPARE(env->prefs->authToken(), QStringLiteral("tok-b"));
        // Signed out: nothing sent, busy untouched.
        QVERIFY(cloud->requests().isEmpty());
        QCOMPARE(busy.count(), 0);
        QCOMPARE(store().savedPcsModel()->rowCount(), 1);
    }

    void removeActiveSwitchesToFirstRemaining() {
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        env->pair(pc->baseUrl(), {}, "tok-c", "pc-c");
        env->pair(pc->baseUrl(), {}, "tok-b", "pc-b");
        // The expected order is read from the store rather than assumed from the order of pairing.
        // Without pc-b, its first entry is the one that has to take over.
        QStringList rest = savedIds(env->prefs);
        rest.removeAll(QStringLiteral("pc-b"));
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("pc-b")));
        QCOMPARE(r->ok, true);
        // The first remaining profile in stored order becomes the pairing.
        QCOMPARE(savedIds(env->prefs), rest);
        QCOMPARE(env->prefs->pairedPcId(), rest.first());
        // Id and token must come from the same profile: if pc-a takes over, the token has to be
        // tok-a, otherwise tok-c.
        QCOMPARE(env->prefs->authToken(),
                 rest.first() == QLatin1String("pc-a") ? QStringLiteral("tok-a") : QStringLiteral("tok-c"));
    }

    // Blanks around stored ids do not keep the removed PC in use: the next profile takes over.
    void removeActiveWithBlanksAroundStoredIds() {
        env->prefs->setSavedPcs({SavedPcProfile{" pc-a ", "A", pc->baseUrl(), "", "", "tok-a", ""},
                                 SavedPcProfile{"pc-b ", "B", pc->baseUrl(), "", "", "tok-b", ""}});
        // Applying a profile trims the id, so the pairing says "pc-a" while the list still holds "
        // pc-a ". A plain comparison of the two would miss that the active PC is being removed.
        env->prefs->applySavedPc(env->prefs->savedPcs().first());
        QVERIFY(env->prefs->isPaired());
        QCOMPARE(env->prefs->pairedPcId(), QStringLiteral("pc-a"));
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("pc-a")));
        QCOMPARE(*r, (OrloAccountResult{true, t("pc_remove_done_toast")}));
        QCOMPARE(env->prefs->pairedPcId(), QStringLiteral("pc-b"));
        QCOMPARE(env->prefs->authToken(), QStringLiteral("tok-b"));
        // The remaining profile keeps its trailing blank: only the pairing gets the trimmed id.
        QCOMPARE(savedIds(env->prefs), QStringList{"pc-b "});
    }

    void removeOnlyActiveUnpairs() {
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        QVERIFY(env->prefs->isPaired());
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("pc-a")));
        QCOMPARE(r->ok, true);
        // With no profile left to switch to, removing the active PC ends the pairing.
        QVERIFY(!env->prefs->isPaired());
        QVERIFY(env->prefs->savedPcs().isEmpty());
    }

    void removeActiveWhileNotFullyPairedNeitherSwitchesNorUnpairs() {
        // Neither profile has an address or a token, so setting the paired id alone does not make
        // isPaired() true.
        env->prefs->setSavedPcs({SavedPcProfile{"pc-a", "A", "", "", "", "", ""},
                                 SavedPcProfile{"pc-z", "Z", "", "", "", "", ""}});
        env->prefs->setPairedPcId(QStringLiteral("pc-a"));
        QVERIFY(!env->prefs->isPaired());
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("pc-a")));
        QCOMPARE(r->ok, true);
        QCOMPARE(savedIds(env->prefs), QStringList{"pc-z"});
        // The id stays although its profile is gone: switching and unpairing happen only from a
        // full pairing.
        QCOMPARE(env->prefs->pairedPcId(), QStringLiteral("pc-a"));
    }

    void idsThatSanitizeAlikeAreOnePc() {
        // A blank and an underscore count as the same character when ids are compared, so "my pc"
        // and "my_pc" name one PC. Removing it by either list's spelling has to clear both lists,
        // or it would remain visible in one.
        env->prefs->setSavedPcs({SavedPcProfile{"my pc", "M", "", "", "", "", ""},
                                 SavedPcProfile{"other", "O", "", "", "", "", ""}});
        env->prefs->setSavedCloudLinkedPcs({CloudLinkedPc{"my_pc", "M", 0, "windows"}});
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("my_pc")));
        QCOMPARE(r->ok, true);
        QCOMPARE(savedIds(env->prefs), QStringList{"other"});
        QVERIFY(env->prefs->savedCloudLinkedPcs().isEmpty());
    }

    void unknownPcIsNotReportedAsRemoved() {
        env->prefs->setSavedPcs({SavedPcProfile{"pc-a", "A", "", "", "", "", ""}});
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("nope")));
        // An id found in neither list is a failure with a message, and the saved list stays as it
        // was.
        QCOMPARE(r->ok, false);
        QVERIFY(!r->message.isEmpty());
        QCOMPARE(savedIds(env->prefs), QStringList{"pc-a"});
    }

    void cloudOnlyPcIsUnlinked() {
        signIn();
        // Neither PC has a saved profile, so pc-9 can be found only through the linked list.
        env->prefs->setSavedCloudLinkedPcs(
            {CloudLinkedPc{"pc-9", "Nine", 0, "windows"}, CloudLinkedPc{"pc-8", "Eight", 0, "mac"}});
        // The name "Eight!" differs from the stored "Eight". That tells the account's answer apart
        // from a list that merely had pc-9 taken out locally.
        cloud->setReply(
            "POST", "/api/account/pcs/remove",
            okReply({{"linked_pcs", QJsonArray{QJsonObject{{"pc_id", "pc-8"}, {"name", "Eight!"}}}}}));
        QSignalSpy busy(&store(), &OrloAppStore::isAccountBusyChanged);
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral(" pc-9 ")));
        QCOMPARE(*r, (OrloAccountResult{true, t("pc_remove_done_toast")}));
        const FakePc::Request req = cloud->requestsTo("/api/account/pcs/remove").first();
        QCOMPARE(req.json(), (QJsonObject{{"pc_id", "pc-9"},
                                          {"device_id", "dev-1"},
                                          {"platform", "ios"},
                                          {"session_token", "s-1"},
                                          {"email", "a@b.test"}}));
        // The session token goes out twice, in the body and in this header.
        QCOMPARE(req.header("X-Orlo-Account-Token"), QByteArray("s-1"));
        // One change to busy and one back.
        QCOMPARE(busy.count(), 2);
        // The account's answer takes over the list.
        QCOMPARE(env->prefs->savedCloudLinkedPcs().size(), 1);
        QCOMPARE(env->prefs->savedCloudLinkedPcs().first().name, QStringLiteral("Eight!"));
        QCOMPARE(store().linkedPcsModel()->rowCount(), 1);
    }

    void failedUnlinkSaysSo_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // A body that is not JSON offers no reason to quote, so only the fixed part of the message
        // matters.
        QTest::newRow("server error") << 500 << QByteArray("<html>oops</html>") << "";
        // Without a "message" item, the value of "error" is quoted.
        QTest::newRow("refused with a reason")
            << 403 << QByteArray(R"({"error":"session_expired"})") << "session_expired";
        // Status 200 is not enough: "ok" set to false in the body also makes the unlink a failure.
        QTest::newRow("ok false") << 200 << QByteArray(R"({"ok":false,"message":"not linked"})")
                                  << "not linked";
    }
    void failedUnlinkSaysSo() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        signIn();
        // pc-a is saved but not active, so its removal leaves the pairing with pc-b alone.
        env->pair(pc->baseUrl(), {}, "tok-a", "pc-a");
        env->pair(pc->baseUrl(), {}, "tok-b", "pc-b");
        cloud->setReply("POST", "/api/account/pcs/remove",
                        FakePc::Reply::raw(body, "application/json", status));
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("pc-a")));
        QCOMPARE(r->ok, false);
        // The result is a failure, yet the message has to say that the PC has gone from the phone
        // and add the cloud's reason.
        QVERIFY(r->message.contains(QStringLiteral("Removed from this phone")));
        QVERIFY(r->message.contains(reason));
        // The local removal stands.
        QCOMPARE(savedIds(env->prefs), QStringList{"pc-b"});
        QVERIFY(!store().isAccountBusy());
    }

    void unreachableCloudForCloudOnlyPc() {
        signIn();
        env->prefs->setSavedCloudLinkedPcs({CloudLinkedPc{"pc-9", "Nine", 0, "windows"}});
        // Stopped before the call, so the unlink gets no answer at all. It must still end with a
        // message and release busy.
        cloud->stop();
        const auto r = awaitTask(store().removeSavedOrLinkedPc(QStringLiteral("pc-9")));
        QCOMPARE(r->ok, false);
        QVERIFY(!r->message.isEmpty());
        QVERIFY(!store().isAccountBusy());
    }
};

QTEST_GUILESS_MAIN(tst_OrloPcRemoval)
#include "tst_OrloPcRemoval.moc"
