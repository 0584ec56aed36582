// A real keyring that is locked: a private session bus with its own GNOME Keyring, the pairing stored
// in it, then its collection locked. A locked keyring is not an empty one: the keychain read fails as
// locked (not "not found"), and `ovalin ask` says the keyring must be unlocked, exits non-zero and
// never suggests pairing. Needs dbus-daemon, gnome-keyring-daemon and gdbus; skipped without them.
#include "FakePc.h"
#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_OrloLockedKeyring : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    std::unique_ptr<FakePc> m_pc;

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "GNOME_KEYRING_CONTROL"}) {
            env.remove(QString::fromLatin1(name));
        }
        return env;
    }

    QByteArray gdbus(const QStringList &args) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("gdbus"),
                QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                            QStringLiteral("/org/freedesktop/secrets")} +
                    args);
        if (!p.waitForFinished(10000)) {
            p.kill(); // the keyring may not have taken its name on the bus yet
            p.waitForFinished(5000);
        }
        return p.readAllStandardOutput();
    }

    static OrloSecureStore::ReadResult read(const QString &key) {
        OrloKeychainSecureStore store;
        return store.readBlocking(key, 15000);
    }

private Q_SLOTS:
    void initTestCase() {
        for (const char *tool : {"dbus-daemon", "gnome-keyring-daemon", "gdbus"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
            }
        }
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/.config")));
        QVERIFY(QDir().mkpath(runtimeDir()));
        QVERIFY(QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // A session bus of this test alone, so locking its keyring touches no other test.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());

        m_keyring.setProcessEnvironment(environment());
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring.waitForStarted(10000));
        m_keyring.write("ovalin-test\n");
        m_keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(
            gdbus({QStringLiteral("--method"), QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"),
                   QStringLiteral("default")})
                .contains("/collection/"),
            15000);

        // This process talks to the private bus from here on (nothing here has used a bus before).
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

        m_pc = std::make_unique<FakePc>();
        QVERIFY(m_pc->start());
        QSettings s(home() + QStringLiteral("/.config/Ovalin/Ovalin.conf"), QSettings::IniFormat);
        s.setValue(QLatin1String(OrloPrefs::kLanUrl), m_pc->baseUrl());
        s.setValue(QLatin1String(OrloPrefs::kLangOverride), QStringLiteral("en"));
        s.sync();

        // The pairing, stored while the keyring is open.
        OrloKeychainSecureStore store;
        bool done = false;
        bool ok = false;
        store.write(QLatin1String(OrloPrefs::kAuthToken), QStringLiteral("tok-locked"), [&](bool r) {
            done = true;
            ok = r;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY(ok);
        QCOMPARE(read(QLatin1String(OrloPrefs::kAuthToken)).status, OrloSecureStore::ReadStatus::Found);

        // Then the keyring is locked, as after a screen lock or a login without its password.
        const QByteArray alias =
            gdbus({QStringLiteral("--method"), QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"),
                   QStringLiteral("default")});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("'(/org/freedesktop/secrets/collection/[^']+)'"))
                .match(QString::fromUtf8(alias));
        QVERIFY2(m.hasMatch(), alias.constData());
        const QByteArray locked =
            gdbus({QStringLiteral("--method"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                   QStringLiteral("['%1']").arg(m.captured(1))});
        QVERIFY2(locked.contains(m.captured(1).toUtf8()), locked.constData());
    }

    void cleanupTestCase() {
        m_pc.reset();
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    void lockedReadIsNotNotFound() {
        const OrloSecureStore::ReadResult r = read(QLatin1String(OrloPrefs::kAuthToken));
        QCOMPARE(r.status, OrloSecureStore::ReadStatus::Failed);
        QVERIFY(r.locked);
        QVERIFY(r.value.isEmpty());
        // A key that was never stored is still simply not there.
        const OrloSecureStore::ReadResult none = read(QStringLiteral("ovalin_never_stored"));
        QCOMPARE(none.status, OrloSecureStore::ReadStatus::NotFound);
        QVERIFY(!none.locked);
    }

    void askSaysUnlockNotPair() {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"),
                {QStringLiteral("ask"), QStringLiteral("hello")});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(out, OrloI18n::t(QStringLiteral("intent_keychain_locked"), QStringLiteral("en")) +
                          QLatin1Char('\n'));
        QVERIFY(!out.contains(QStringLiteral("Not paired")));
        QCOMPARE(m_pc->requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_OrloLockedKeyring)
#include "tst_OrloLockedKeyring.moc"
