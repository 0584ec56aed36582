// What the PC's answers may change when the pairing has a key: plain answers and frames still bring the
// chat and the status, but only sealed ones may set the account, the linked PCs, the device lock or the
// tier; and bodies with the session token reach the PC only sealed or over https.

#include "FakePc.h"
#include "OrloStoreTestEnv.h"

#include "store/OrloLinkRules.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QtTest>

namespace {

// Everything a stranger would like the phone to believe, beside a harmless status and chat.
QJsonObject forgedState() {
    return QJsonObject{
        {"status_text", "Hello there"},
        {"messages", QJsonArray{QJsonObject{{"id", 5}, {"role", "assistant"}, {"text", "hi"}}}},
        {"session_token", "EVIL"},
        {"account", QJsonObject{{"email", "evil@x.test"}, {"session_token", "EVIL2"}}},
        {"linked_pcs", QJsonArray{"pc-evil"}},
        {"device_locked", true},
        {"device_lock_enabled", true}};
}

QString closedHttpsBase() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("https://127.0.0.1:%1").arg(port);
}

} // namespace

class tst_OrloAnswerTrust : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePc> pc;
    std::unique_ptr<OrloStoreTestEnv> env;

    OrloAppStore &makePaired(bool keyed) {
        const QString key = keyed ? OrloStoreTestEnv::key32('t') : QString();
        env->pair(pc->baseUrl(), QString(), QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        pc->setE2eeKey(key.toLatin1());
        env->prefs->setAccountEmail(QStringLiteral("me@x.test"));
        env->prefs->setAccountSessionToken(QStringLiteral("mine"));
        return env->make();
    }

    // Whether the forged identity was taken; the status and the chat are taken either way.
    void checkIdentity(OrloAppStore &s, bool taken) {
        QCOMPARE(s.statusText(), QStringLiteral("Hello there"));
        QCOMPARE(s.messages().size(), 1);
        QCOMPARE(env->prefs->accountSessionToken(), taken ? QStringLiteral("EVIL") : QStringLiteral("mine"));
        QCOMPARE(env->prefs->accountEmail(),
                 taken ? QStringLiteral("evil@x.test") : QStringLiteral("me@x.test"));
        QCOMPARE(env->prefs->savedCloudLinkedPcs().size(), taken ? 1 : 0);
        QCOMPARE(env->prefs->deviceLocked(), taken);
        QCOMPARE(s.tierInfo().deviceLockEnabled, taken);
    }

private slots:
    void init() {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        env = std::make_unique<OrloStoreTestEnv>();
    }
    void cleanup() {
        env.reset();
        pc.reset();
    }

    void stateAnswer_data() {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("no key, plain") << false << false << true;
        QTest::newRow("key, plain") << true << false << false;
        QTest::newRow("key, sealed") << true << true << true;
    }
    void stateAnswer() {
        QFETCH(bool, keyed);
        QFETCH(bool, sealed);
        QFETCH(bool, taken);
        FakePc::Reply reply = FakePc::Reply::json(forgedState());
        reply.seal = sealed;
        pc->setReply("GET", "/api/orlo/state", reply);
        OrloAppStore &s = makePaired(keyed);
        QVERIFY(awaitTask(s.refreshStateOnce()));
        checkIdentity(s, taken);
    }

    void socketFrame_data() { stateAnswer_data(); }
    void socketFrame() {
        QFETCH(bool, keyed);
        QFETCH(bool, sealed);
        QFETCH(bool, taken);
        pc->setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloAppStore &s = makePaired(keyed);
        s.start();
        QVERIFY(pc->waitForWsClient());
        QTRY_VERIFY(s.wsConnected);
        const QJsonObject frame{{"state", forgedState()}};
        if (sealed) {
            pc->sendWsJson(frame);
        } else {
            pc->sendWsText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        }
        QTRY_COMPARE(s.statusText(), QStringLiteral("Hello there"));
        checkIdentity(s, taken);
    }

    // A refused list of phones whose body comes plain locks nothing either.
    void refusedDeviceListWithPlainBody() {
        QJsonObject body = forgedState();
        body.insert(QStringLiteral("ok"), false);
        body.insert(QStringLiteral("error"), QStringLiteral("device_revoked"));
        FakePc::Reply refused = FakePc::Reply::json(body, 403);
        refused.seal = false;
        pc->setReply("GET", "/api/devices", refused);
        OrloAppStore &s = makePaired(true);
        const auto r = awaitTask(s.fetchDevices());
        QCOMPARE(r->ok, false);
        QVERIFY(!env->prefs->deviceLocked());
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("mine"));

        // Sealed, the same refusal is the PC's word.
        pc->setReply("GET", "/api/devices", FakePc::Reply::json(body, 403));
        awaitTask(s.fetchDevices());
        QVERIFY(env->prefs->deviceLocked());
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("EVIL"));
    }

    void phoneRegistrationAnswer() {
        FakePc::Reply plain = FakePc::Reply::json(QJsonObject{{"ok", true}, {"device_locked", true}});
        plain.seal = false;
        pc->setReply("POST", "/api/devices/register", plain);
        OrloAppStore &s = makePaired(true);
        QVERIFY(awaitTask(s.registerPairedDevice()));
        QVERIFY(!env->prefs->deviceLocked());
        awaitTask(s.registerCurrentDevice());
        QVERIFY(!env->prefs->deviceLocked());
    }

    // The account push carries the session token: sealed with the key, else not at all over plain
    // http. The phone's registration carries no secret and goes either way.
    void accountPushNeedsASeal_data() {
        QTest::addColumn<bool>("keyed");
        QTest::newRow("no key") << false;
        QTest::newRow("key") << true;
    }
    void accountPushNeedsASeal() {
        QFETCH(bool, keyed);
        pc->setReply("*", "*", FakePc::Reply::json(QJsonObject{{"ok", true}}));
        OrloAppStore &s = makePaired(keyed);
        QVERIFY(awaitTask(s.pushPairedDeviceAndAccountSync()));
        QCOMPARE(pc->requestsTo("/api/devices/register").size(), 1);
        const QList<FakePc::Request> syncs = pc->requestsTo("/api/account/sync");
        QCOMPARE(syncs.size(), keyed ? 1 : 0);
        if (keyed) {
            QVERIFY(syncs[0].wasSealed);
            QCOMPARE(syncs[0].json().value("session_token").toString(), QStringLiteral("mine"));
        }
        for (const FakePc::Request &r : pc->requests()) {
            QVERIFY(!r.body.contains("mine"));
        }
    }

    // A secret body without a key goes only to https addresses; a plain one goes to the first that
    // answers.
    void secretBodyWithoutKeySkipsPlainHttp() {
        pc->setReply("*", "*", FakePc::Reply::json(QJsonObject{{"ok", true}}));
        env->pair(pc->baseUrl(), closedHttpsBase());
        OrloAppStore &s = env->make();
        const auto secret = awaitTask(s.requestJsonAnswer("POST", "/api/x", QJsonObject{{"password", "pw"}},
                                                          true, 5.0, true, {}, false, true));
        QVERIFY(!secret->object);
        QVERIFY(pc->requestsTo("/api/x").isEmpty());
        const auto plain = awaitTask(
            s.requestJsonAnswer("POST", "/api/x", QJsonObject{{"a", 1}}, true, 5.0, true, {}, false, false));
        QVERIFY(plain->object);
        QCOMPARE(plain->sealed, false);
        QCOMPARE(pc->requestsTo("/api/x").size(), 1);

        QVERIFY(OrloLinkRules::isHttpsBase(QStringLiteral(" HTTPS://pc.example.test:18788")));
        QVERIFY(!OrloLinkRules::isHttpsBase(QStringLiteral("http://192.168.1.5:18788")));
        QVERIFY(!OrloLinkRules::isHttpsBase(QStringLiteral("httpsx")));
    }
};

QTEST_GUILESS_MAIN(tst_OrloAnswerTrust)
#include "tst_OrloAnswerTrust.moc"
