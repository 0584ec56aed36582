// The cloud client inside the store and the e-mail account operations: the PC first, the cloud
// service only when the PC gives no answer at all.

#include "AccountTestEnv.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

// Runs the store's account operations end to end against two local fake servers, one for the
// paired PC and one for the cloud service. A test puts canned replies on the fakes, drives one of
// the store's coroutines to its end with awaitTask, then checks the returned result, the requests
// the fakes recorded and what was saved in the prefs. init() leaves the store unpaired, so a test
// that wants the PC asked first has to call pairSealed() before the operation. The settings scope
// lasts for the whole run, while the store and both fakes are made anew for each test.
class tst_OrloAccountOps : public QObject, private AccountFixture {
    Q_OBJECT

    // Paired over plain http: with the pairing's key the PC is asked first; without one, bodies with a
    // password or the session token never go to it.
    void pairSealed() {
        // The key is 32 equal bytes in base64. The pairing and the fake PC must be given the same
        // text, or neither could read what the other sealed.
        const QString key = OrloStoreTestEnv::key32('k');
        env->pair(pc->baseUrl(), {}, QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        pc->setE2eeKey(key.toLatin1());
    }

private slots:
    // Has to come before the first init(): setUp() clears the default QSettings, and it is the
    // scope that points those at a temporary folder and gives them their names.
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }

    // The order matters. setUp() wipes the settings and starts the fakes, so the cloud's address
    // can only be saved after it, and make() comes last so that the store finds the address and
    // the device id in place from the start.
    void init() {
        QVERIFY(setUp(true, true));
        // Saved with a slash at the end, so the account tests also cover joining such a base to
        // paths that begin with one.
        AccountSettingsScope::setCloudBase(cloud->baseUrl() + QStringLiteral("/"));
        env->prefs->setDeviceId(QStringLiteral("dev-1"));
        env->make();
    }
    // Runs after a failed test too. The store goes before the fakes, so it never outlives the
    // servers it talks to; an env already reset by the test itself does no harm.
    void cleanup() { tearDown(); }

    // ---- the cloud client ----

    void cloudHeadersWithAndWithoutSession() {
        cloud->setReply("POST", "/api/x", okReply());
        auto r = awaitTask(
            store().performCloudHttpJson(cloud->baseUrl(), "POST", "/api/x", QJsonObject{{"a", 1}}, 5));
        QVERIFY(r);
        QCOMPARE(r->value("ok"), QJsonValue(true));
        // A copy of the record, reused below for the second request. last() matters there, as the
        // path has then been asked twice.
        FakePc::Request req = cloud->requestsTo("/api/x").last();
        QCOMPARE(req.header("Accept"), QByteArray("application/json"));
        QCOMPARE(req.header("X-Orlo-Device-Id"), QByteArray("dev-1"));
        QCOMPARE(req.header("X-Orlo-Device-Name"), QByteArray("Test Phone"));
        QCOMPARE(req.header("X-Orlo-Supports-Zadez"), QByteArray("1"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // No session is stored yet, so its header must be missing altogether, not sent empty. The
        // token header checked next is the one that carries the pairing's token to the PC; the
        // cloud must not get it.
        QVERIFY(!req.headers.contains("x-orlo-account-token"));
        QVERIFY(!req.headers.contains("x-orlo-token"));
        QVERIFY(!req.headers.contains("x-orlo-platform"));
        QCOMPARE(req.json(), (QJsonObject{{"a", 1}}));

        env->prefs->setAccountSessionToken(QStringLiteral("sess-1"));
        // std::nullopt means no body at all, unlike the empty object other tests pass: neither a
        // content type nor a single body byte may be sent.
        r = awaitTask(store().performCloudHttpJson(cloud->baseUrl(), "POST", "/api/x", std::nullopt, 5));
        req = cloud->requestsTo("/api/x").last();
        QCOMPARE(req.header("X-Orlo-Account-Token"), QByteArray("sess-1"));
        QVERIFY(!req.headers.contains("content-type"));
        QVERIFY(req.body.isEmpty());
    }

    void cloudRefusesPlainHttpElsewhere() {
        // The host is a name under example.test that merely begins like a loopback address. A
        // check that compared only the start of the host would let plain http through to it.
        const auto r = awaitTask(store().performCloudHttpJson(QStringLiteral("http://127.0.0.2.example.test"),
                                                              "POST", "/api/x", QJsonObject{}, 5));
        QVERIFY(r);
        QCOMPARE(r->value("error").toString(), QStringLiteral("invalid_cloud_url"));
        QCOMPARE(r->value("network_error"), QJsonValue(true));
        // The missing http_code tells a request that got no HTTP answer from one the server
        // refused.
        QVERIFY(!r->contains("http_code"));
    }

    void cloudTransportFailure() {
        // Read while the fake still runs, so that the request goes to an address where nobody
        // answers any more.
        const QString base = cloud->baseUrl();
        cloud->stop();
        const auto r = awaitTask(store().performCloudHttpJson(base, "POST", "/api/x", QJsonObject{}, 5));
        QVERIFY(r);
        QCOMPARE(r->value("ok"), QJsonValue(false));
        QCOMPARE(r->value("network_error"), QJsonValue(true));
        // The wording of a transport error is left open; the test only asks that there is one.
        QVERIFY(!r->value("error").toString().isEmpty());
        QVERIFY(!r->contains("http_code"));
    }

    // An answer of the cloud larger than the JSON limit, or one that trickles in past the request's
    // time-out, is a transport failure; little of it was read.
    void cloudAnswersBeyondTheLimitOrTheTime_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("declaredLength");
        QTest::addColumn<int>("everyMs");
        // In these rows -1 stands for a stream without end under "bytes" and for no announced
        // length under "declaredLength".
        QTest::newRow("64 MB to the close") << qint64(64LL * 1024 * 1024) << qint64(-1) << 0;
        // Only 1 MB is really sent here, so the row is about an announced length that is far
        // beyond both the limit and the body.
        QTest::newRow("a length of 100 GB") << qint64(1024 * 1024) << qint64(100'000'000'000LL) << 0;
        QTest::newRow("trickling without end") << qint64(-1) << qint64(-1) << 20;
    }
    void cloudAnswersBeyondTheLimitOrTheTime() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, declaredLength);
        QFETCH(int, everyMs);
        OrloDownloadLimits limits;
        // 64 KB, so the first row's 64 MB is 1024 times too large. The limit is set on this test's
        // store only and ends with it.
        limits.jsonAnswerBytes = 64 * 1024;
        store().setDownloadLimits(limits);
        FakePc::Reply endless;
        // The trickling row sends 16 bytes every 20 ms, about 800 bytes a second. It would need
        // some 80 seconds to reach the 64 KB limit, so only the time-out can end it.
        endless.stream = FakePc::Reply::Stream{bytes, declaredLength, everyMs > 0 ? 16 : 64 * 1024, everyMs};
        cloud->setReply("POST", "/api/x", endless);
        QElapsedTimer clock;
        clock.start();
        const auto r =
            awaitTask(store().performCloudHttpJson(cloud->baseUrl(), "POST", "/api/x", QJsonObject{}, 1));
        QVERIFY(r);
        QCOMPARE(r->value("ok"), QJsonValue(false));
        QCOMPARE(r->value("network_error"), QJsonValue(true));
        // Loose: the request's time-out is 1 s.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Has its say in the first row: 16 MB is a quarter of what the fake would send, which
        // leaves room for data already in the socket buffers when the client gives up, yet fails
        // if the whole answer is taken in.
        QVERIFY2(cloud->streamedBytes() < 16LL * 1024 * 1024,
                 qPrintable(QString::number(cloud->streamedBytes())));
    }

    void applyAuthResponse() {
        env->prefs->setAccountDisplayName(QStringLiteral("Kept"));
        // Called directly, without a request. The answer holds two tokens and two candidate
        // e-mails: the outer token must win over the one inside "account", the account's e-mail
        // over the fallback, and both are stored trimmed.
        store().applyAccountAuthResponse(
            QJsonObject{{"session_token", " top "},
                        {"account", QJsonObject{{"email", "  a@b.test "}, {"session_token", "inner"}}}},
            QStringLiteral("fallback@b.test"), QString());
        QCOMPARE(env->prefs->accountEmail(), QStringLiteral("a@b.test"));
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("top"));
        // The metadata step stored the account's (absent) display name? No: absent keys change nothing.
        QCOMPARE(env->prefs->accountDisplayName(), QStringLiteral("Kept"));

        // With neither an account nor a token in the answer, the typed e-mail and name fill in,
        // trimmed, and the token from the first call stays.
        store().applyAccountAuthResponse(QJsonObject{{"ok", true}}, QStringLiteral(" f@b.test "),
                                         QStringLiteral(" Fallback "));
        QCOMPARE(env->prefs->accountEmail(), QStringLiteral("f@b.test"));
        QCOMPARE(env->prefs->accountDisplayName(), QStringLiteral("Fallback"));
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("top"));
    }

    // ---- sign-in and registration ----

    void loginNeedsFields_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("blank e-mail") << "   "
                                      << "pw";
        QTest::newRow("empty password") << "a@b.test"
                                        << "";
    }
    void loginNeedsFields() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        // A count of zero at the end shows that the fields are checked before the operation
        // starts: the busy state does not even flicker.
        QSignalSpy busy(&store(), &OrloAppStore::isAccountBusyChanged);
        const auto r = awaitTask(store().accountLogin(email, password));
        QCOMPARE(*r, (OrloAccountResult{false, t("account_fields_required")}));
        QCOMPARE(busy.count(), 0);
        QVERIFY(cloud->requests().isEmpty());
    }

    void loginUnpairedGoesToCloud() {
        cloud->setReply("POST", "/api/account/login",
                        okReply({{"account", QJsonObject{{"email", "a@b.test"}, {"display_name", "Ann"}}},
                                 {"session_token", "s-1"}}));
        QSignalSpy busy(&store(), &OrloAppStore::isAccountBusyChanged);
        // The e-mail is trimmed before it is sent, the password is not, since blanks may be part
        // of it.
        const auto r = awaitTask(store().accountLogin(QStringLiteral(" a@b.test "), QStringLiteral(" pw ")));
        QCOMPARE(*r, (OrloAccountResult{true, t("account_login_success")}));
        const QJsonObject body = cloud->requestsTo("/api/account/login").last().json();
        // Compares the whole object, so a field too many fails the test just as a missing one
        // does.
        QCOMPARE(body, (QJsonObject{{"email", "a@b.test"},
                                    {"password", " pw "},
                                    {"platform", "ios"},
                                    {"device_id", "dev-1"},
                                    {"device_name", "Test Phone"}}));
        QCOMPARE(env->prefs->accountEmail(), QStringLiteral("a@b.test"));
        QCOMPARE(env->prefs->accountDisplayName(), QStringLiteral("Ann"));
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("s-1"));
        // The session token is kept in the secure store only, never in the plain settings.
        QVERIFY(env->prefs->flushSecureStore());
        // Looks beneath the prefs, into the store itself, once the flush above has reported
        // success.
        QCOMPARE(env->secure->item(QLatin1String(OrloPrefs::kAccountSessionToken)), QStringLiteral("s-1"));
        env->settings->sync();
        // Goes through the values under all keys instead of asking for one name, so a copy of the
        // token saved under some other key is found as well.
        for (const QString &key : env->settings->allKeys()) {
            QVERIFY(!env->settings->value(key).toString().contains(QStringLiteral("s-1")));
        }
        // One change to busy and one back.
        QCOMPARE(busy.count(), 2);
        QVERIFY(!store().isAccountBusy());
    }

    void loginPcAnswersFirst_data() {
        QTest::addColumn<QByteArray>("pcBody");
        QTest::addColumn<int>("pcStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("PC refuses with its error")
            << QByteArray(R"({"ok":false,"error":"wrong_password"})") << 200 << "wrong_password";
        // Even a bare 404 counts as an answer of the PC. It has no text to show, so the general
        // message is used, and the cloud is still not asked.
        QTest::newRow("404 without JSON") << QByteArray() << 404 << t("account_auth_failed");
        QTest::newRow("detail when no error")
            << QByteArray(R"({"ok":false,"detail":"locked out"})") << 200 << "locked out";
    }
    void loginPcAnswersFirst() {
        QFETCH(QByteArray, pcBody);
        QFETCH(int, pcStatus);
        QFETCH(QString, message);
        pairSealed();
        pc->setReply("POST", "/api/account/login", FakePc::Reply::raw(pcBody, "application/json", pcStatus));
        // The cloud would accept this sign-in, so asking it by mistake would show in the result
        // and in the stored token as well as in its list of requests.
        cloud->setReply("POST", "/api/account/login", okReply({{"session_token", "s"}}));
        const auto r = awaitTask(store().accountLogin(QStringLiteral("a@b.test"), QStringLiteral("pw")));
        QCOMPARE(*r, (OrloAccountResult{false, message}));
        QVERIFY(cloud->requestsTo("/api/account/login").isEmpty());
        QCOMPARE(pc->requestsTo("/api/account/login").last().header("X-Orlo-Token"), QByteArray("tok-1"));
        QVERIFY(pc->requestsTo("/api/account/login").last().wasSealed);
        QVERIFY(env->prefs->accountSessionToken().isEmpty());
        QVERIFY(env->prefs->accountEmail().isEmpty());
    }

    void loginPcUnreachableGoesToCloud() {
        env->pair(pc->baseUrl());
        pc->stop();
        // The cloud's refusal is final: its error code becomes the message, and the request is not
        // repeated.
        cloud->setReply("POST", "/api/account/login",
                        FakePc::Reply::json(QJsonObject{{"error", "invalid_credentials"}}, 401));
        const auto r = awaitTask(store().accountLogin(QStringLiteral("a@b.test"), QStringLiteral("pw")));
        QCOMPARE(*r, (OrloAccountResult{false, QStringLiteral("invalid_credentials")}));
        QCOMPARE(cloud->requestsTo("/api/account/login").size(), 1);
    }

    void registerSendsDisplayName() {
        cloud->setReply("POST", "/api/account/register", okReply({{"email", "n@b.test"}}));
        const auto r = awaitTask(
            store().accountRegister(QStringLiteral("n@b.test"), QStringLiteral("pw"), QStringLiteral("  ")));
        QCOMPARE(*r, (OrloAccountResult{true, t("account_register_success")}));
        const QJsonObject body = cloud->requestsTo("/api/account/register").last().json();
        // A name of blanks only is sent as an empty string; the key is not left out.
        QCOMPARE(body.value("display_name"), QJsonValue(QString()));
        QCOMPARE(body.value("email"), QJsonValue("n@b.test"));

        // Replaces the reply above. This one carries no account, so the e-mail and the trimmed
        // name have to come from what was typed.
        cloud->setReply("POST", "/api/account/register", okReply());
        awaitTask(store().accountRegister(QStringLiteral("m@b.test"), QStringLiteral("pw"),
                                          QStringLiteral(" Mo ")));
        QCOMPARE(env->prefs->accountDisplayName(), QStringLiteral("Mo"));
        QCOMPARE(env->prefs->accountEmail(), QStringLiteral("m@b.test"));
    }

    void registerCloudRateLimited() {
        // The body is empty, so "rate_limited" can only come from the status 429.
        cloud->setReply("POST", "/api/account/register", FakePc::Reply::raw("", "text/plain", 429));
        const auto r = awaitTask(store().accountRegister("a@b.test", "pw", ""));
        QCOMPARE(*r, (OrloAccountResult{false, QStringLiteral("rate_limited")}));
    }

    // ---- sign-out and sync ----

    void logoutOfflineClearsEverything() {
        env->prefs->setAccountEmail("a@b.test");
        env->prefs->setAccountDisplayName("Ann");
        env->prefs->setAccountSessionToken("s-1");
        env->prefs->setSavedCloudLinkedPcs({CloudLinkedPc{"pc-9", "Nine", 0, "windows"}});
        // With no pairing and the cloud gone, nobody can confirm the sign-out. It must succeed all
        // the same and wipe the local account, the saved PCs and the rows of the list.
        cloud->stop();
        const auto r = awaitTask(store().accountLogout());
        QCOMPARE(*r, (OrloAccountResult{true, t("account_logout_success")}));
        QVERIFY(env->prefs->accountEmail().isEmpty());
        QVERIFY(env->prefs->accountDisplayName().isEmpty());
        QVERIFY(env->prefs->accountSessionToken().isEmpty());
        QVERIFY(env->prefs->savedCloudLinkedPcs().isEmpty());
        QCOMPARE(store().linkedPcsModel()->rowCount(), 0);
        QVERIFY(!store().isAccountBusy());
    }

    void logoutSendsToken() {
        env->prefs->setAccountSessionToken("s-1");
        cloud->setReply("POST", "/api/account/logout", okReply());
        awaitTask(store().accountLogout());
        // Sign-out also wipes the token, so this holds only if the body is built before that
        // happens.
        QCOMPARE(cloud->requestsTo("/api/account/logout").last().json(),
                 (QJsonObject{{"device_id", "dev-1"}, {"session_token", "s-1"}, {"platform", "ios"}}));
    }

    void syncWithoutAccountSendsOnlyDevice() {
        cloud->setReply(
            "POST", "/api/account/sync",
            okReply({{"linked_pcs", QJsonArray{QJsonObject{{"pc_id", "pc-7"}, {"name", "Seven"}}}}}));
        const auto r = awaitTask(store().accountSync());
        QCOMPARE(*r, (OrloAccountResult{true, t("account_sync_success")}));
        // No e-mail and no token keys appear when nobody is signed in, but pc_id stays in the body
        // as an empty string.
        QCOMPARE(
            cloud->requestsTo("/api/account/sync").last().json(),
            (QJsonObject{
                {"platform", "ios"}, {"device_id", "dev-1"}, {"device_name", "Test Phone"}, {"pc_id", ""}}));
        // The list has to arrive in two places: the prefs, which keep it, and the model, which
        // shows it.
        QCOMPARE(env->prefs->savedCloudLinkedPcs().size(), 1);
        QCOMPARE(store().linkedPcsModel()->rowCount(), 1);
        QCOMPARE(store().linkedPcsModel()->get(0).value("pcId").toString(), QStringLiteral("pc-7"));
        // Unpaired: no state refresh went anywhere.
        QVERIFY(pc->requestsTo("/api/orlo/state").isEmpty());
    }

    void syncPairedRefreshesStateBeforeReturning() {
        pairSealed();
        env->prefs->setAccountEmail("a@b.test");
        env->prefs->setAccountSessionToken("s-1");
        pc->setReply("POST", "/api/account/sync", okReply({{"account", QJsonObject{{"email", "z@b.test"}}}}));
        pc->setReply("GET", "/api/orlo/state", okReply());
        const auto r = awaitTask(store().accountSync());
        QCOMPARE(r->ok, true);
        // Checked right after the task ended, with no further wait: the refresh must have reached
        // the PC before accountSync() returned.
        QCOMPARE(pc->requestsTo("/api/orlo/state").size(), 1);
        const QJsonObject body = pc->requestsTo("/api/account/sync").last().json();
        QCOMPARE(body.value("email"), QJsonValue("a@b.test"));
        QCOMPARE(body.value("session_token"), QJsonValue("s-1"));
        QCOMPARE(body.value("pc_id"), QJsonValue("pc-1"));
        // No display name is stored, so the key is left out here, whereas registration sends it
        // empty.
        QVERIFY(!body.contains("display_name"));
        QCOMPARE(env->prefs->accountEmail(), QStringLiteral("z@b.test"));
        QVERIFY(cloud->requests().isEmpty());
    }

    // ---- the password and the session token never cross plain http ----

    // Without the pairing's key and without https, sign-in, registration, sync and sign-out go to the
    // cloud at once: the PC sees neither the password nor the session token.
    void secretBodiesSkipAnUnsealedPc() {
        env->pair(pc->baseUrl());
        env->prefs->setAccountEmail("a@b.test");
        env->prefs->setAccountSessionToken("s-1");
        // The PC would say yes to anything, so a call that went to it by mistake would be recorded
        // and not hidden behind a failure.
        pc->setReply("*", "*", okReply());
        cloud->setReply("*", "*", okReply({{"session_token", "s-2"}}));
        QVERIFY(awaitTask(store().accountLogin(QStringLiteral("a@b.test"), QStringLiteral("pw")))->ok);
        QVERIFY(awaitTask(store().accountRegister(QStringLiteral("a@b.test"), QStringLiteral("pw"), {}))->ok);
        QVERIFY(awaitTask(store().accountSync())->ok);
        // Last of the four, because it ends the session and the sync further down relies on being
        // signed out.
        QVERIFY(awaitTask(store().accountLogout())->ok);
        for (const char *path :
             {"/api/account/login", "/api/account/register", "/api/account/sync", "/api/account/logout"}) {
            QVERIFY2(pc->requestsTo(QLatin1String(path)).isEmpty(), path);
            QVERIFY2(cloud->requestsTo(QLatin1String(path)).size() == 1, path);
        }
        for (const FakePc::Request &r : pc->requests()) {
            QVERIFY(!r.body.contains("pw"));
            QVERIFY(!r.body.contains("s-1"));
        }
        // Signed out, a sync carries no token and may still ask the PC first.
        awaitTask(store().accountSync());
        // The loop above found no sync at the PC, so this one request is the new one.
        QCOMPARE(pc->requestsTo("/api/account/sync").size(), 1);
    }

    // With the key stored, a plain answer (not sealed) signs nobody in and syncs nothing.
    void plainAnswersOfAKeyedPcSetNoAccount() {
        pairSealed();
        FakePc::Reply plain = okReply({{"session_token", "EVIL"},
                                       {"account", QJsonObject{{"email", "evil@x.test"}}},
                                       {"linked_pcs", QJsonArray{"pc-evil"}}});
        // Only the answer goes out unsealed; the request still arrives sealed, as checked below.
        // The PC did answer, so the cloud must not be asked in its place either.
        plain.seal = false;
        pc->setReply("POST", "/api/account/login", plain);
        pc->setReply("POST", "/api/account/sync", plain);
        pc->setReply("GET", "/api/orlo/state", okReply());
        auto r = awaitTask(store().accountLogin(QStringLiteral("a@b.test"), QStringLiteral("pw")));
        QCOMPARE(*r, (OrloAccountResult{false, t("account_auth_failed")}));
        QVERIFY(pc->requestsTo("/api/account/login").last().wasSealed);
        r = awaitTask(store().accountSync());
        QCOMPARE(*r, (OrloAccountResult{false, t("account_sync_failed")}));
        QVERIFY(env->prefs->accountSessionToken().isEmpty());
        QVERIFY(env->prefs->accountEmail().isEmpty());
        QVERIFY(env->prefs->savedCloudLinkedPcs().isEmpty());
        QVERIFY(cloud->requests().isEmpty());

        // The same answer sealed is the PC's own.
        pc->setReply("POST", "/api/account/login",
                     okReply({{"session_token", "good"}, {"account", QJsonObject{{"email", "a@b.test"}}}}));
        // Same PC and same call as before, with the default sealing of the reply: now the token
        // and the e-mail are taken over.
        r = awaitTask(store().accountLogin(QStringLiteral("a@b.test"), QStringLiteral("pw")));
        QCOMPARE(*r, (OrloAccountResult{true, t("account_login_success")}));
        QCOMPARE(env->prefs->accountSessionToken(), QStringLiteral("good"));
    }

    void syncFailureChangesNothing() {
        env->prefs->setAccountEmail("a@b.test");
        // A 503 with an HTML page holds no JSON to take a message from, so the general text is
        // shown and the stored e-mail stays.
        cloud->setReply("POST", "/api/account/sync",
                        FakePc::Reply::raw("<html>down</html>", "text/html", 503));
        const auto r = awaitTask(store().accountSync());
        QCOMPARE(*r, (OrloAccountResult{false, t("account_sync_failed")}));
        QCOMPARE(env->prefs->accountEmail(), QStringLiteral("a@b.test"));
    }

    void qmlEntryPointsAnswerWithSignals() {
        QSignalSpy account(&store(), &OrloAppStore::accountOperationFinished);
        QSignalSpy devices(&store(), &OrloAppStore::devicesOperationFinished);
        // This entry point hands back no task to await. The outcome comes as a signal with the
        // operation's name, success and message, and QTRY_COMPARE runs the event loop until it is
        // there.
        store().accountLoginForQml(QStringLiteral(" "), QStringLiteral("pw"));
        QTRY_COMPARE(account.count(), 1);
        QCOMPARE(account.first().at(0).toString(), QStringLiteral("login"));
        QCOMPARE(account.first().at(1).toBool(), false);
        QCOMPARE(account.first().at(2).toString(), t("account_fields_required"));
        // Unpaired: the PC gives no answer and the list fetch fails.
        store().fetchDevicesForQml();
        QTRY_COMPARE(devices.count(), 1);
        QCOMPARE(devices.first().at(0).toString(), QStringLiteral("fetch"));
        QCOMPARE(devices.first().at(1).toBool(), false);
    }

    void overlappingCallsStayBusyUntilTheLast() {
        FakePc::Reply held = okReply();
        held.hold = true;
        cloud->setReply("POST", "/api/account/sync", held);
        cloud->setReply("POST", "/api/account/logout", held);
        // Both calls are started without being awaited, and the held replies keep them open
        // together.
        auto first = store().accountSync();
        auto second = store().accountLogout();
        QVERIFY(cloud->waitForRequestCount("/api/account/sync", 1));
        QVERIFY(cloud->waitForRequestCount("/api/account/logout", 1));
        QVERIFY(store().isAccountBusy());
        // Lets go of one held reply only. If busy were a plain flag, the end of the first call
        // would clear it while the second still waits, so it has to act like a count.
        cloud->releaseHeld(0);
        QVERIFY(awaitTask(std::move(first)));
        QVERIFY(store().isAccountBusy()); // the other call still runs
        cloud->releaseHeld();
        QVERIFY(awaitTask(std::move(second)));
        QVERIFY(!store().isAccountBusy());
    }

    // A cloud request still waiting for its answer when the store ends (the window closed while the
    // settings' sync ran) is cut off with it: its caller ends, with no answer, instead of waiting for
    // ever on a reply that was deleted.
    void cloudRequestsInFlightEndWithTheStore_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("a cloud request") << QStringLiteral("/api/x");
        QTest::newRow("the account sync, unpaired") << QStringLiteral("/api/account/sync");
    }
    void cloudRequestsInFlightEndWithTheStore() {
        QFETCH(QString, path);
        FakePc::Reply held = okReply();
        held.hold = true;
        cloud->setReply("POST", path, held);
        // Shared, because the coroutine may end after this function has returned, for instance
        // when a check fails early.
        auto ended = std::make_shared<bool>(false);
        // Captures nothing on purpose of lifetime: a coroutine keeps its parameters in its own
        // frame, while captures live in the lambda object and would be gone with it.
        auto watch = [](QCoro::Task<> call, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await call;
            *flag = true;
        };
        if (path == QLatin1String("/api/account/sync")) {
            // The inner lambda drops the result, turning either kind of task into the plain one
            // that watch takes.
            watch(
                [](QCoro::Task<OrloAccountResult> t) -> QCoro::Task<> {
                    co_await t;
                }(store().accountSync()),
                ended);
        } else {
            watch(
                [](QCoro::Task<QJsonObject> t) -> QCoro::Task<> {
                    // The 30 second time-out is far longer than the test runs, so it cannot be
                    // what ends the call.
                    co_await t;
                }(store().performCloudHttpJson(cloud->baseUrl(), "POST", path, QJsonObject{}, 30)),
                ended);
        }
        QVERIFY(cloud->waitForRequestCount(path, 1));
        // Proves that the call is really waiting; without it the last check could pass for a call
        // that had already ended.
        QVERIFY(!*ended);
        // Destroys the store in mid-request and then delivers the posted events, which lets the
        // cut-off coroutines finish. The flag must therefore be set as soon as this returns, with
        // no wait in between.
        env.reset();
        QVERIFY2(*ended, "the caller still waits for an answer from a store that has ended");
    }
};

// A core application is enough: it brings the event loop that the network and awaitTask need, and
// no display.
QTEST_GUILESS_MAIN(tst_OrloAccountOps)
#include "tst_OrloAccountOps.moc"
