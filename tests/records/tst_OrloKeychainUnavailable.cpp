#include "platform/OrloKeychainSecureStore.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QtTest>
#include <QUuid>

// With no session bus there is no keychain: reads must fail, never look like an empty keychain, and
// writes must fail instead of falling back to a plain-text file.
class TstOrloKeychainUnavailable : public QObject {
    Q_OBJECT
private slots:
    void failsClosed() {
        OrloKeychainSecureStore store(QStringLiteral("OvalinTest-") + QUuid::createUuid().toString());
        const auto r = store.readBlocking(QStringLiteral("ovalin_auth_token"), 15000);
        QCOMPARE(r.status, OrloSecureStore::ReadStatus::Failed);
        QVERIFY(r.value.isEmpty());

        bool finished = false;
        bool ok = true;
        store.write(QStringLiteral("ovalin_auth_token"), QStringLiteral("secret"), [&](bool result) {
            finished = true;
            ok = result;
        });
        QVERIFY(QTest::qWaitFor([&] { return finished; }, 15000));
        QVERIFY(!ok);

        // Nothing was written in the clear anywhere under the configuration folder.
        QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.size() > (1 << 20) || !f.open(QIODevice::ReadOnly))
                continue;
            QVERIFY2(!f.readAll().contains("ovalin_auth_token"), qPrintable(f.fileName()));
        }
    }
};

int main(int argc, char **argv) {
    // Point every D-Bus client at a bus that does not exist, before anything connects.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovalin-no-bus");
    qunsetenv("DISPLAY");
    QCoreApplication app(argc, argv);
    TstOrloKeychainUnavailable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloKeychainUnavailable.moc"
