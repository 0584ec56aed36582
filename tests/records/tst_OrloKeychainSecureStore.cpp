/*
 * Exercises the keychain store against a live keyring, first directly and then through OrloPrefs.
 * The direct tests cover the write, read and remove cycle and the order of queued operations. The
 * last test saves a pairing, destroys the objects, looks through the settings file for secrets and
 * reloads the values with fresh objects. The tests share one service name, which initTestCase must
 * set before they run, and use different item keys under it.
 */
#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloPrefs.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <QUuid>

// The real keychain backend, against the throw-away keyring session of the test environment.
class TstOrloKeychainSecureStore : public QObject {
    Q_OBJECT

    QString m_service;

    // Turns an asynchronous store call into a yes or no answer. It runs the event loop until the
    // callback fires, for at most 10 seconds, then waits for the store to go idle. False can
    // therefore mean a timeout as well as a reported failure.
    static bool done(OrloKeychainSecureStore &store,
                     const std::function<void(OrloSecureStore::DoneCallback)> &op) {
        bool finished = false;
        bool result = false;
        op([&](bool ok) {
            finished = true;
            result = ok;
        });
        return QTest::qWaitFor([&] { return finished; }, 10000) && store.waitForIdle(5000) && result;
    }

private slots:
    // QSKIP in initTestCase skips the remaining tests too. The random service name keeps items
    // left by an earlier run from being found, which the first NotFound check depends on.
    void initTestCase() {
        if (qEnvironmentVariable("OVALIN_TEST_KEYRING") != QLatin1String("1"))
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        m_service = QStringLiteral("OvalinTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void readWriteRemove() {
        OrloKeychainSecureStore store(m_service);
        const QString key = QStringLiteral("ovalin_test_item");
        QCOMPARE(store.readBlocking(key, 10000).status, OrloSecureStore::ReadStatus::NotFound);
        QVERIFY(done(store, [&](auto cb) { store.write(key, QStringLiteral("v1"), cb); }));
        auto r = store.readBlocking(key, 10000);
        QCOMPARE(r.status, OrloSecureStore::ReadStatus::Found);
        QCOMPARE(r.value, QStringLiteral("v1"));
        // An empty value is still a stored item: the status tells it from a missing one, as the
        // value alone could not.
        QVERIFY(done(store, [&](auto cb) { store.write(key, QString(), cb); }));
        r = store.readBlocking(key, 10000);
        QCOMPARE(r.status, OrloSecureStore::ReadStatus::Found);
        QCOMPARE(r.value, QString());
        QVERIFY(done(store, [&](auto cb) { store.remove(key, cb); }));
        QCOMPARE(store.readBlocking(key, 10000).status, OrloSecureStore::ReadStatus::NotFound);
        QVERIFY(done(store, [&](auto cb) { store.remove(key, cb); })); // nothing there: still fine
    }

    void operationsRunInOrder() {
        OrloKeychainSecureStore store(m_service);
        const QString key = QStringLiteral("ovalin_order");
        // No write is waited for, so the read must take its turn behind the five of them; it then
        // sees the last value, 4.
        for (int i = 0; i < 5; ++i)
            store.write(key, QString::number(i), nullptr);
        const auto r = store.readBlocking(key, 10000);
        QCOMPARE(r.value, QStringLiteral("4"));
    }

    void prefsSurviveRestart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        const QString key = QString::fromLatin1(QByteArray(32, 'q').toBase64());
        {
            // Declared in this order so that prefs, which is given pointers to the other two, is
            // destroyed first.
            QSettings settings(path, QSettings::IniFormat);
            OrloKeychainSecureStore store(m_service);
            OrloPrefs prefs(&settings, &store);
            QVERIFY(!prefs.secureStoreError());
            prefs.saveManualPairing(QStringLiteral("Desk"), QStringLiteral("127.0.0.1:9"), QString(),
                                    QStringLiteral("secret-token"), key, QStringLiteral("pc-1"));
            prefs.setAccountSessionToken(QStringLiteral("session"));
            QVERIFY(prefs.flushSecureStore(10000));
            QVERIFY(!prefs.secureStoreError());
        }
        // The scope above has ended, so QSettings has written its pending changes to the file by
        // now.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        QVERIFY(!onDisk.contains("secret-token"));
        // This matches the bytes anywhere in the file, so a setting name containing "session"
        // would fail it as well.
        QVERIFY(!onDisk.contains("session"));
        QVERIFY(!onDisk.contains(key.toLatin1()));
        {
            QSettings settings(path, QSettings::IniFormat);
            OrloKeychainSecureStore store(m_service);
            OrloPrefs prefs(&settings, &store);
            QVERIFY(!prefs.secureStoreError());
            QCOMPARE(prefs.authToken(), QStringLiteral("secret-token"));
            QCOMPARE(prefs.e2eeKeyB64(), key);
            QCOMPARE(prefs.accountSessionToken(), QStringLiteral("session"));
            QCOMPARE(prefs.savedPcs().size(), 1);
            QCOMPARE(prefs.savedPcs().first().token, QStringLiteral("secret-token"));
            QVERIFY(prefs.isPaired());
            // Clears the pairing and session token, and flushes so that the changes finish before
            // the store goes away.
            prefs.unpair();
            prefs.setAccountSessionToken(QString());
            QVERIFY(prefs.flushSecureStore(10000));
        }
    }
};

QTEST_GUILESS_MAIN(TstOrloKeychainSecureStore)
#include "tst_OrloKeychainSecureStore.moc"
