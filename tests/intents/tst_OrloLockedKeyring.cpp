// A real keyring that is locked: a private session bus with its own GNOME Keyring, the pairing stored
// in it, then its collection locked. A locked keyring is not an empty one: the keychain read fails as
// locked (not "not found"), and `ovalin ask` says the keyring must be unlocked, exits non-zero and
// never suggests pairing. Needs dbus-daemon, gnome-keyring-daemon and gdbus; skipped without them.
// Under an X server (CTest runs it in Xvfb) the keyring's own unlock prompt (gcr-prompter) shows as on
// a desktop: reading never raises it, `ask` and `wake` leave none behind, the settings store asks for one
// at a time, and a dismissed one leaves the keyring locked and the pairing kept until it is unlocked.
// Those cases need xdotool to find and answer the prompt.
#include "FakePc.h"
#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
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
        // DISPLAY stays: the keyring's prompter, started by the private bus, shows on it.
        for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "GNOME_KEYRING_CONTROL"}) {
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

    bool ownsSecretService() const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("org.freedesktop.secrets")});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().contains("true");
    }

    static QByteArray run(const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        return p.readAllStandardOutput();
    }

    static bool canPrompt() {
        return !qEnvironmentVariableIsEmpty("DISPLAY") &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
               QFile::exists(QStringLiteral("/usr/libexec/gcr-prompter"));
    }

    // The keyring's unlock prompts on screen.
    static QStringList promptWindows() {
        const QByteArray out =
            run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--class"), QStringLiteral("gcr-prompter")});
        return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Dismisses the prompt as its user would.
    static void pressEscapeIn(const QString &window) {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    }

    // Unlocks the keyring with its password and no prompt, as a desktop sign-in does (GNOME Keyring's
    // own interface for it, over a connection of its own: the secret goes in a session of that caller).
    void unlockKeyring() const {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("unlocker"));
        QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                               QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.freedesktop.Secret.Service"), bus);
        const QDBusMessage opened = service.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                                 QVariant::fromValue(QDBusVariant(QString())));
        QVERIFY2(opened.arguments().size() == 2, qPrintable(opened.errorMessage()));
        const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
        const QString collection = defaultCollection();
        QVERIFY(!collection.isEmpty());
        QDBusArgument secret;
        secret.beginStructure();
        // The daemon took the whole of its standard input as the password, line break included.
        secret << session << QByteArray() << QByteArray("ovalin-test\n") << QStringLiteral("text/plain");
        secret.endStructure();
        QDBusInterface internal(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"), bus);
        const QDBusMessage unlocked =
            internal.call(QStringLiteral("UnlockWithMasterPassword"),
                          QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(secret));
        QVERIFY2(unlocked.type() == QDBusMessage::ReplyMessage, qPrintable(unlocked.errorMessage()));
        QDBusConnection::disconnectFromBus(QStringLiteral("unlocker"));
    }

    // The object path of the keyring's default collection; empty when it has none.
    QString defaultCollection() const {
        const QByteArray alias =
            gdbus({QStringLiteral("--method"), QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"),
                   QStringLiteral("default")});
        return QRegularExpression(QStringLiteral("'(/org/freedesktop/secrets/collection/[^']+)'"))
            .match(QString::fromUtf8(alias))
            .captured(1);
    }

    void lockKeyring() {
        const QString collection = defaultCollection();
        QVERIFY(!collection.isEmpty());
        const QByteArray locked =
            gdbus({QStringLiteral("--method"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                   QStringLiteral("['%1']").arg(collection)});
        QVERIFY2(locked.contains(collection.toUtf8()), locked.constData());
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
        // The keyring keeps its files there and does not make the folder itself.
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/.local/share")));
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
        // Asked without starting anything: a call to the service before this keyring owns its name would
        // have the bus start another one, with a keyring nobody unlocked.
        QTRY_VERIFY_WITH_TIMEOUT(ownsSecretService(), 15000);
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
        lockKeyring();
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
        // Reading asks nobody to unlock anything.
        if (canPrompt()) {
            QVERIFY(promptWindows().isEmpty());
        }
    }

    // The actions without the window say the keyring must be unlocked, at once, and leave no prompt behind.
    void actionsSayUnlockNotPair_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("ask") << QStringList{QStringLiteral("ask"), QStringLiteral("hello")};
        QTest::newRow("wake") << QStringList{QStringLiteral("wake")};
    }
    void actionsSayUnlockNotPair() {
        QFETCH(QStringList, arguments);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"), arguments);
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(out, OrloI18n::t(QStringLiteral("intent_keychain_locked"), QStringLiteral("en")) +
                          QLatin1Char('\n'));
        QVERIFY(!out.contains(QStringLiteral("Not paired")));
        QCOMPARE(m_pc->requests().size(), 0);
        if (canPrompt()) {
            QVERIFY(promptWindows().isEmpty());
        }
    }

    // The settings store keeps the pairing it cannot read, asks for one unlock at a time, stays locked
    // when the prompt is dismissed, and reads the pairing once the keyring is unlocked.
    void settingsStoreWaitsForTheUnlock() {
        if (!canPrompt()) {
            QSKIP("needs an X server, xdotool and gcr-prompter");
        }
        QSettings settings(m_dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        settings.setValue(QLatin1String(OrloPrefs::kLanUrl), m_pc->baseUrl());
        OrloKeychainSecureStore store;
        OrloPrefs prefs(&settings, &store);
        QVERIFY(prefs.secureStoreLocked());
        QVERIFY(!prefs.isPaired());
        QVERIFY(promptWindows().isEmpty());

        prefs.unlockSecureStore();
        prefs.unlockSecureStore();
        QTRY_COMPARE_WITH_TIMEOUT(promptWindows().size(), 1, 20000);
        QVERIFY(prefs.secureStoreUnlockPending());
        prefs.unlockSecureStore();
        QTest::qWait(500);
        QStringList windows = promptWindows();
        QCOMPARE(windows.size(), 1);

        pressEscapeIn(windows.constFirst());
        QTRY_VERIFY_WITH_TIMEOUT(!prefs.secureStoreUnlockPending(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(promptWindows().isEmpty(), 20000);
        QVERIFY(prefs.secureStoreLocked());
        QVERIFY(prefs.authToken().isEmpty());
        QVERIFY(read(QLatin1String(OrloPrefs::kAuthToken)).locked);

        // Unlocked elsewhere, as by signing in: the service says so, and the pairing is read.
        unlockKeyring();
        QTRY_COMPARE_WITH_TIMEOUT(prefs.authToken(), QStringLiteral("tok-locked"), 20000);
        QVERIFY(!prefs.secureStoreLocked());
        QVERIFY(prefs.isPaired());
        QVERIFY(promptWindows().isEmpty());
        lockKeyring();
    }
};

QTEST_GUILESS_MAIN(tst_OrloLockedKeyring)
#include "tst_OrloLockedKeyring.moc"
