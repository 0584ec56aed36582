// The PC's registry of phones: list, lock registration, revocation, and the silent pushes.

#include "AccountTestEnv.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Runs the store's device calls against a fake PC and checks four things: the result, the held
// list, its model and the requests the PC recorded. These helpers build the device objects and the
// list answer the fake sends, and ids() reduces the held list to what most checks compare. Each
// test starts from init(), which pairs the phone as "dev-me" before creating the store. A reply
// must be in place before the store call that needs it, since the calls are awaited straight away.
QJsonObject device(const QString &id, const QString &name, bool revoked = false) {
    return QJsonObject{{"device_id", id}, {"device_name", name}, {"platform", "ios"}, {"revoked", revoked}};
}

FakePc::Reply listReply(const QJsonArray &devices) {
    return okReply({{"devices", devices}});
}

QStringList ids(const QList<OrloDeviceEntry> &list) {
    QStringList out;
    for (const OrloDeviceEntry &e : list) {
        out << e.id;
    }
    return out;
}

} // namespace

// Results are a pair of ok and a message meant for the user. Several tests load a list first, so
// that a later failure can be seen to leave it alone.
class tst_OrloDeviceRegistry : public QObject, private AccountFixture {
    Q_OBJECT

    void loadList(const QJsonArray &devices) {
        // The reply is queued for one request, so a reply the test sets afterwards governs its
        // later fetches. A QVERIFY that fails here leaves this helper alone: the calling test runs
        // on, already marked as failed.
        pc->queueReply("GET", "/api/devices", listReply(devices));
        const auto r = awaitTask(store().fetchDevices());
        QVERIFY(r && r->ok);
    }

private slots:
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }

    void init() {
        QVERIFY(setUp(true, false));
        // Device id and pairing go into the preferences before make(), so the store is created as
        // an already paired phone.
        env->prefs->setDeviceId(QStringLiteral("dev-me"));
        env->pair(pc->baseUrl());
        env->make();
    }
    void cleanup() { tearDown(); }

    void entries() {
        const QJsonArray devices{
            QJsonObject{{"device_id", ""}, {"id", "skipped"}},
            QJsonObject{{"id", "x1"}},
            QJsonObject{{"device_id", "DEV-ME"},
                        {"name", "Mine"},
                        {"platform", "android"},
                        {"paired_at", 12.5},
                        {"last_seen_at", 99},
                        {"locked", true},
                        {"revoked", "yes"}},
            QJsonValue("not an object"),
            QJsonObject{{"device_id", 7}, {"id", "x2"}, {"device_name", 3}, {"name", "Named"}},
        };
        // Five elements give three entries. The string is skipped, and so is the object whose
        // device_id is empty, even though it has an id. A device_id that is not text, such as 7,
        // does fall back to id, giving "x2".
        const QList<OrloDeviceEntry> list =
            OrloAppStore::parseDeviceEntries(devices, QStringLiteral("dev-me"));
        QCOMPARE(list.size(), 3);
        // An object with nothing but an id gets the defaults: the name "Device", the platform
        // "unknown", zero times and all flags false.
        QCOMPARE(list[0], (OrloDeviceEntry{"x1", "Device", "unknown", 0, 0, false, false, false}));
        // "DEV-ME" matches "dev-me" without regard to case and is marked as the current phone,
        // while its id keeps its own spelling. The revoked value "yes" is not a boolean and so
        // reads as false.
        QCOMPARE(list[1], (OrloDeviceEntry{"DEV-ME", "Mine", "android", 12.5, 99, true, false, true}));
        QCOMPARE(list[2].id, QStringLiteral("x2"));
        QCOMPARE(list[2].name, QStringLiteral("Named"));
        // Anything but an array gives an empty list rather than an error.
        QVERIFY(OrloAppStore::parseDeviceEntries(QJsonValue(QJsonObject{}), "a").isEmpty());
    }

    void fetchReplacesListAndModel() {
        // The tester checks the model's rows and signals for consistency as they change, so it is
        // attached before the first fetch.
        QAbstractItemModelTester tester(store().devicesModel());
        pc->setReply("GET", "/api/devices", listReply({device("a", "A"), device("dev-me", "Me")}));
        QSignalSpy busy(&store(), &OrloAppStore::isDevicesBusyChanged);
        const auto r = awaitTask(store().fetchDevices());
        QCOMPARE(*r, (OrloAccountResult{true, QString()}));
        QCOMPARE(ids(store().devicesList()), (QStringList{"a", "dev-me"}));
        QVERIFY(store().devicesList().at(1).isCurrent);
        // One change to busy and one back; a finished fetch must not signal more often.
        QCOMPARE(busy.count(), 2);
        const FakePc::Request req = pc->requestsTo("/api/devices").first();
        QCOMPARE(req.method, QByteArray("GET"));
        QCOMPARE(req.header("Accept"), QByteArray("application/json"));
        QCOMPARE(req.header("X-Orlo-Token"), QByteArray("tok-1"));

        OrloListModel *model = store().devicesModel();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->get(1).value("deviceId").toString(), QStringLiteral("dev-me"));
        QCOMPARE(model->get(1).value("isCurrent").toBool(), true);

        // The same list again redraws nothing; one changed entry changes one row.
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        // The answer equals the held list, so the model must find no difference and emit nothing.
        awaitTask(store().fetchDevices());
        QCOMPARE(changed.count(), 0);
        pc->setReply("GET", "/api/devices", listReply({device("a", "A", true), device("dev-me", "Me")}));
        awaitTask(store().fetchDevices());
        // The spy's count is cumulative: none from the equal list, then one for "a" turning
        // revoked, at row 0.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 0);
        // Rows are updated in place. A reset, or a removal followed by an insertion, would also
        // show the right data, but it would make a view rebuild its rows.
        QCOMPARE(reset.count() + inserted.count() + removed.count(), 0);
    }

    void fetchKeepsListWhenRefusedOrUnreadable_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        // A refusal that names an error shows that text, whether it comes with 403 or with 200 and
        // ok false. The remaining modes yield no usable answer and share one translated message.
        QTest::newRow("403 refusal") << "refused"
                                     << "device_revoked";
        QTest::newRow("ok false") << "okfalse"
                                  << "busy_now";
        QTest::newRow("sealed, no key here") << "sealed" << t("devices_fetch_failed");
        QTest::newRow("no answer") << "down" << t("devices_fetch_failed");
        QTest::newRow("not JSON") << "text" << t("devices_fetch_failed");
    }
    void fetchKeepsListWhenRefusedOrUnreadable() {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        loadList({device("a", "A"), device("b", "B")});
        if (mode == "refused") {
            pc->setReply("GET", "/api/devices",
                         FakePc::Reply::json(QJsonObject{{"ok", false}, {"error", "device_revoked"}}, 403));
        } else if (mode == "okfalse") {
            pc->setReply("GET", "/api/devices",
                         FakePc::Reply::json(QJsonObject{{"ok", false}, {"error", "busy_now"}}));
        } else if (mode == "sealed") {
            // The PC gets its key after the list was loaded in plain form. The phone has none
            // stored, so this answer arrives but cannot be opened.
            pc->setE2eeKey(QByteArray(32, 'k').toBase64());
            pc->setReply("GET", "/api/devices", listReply({}));
        } else if (mode == "down") {
            // Stopping comes after loadList, so there is a held list for the failed fetch to leave
            // alone.
            pc->stop();
        } else {
            pc->setReply("GET", "/api/devices", FakePc::Reply::raw("devices: none", "text/plain"));
        }
        const auto r = awaitTask(store().fetchDevices());
        QCOMPARE(*r, (OrloAccountResult{false, message}));
        // Held entries survive every mode in the table; an empty list would tell the user that no
        // phone is registered.
        QCOMPARE(ids(store().devicesList()), (QStringList{"a", "b"}));
        QVERIFY(!store().isDevicesBusy());
    }

    void fetchOpensEnvelopeWithTheKey() {
        // Both sides get the same key: the phone's preferences hold it and the fake PC seals its
        // answer with it.
        const QString key = OrloStoreTestEnv::key32('q');
        env->prefs->setE2eeKeyB64(key);
        pc->setE2eeKey(key.toLatin1());
        pc->setReply("GET", "/api/devices", listReply({device("sealed-1", "S")}));
        const auto r = awaitTask(store().fetchDevices());
        QCOMPARE(r->ok, true);
        QCOMPARE(ids(store().devicesList()), QStringList{"sealed-1"});
    }

    void fetchAppliesLockMetadata() {
        // The lock flag travels beside the device list, and it must reach the preferences even
        // when the list itself is empty.
        pc->setReply("GET", "/api/devices", okReply({{"devices", QJsonArray{}}, {"device_locked", true}}));
        awaitTask(store().fetchDevices());
        QVERIFY(env->prefs->deviceLocked());
    }

    void registerThisPhoneAsLocked() {
        pc->setReply("POST", "/api/devices/register", okReply({{"device_lock_enabled", true}}));
        // Registering is followed by a fetch of the list, so the fake needs an answer for both
        // paths. The entry checked below comes from this second one.
        pc->setReply("GET", "/api/devices", listReply({device("dev-me", "Me")}));
        const auto r = awaitTask(store().registerCurrentDevice());
        QCOMPARE(*r, (OrloAccountResult{true, t("device_registered_toast")}));
        // This call asks for the lock with "locked": true, unlike the silent registration in
        // pushesAfterPairing().
        QCOMPARE(pc->requestsTo("/api/devices/register").first().json(),
                 (QJsonObject{{"device_id", "dev-me"},
                              {"device_name", "Test Phone"},
                              {"platform", "ios"},
                              {"locked", true}}));
        // The flag from the registration answer ends up in the tier information, since the list
        // answer does not carry it.
        QVERIFY(store().tierInfo().deviceLockEnabled);
        QCOMPARE(ids(store().devicesList()), QStringList{"dev-me"});
        QVERIFY(!store().isDevicesBusy());
    }

    void registerFailureMessages_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The error text is shown exactly as sent, with its blanks. Without one, detail is used.
        QTest::newRow("error text as sent")
            << QByteArray(R"({"ok":false,"error":" limit "})") << 200 << " limit ";
        QTest::newRow("detail text") << QByteArray(R"({"ok":false,"detail":"nope"})") << 409 << "nope";
        // Status 200 does not help here: ok is the text "yes", not the boolean true, and no error
        // or detail is given.
        QTest::newRow("nothing usable") << QByteArray(R"({"ok":"yes"})") << 200 << t("devices_fetch_failed");
    }
    void registerFailureMessages() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        pc->setReply("POST", "/api/devices/register", FakePc::Reply::raw(body, "application/json", status));
        const auto r = awaitTask(store().registerCurrentDevice());
        QCOMPARE(*r, (OrloAccountResult{false, message}));
        // A failed registration stops before the list is fetched.
        QVERIFY(pc->requestsTo("/api/devices").isEmpty());
    }

    void revokeRemovesEvenWhenRefetchFails() {
        loadList({device("a", "A"), device("b", "B")});
        pc->setReply("POST", "/api/devices/revoke", okReply());
        // The list cannot be fetched after the revocation. That "a" is gone in the end therefore
        // proves that the store removed it by itself, and the call still reports success.
        pc->setReply("GET", "/api/devices", FakePc::Reply::raw("", "text/plain", 500));
        const auto r = awaitTask(store().revokeDevice(QStringLiteral("a")));
        QCOMPARE(*r, (OrloAccountResult{true, t("device_revoked_toast")}));
        QCOMPARE(pc->requestsTo("/api/devices/revoke").first().json(), (QJsonObject{{"device_id", "a"}}));
        QCOMPARE(ids(store().devicesList()), QStringList{"b"});
        QVERIFY(!store().isDevicesBusy());
    }

    void revokeIsCaseSensitiveAndRefusalKeepsList() {
        loadList({device("a", "A"), device("b", "B")});
        // The PC says no, so nothing may be removed: the list changes after a confirmed
        // revocation, not on sending the request.
        pc->setReply("POST", "/api/devices/revoke",
                     FakePc::Reply::json(QJsonObject{{"ok", false}, {"error", "cannot_revoke_self"}}));
        auto r = awaitTask(store().revokeDevice(QStringLiteral("a")));
        QCOMPARE(*r, (OrloAccountResult{false, QStringLiteral("cannot_revoke_self")}));
        QCOMPARE(ids(store().devicesList()), (QStringList{"a", "b"}));

        pc->setReply("POST", "/api/devices/revoke", okReply());
        pc->setReply("GET", "/api/devices", FakePc::Reply::raw("", "text/plain", 500));
        // The PC accepts "A", but no held id has that spelling, so "a" stays. Removal compares ids
        // exactly, whereas recognising the current phone ignores case.
        r = awaitTask(store().revokeDevice(QStringLiteral("A")));
        QCOMPARE(r->ok, true);
        QCOMPARE(ids(store().devicesList()), (QStringList{"a", "b"}));
    }

    void overlappingCallsStayBusyUntilTheLast() {
        FakePc::Reply held = listReply({});
        // A held answer is kept back until releaseHeld(), which lets two calls overlap for as long
        // as the test needs.
        held.hold = true;
        pc->setReply("GET", "/api/devices", held);
        FakePc::Reply heldRevoke = FakePc::Reply::json(QJsonObject{{"ok", false}});
        heldRevoke.hold = true;
        pc->setReply("POST", "/api/devices/revoke", heldRevoke);
        auto fetch = store().fetchDevices();
        auto revoke = store().revokeDevice(QStringLiteral("x"));
        // Both requests must have reached the PC before one is released, otherwise the calls might
        // simply run one after the other.
        QVERIFY(pc->waitForRequestCount("/api/devices", 1));
        QVERIFY(pc->waitForRequestCount("/api/devices/revoke", 1));
        pc->releaseHeld(0);
        QVERIFY(awaitTask(std::move(fetch)));
        // One call is over and the other still waits. A plain flag cleared by the first to finish
        // would already read false here.
        QVERIFY(store().isDevicesBusy());
        pc->releaseHeld();
        QVERIFY(awaitTask(std::move(revoke)));
        QVERIFY(!store().isDevicesBusy());
    }

    void pushesAfterPairing() {
        pc->setReply("POST", "/api/devices/register", okReply({{"device_locked", true}}));
        pc->setReply("POST", "/api/account/sync", okReply());
        // No account e-mail: the account push sends nothing.
        QVERIFY(awaitTask(store().pushPairedDeviceAndAccountSync()));
        // The silent push sends no "locked" key, so it does not ask for a lock; the phone takes
        // over the lock state the PC answers with.
        QCOMPARE(pc->requestsTo("/api/devices/register").first().json(),
                 (QJsonObject{{"device_id", "dev-me"}, {"device_name", "Test Phone"}, {"platform", "ios"}}));
        QVERIFY(env->prefs->deviceLocked());
        QVERIFY(pc->requestsTo("/api/account/sync").isEmpty());

        env->prefs->setAccountEmail(QStringLiteral(" a@b.test "));
        QVERIFY(awaitTask(store().syncAccountToPairedPc()));
        // The e-mail is trimmed. The display name and session token, which this test never sets,
        // are sent as empty texts instead of being left out.
        QCOMPARE(pc->requestsTo("/api/account/sync").first().json(),
                 (QJsonObject{{"email", "a@b.test"},
                              {"display_name", ""},
                              {"session_token", ""},
                              {"platform", "ios"},
                              {"device_id", "dev-me"},
                              {"device_name", "Test Phone"},
                              {"pc_id", "pc-1"}}));
        QVERIFY(!store().isDevicesBusy());
    }

    void pushesNeedAPairing() {
        env->prefs->unpair();
        // With an e-mail present, the missing pairing is the one thing left that can hold back the
        // account push. Both tasks must still finish.
        env->prefs->setAccountEmail(QStringLiteral("a@b.test"));
        QVERIFY(awaitTask(store().registerPairedDevice()));
        QVERIFY(awaitTask(store().syncAccountToPairedPc()));
        QVERIFY(pc->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_OrloDeviceRegistry)
#include "tst_OrloDeviceRegistry.moc"
