// A real keyring that is locked: a private session bus with its own GNOME Keyring, the pairing stored
// in it, then its collection locked. A locked keyring is not an empty one: the keychain read fails as
// locked (not "not found"), `ovalin ask` says at once that the keyring must be unlocked, exits non-zero
// and never suggests pairing, and the window shows the lock rather than an invitation to pair. Needs
// dbus-daemon, gnome-keyring-daemon and gdbus; skipped without them.
// Under an X server (CTest runs it in Xvfb) the keyring's own unlock prompt (gcr-prompter) shows as on
// a desktop: reading or writing never raises it, `ask` and `wake` raise none, the settings store asks
// for one at a time, and a dismissed one leaves the keyring locked, the pairing kept and a secret set
// meanwhile waiting until it is unlocked. Those cases need xdotool to find and answer the prompt; without
// it they are skipped, saying why. A prompt takes a while to show, so "none showed" is only said after
// three times as long as the first one took (at least 3 s).
#include "FakePc.h"
#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloMessage.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ViewDriver.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

class tst_OrloLockedKeyring : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    std::unique_ptr<FakePc> m_pc;
    QString m_promptSkip; // why the prompt checks cannot run here; empty when they can
    int m_quietMs = 3000; // how long to watch before saying no prompt showed

    // Longest a terminal action may take to say the keyring is locked: far above a start and two
    // questions on the bus, far below the 10 s a read that waited on the keyring's prompt once took.
    static constexpr int kAtOnceMs = 6000;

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

    // Why the keyring's prompt cannot be seen and answered here; empty when it can.
    static QString promptToolsMissing() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            return QStringLiteral("no X server (DISPLAY is not set; CTest runs this test in Xvfb)");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            return QStringLiteral("xdotool is not installed");
        }
        if (!QFile::exists(QStringLiteral("/usr/libexec/gcr-prompter"))) {
            return QStringLiteral("gcr-prompter (the keyring's prompt) is not installed");
        }
        return {};
    }

    // Watches the screen for ms: false, with the time it showed, as soon as a prompt shows.
    bool noPromptFor(int ms, QString *when) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (!promptWindows().isEmpty()) {
                *when = QStringLiteral("a prompt showed after %1 ms").arg(clock.elapsed());
                return false;
            }
            QTest::qWait(100);
        }
        return true;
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

    // Raises one prompt of the keyring and times it, so that a check for "no prompt" watches long
    // enough for one to have shown; dismissed, it leaves the keyring locked.
    void calibratePrompt() {
        m_promptSkip = promptToolsMissing();
        if (!m_promptSkip.isEmpty()) {
            return;
        }
        QVERIFY(promptWindows().isEmpty());
        OrloKeychainSecureStore store;
        QVERIFY(store.readBlocking(QLatin1String(OrloPrefs::kAuthToken), 15000).locked);
        QElapsedTimer clock;
        clock.start();
        store.requestUnlock();
        if (!QTest::qWaitFor([] { return promptWindows().size() == 1; }, 30000)) {
            m_promptSkip = QStringLiteral("the keyring's prompt did not show within 30 s");
            return;
        }
        m_quietMs = std::max(3000, int(3 * clock.elapsed()));
        qInfo("The keyring's prompt showed after %lld ms; no prompt is said to show after %d ms",
              static_cast<long long>(clock.elapsed()), m_quietMs);
        pressEscapeIn(promptWindows().constFirst());
        QTRY_VERIFY_WITH_TIMEOUT(!store.isUnlockPending(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(promptWindows().isEmpty(), 20000);
        QVERIFY(read(QLatin1String(OrloPrefs::kAuthToken)).locked);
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
        calibratePrompt();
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

    // Reading asks nobody to unlock anything: no prompt shows while the read waits, nor after it.
    void lockedReadRaisesNoPrompt() {
        if (!m_promptSkip.isEmpty()) {
            QSKIP(qPrintable(m_promptSkip));
        }
        OrloKeychainSecureStore store;
        bool answered = false;
        OrloSecureStore::ReadResult r;
        store.read(QLatin1String(OrloPrefs::kAuthToken), [&](const OrloSecureStore::ReadResult &result) {
            answered = true;
            r = result;
        });
        QString when;
        const bool quiet = noPromptFor(m_quietMs, &when);
        QVERIFY2(quiet, qPrintable(when));
        QVERIFY(answered);
        QVERIFY(r.locked);
    }

    // The actions without the window say the keyring must be unlocked, at once.
    void actionsSayUnlockNotPair_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("ask") << QStringList{QStringLiteral("ask"), QStringLiteral("hello")};
        QTest::newRow("wake") << QStringList{QStringLiteral("wake")};
    }
    void actionsSayUnlockNotPair() {
        QFETCH(QStringList, arguments);
        QProcess p;
        p.setProcessEnvironment(environment());
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"), arguments);
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        const qint64 took = clock.elapsed();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(out, OrloI18n::t(QStringLiteral("intent_keychain_locked"), QStringLiteral("en")) +
                          QLatin1Char('\n'));
        QVERIFY(!out.contains(QStringLiteral("Not paired")));
        QCOMPARE(m_pc->requests().size(), 0);
        QVERIFY2(took < kAtOnceMs, qPrintable(QStringLiteral("took %1 ms").arg(took)));
    }

    // ... and raise no prompt, neither while they run nor after.
    void actionsRaiseNoPrompt_data() { actionsSayUnlockNotPair_data(); }
    void actionsRaiseNoPrompt() {
        QFETCH(QStringList, arguments);
        if (!m_promptSkip.isEmpty()) {
            QSKIP(qPrintable(m_promptSkip));
        }
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"), arguments);
        QVERIFY(p.waitForStarted(10000));
        bool prompted = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                prompted = prompted || !promptWindows().isEmpty();
                return p.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(!prompted, "a prompt showed while the action ran");
        QCOMPARE(p.exitCode(), 1);
        QString when;
        const bool quiet = noPromptFor(m_quietMs, &when);
        QVERIFY2(quiet, qPrintable(when));
    }

    // The settings store keeps the pairing it cannot read, asks for one unlock at a time, stays locked
    // when the prompt is dismissed, and reads the pairing once the keyring is unlocked.
    void settingsStoreWaitsForTheUnlock() {
        if (!m_promptSkip.isEmpty()) {
            QSKIP(qPrintable(m_promptSkip));
        }
        QSettings settings(m_dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        settings.setValue(QLatin1String(OrloPrefs::kLanUrl), m_pc->baseUrl());
        OrloKeychainSecureStore store;
        OrloPrefs prefs(&settings, &store);
        QVERIFY(prefs.secureStoreLocked());
        QVERIFY(!prefs.isPaired());
        QString when;
        bool quiet = noPromptFor(m_quietMs, &when);
        QVERIFY2(quiet, qPrintable(QStringLiteral("loading: ") + when));

        // The keyring's service shows one prompt window at a time whatever it is asked, so what this
        // program asks is counted on the bus too.
        QProcess monitor;
        const auto stopMonitor = qScopeGuard([&] {
            monitor.terminate();
            monitor.waitForFinished(5000);
        });
        monitor.setProcessEnvironment(environment());
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--address"), m_address,
                       QStringLiteral(
                           "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'")});
        const bool monitoring = monitor.waitForStarted(10000) &&
                                QTest::qWaitFor(
                                    [&] {
                                        return monitor.readAllStandardOutput().contains("NameAcquired") ||
                                               monitor.state() != QProcess::Running;
                                    },
                                    5000);
        QTest::qWait(200);
        prefs.unlockSecureStore();
        prefs.unlockSecureStore();
        QTRY_COMPARE_WITH_TIMEOUT(promptWindows().size(), 1, 20000);
        QVERIFY(prefs.secureStoreUnlockPending());
        prefs.unlockSecureStore();
        // A second prompt would take as long to show as the first: watched as long.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < m_quietMs) {
            QVERIFY2(promptWindows().size() == 1,
                     qPrintable(QStringLiteral("a second prompt after %1 ms").arg(clock.elapsed())));
            QTest::qWait(100);
        }
        const QStringList windows = promptWindows();
        QCOMPARE(windows.size(), 1);
        if (monitoring && monitor.state() == QProcess::Running) {
            const QByteArray calls = monitor.readAllStandardOutput();
            QCOMPARE(calls.count("member=Unlock"), 1);
        } else {
            qWarning("dbus-monitor could not watch the bus: the unlock requests were not counted");
        }

        pressEscapeIn(windows.constFirst());
        QTRY_VERIFY_WITH_TIMEOUT(!prefs.secureStoreUnlockPending(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(promptWindows().isEmpty(), 20000);
        QVERIFY(prefs.secureStoreLocked());
        QVERIFY(prefs.authToken().isEmpty());
        QVERIFY(read(QLatin1String(OrloPrefs::kAuthToken)).locked);
        // Dismissed means dismissed: reading again after it raises no prompt of its own.
        quiet = noPromptFor(m_quietMs, &when);
        QVERIFY2(quiet, qPrintable(QStringLiteral("after the dismissal: ") + when));

        // Unlocked elsewhere, as by signing in: the service says so, and the pairing is read.
        unlockKeyring();
        QTRY_COMPARE_WITH_TIMEOUT(prefs.authToken(), QStringLiteral("tok-locked"), 20000);
        QVERIFY(!prefs.secureStoreLocked());
        QVERIFY(prefs.isPaired());
        QVERIFY(promptWindows().isEmpty());
        lockKeyring();
    }

    // A secret set while the keyring is locked (a new pairing, a refreshed session) is not written
    // through the keyring's own prompt: the user sees one prompt, ours, and when it is dismissed no other
    // follows. The secret waits and reaches the keyring once it is unlocked.
    void writeWhileLockedWaitsForTheUnlock_data() {
        QTest::addColumn<bool>("lockedAtLoad");
        QTest::newRow("locked when the settings were loaded") << true;
        QTest::newRow("locked after they were loaded") << false;
    }
    void writeWhileLockedWaitsForTheUnlock() {
        QFETCH(bool, lockedAtLoad);
        if (!m_promptSkip.isEmpty()) {
            QSKIP(qPrintable(m_promptSkip));
        }
        const QString sessionKey = QLatin1String(OrloPrefs::kAccountSessionToken);
        QCOMPARE(read(sessionKey).status, OrloSecureStore::ReadStatus::NotFound);
        QSettings settings(m_dir.filePath(QStringLiteral("prefs-write.ini")), QSettings::IniFormat);
        settings.setValue(QLatin1String(OrloPrefs::kLanUrl), m_pc->baseUrl());
        OrloKeychainSecureStore store;
        if (!lockedAtLoad) {
            unlockKeyring();
        }
        OrloPrefs prefs(&settings, &store);
        QCOMPARE(prefs.isPaired(), !lockedAtLoad);
        if (!lockedAtLoad) {
            // What loading wrote (the pairing's saved profile) is in before the lock.
            QVERIFY(prefs.flushSecureStore(15000));
            lockKeyring();
        }

        prefs.setAccountSessionToken(QStringLiteral("sess-new"));
        QString when;
        bool quiet = noPromptFor(m_quietMs, &when);
        QVERIFY2(quiet, qPrintable(QStringLiteral("setting the secret: ") + when));
        QVERIFY(prefs.secureStoreLocked());

        prefs.unlockSecureStore();
        QTRY_COMPARE_WITH_TIMEOUT(promptWindows().size(), 1, 20000);
        pressEscapeIn(promptWindows().constFirst());
        QTRY_VERIFY_WITH_TIMEOUT(!prefs.secureStoreUnlockPending(), 20000);
        quiet = noPromptFor(m_quietMs, &when);
        QVERIFY2(quiet, qPrintable(QStringLiteral("after ours was dismissed: ") + when));
        QVERIFY(prefs.secureStoreLocked());
        QCOMPARE(prefs.accountSessionToken(), QStringLiteral("sess-new"));
        QCOMPARE(read(sessionKey).status, OrloSecureStore::ReadStatus::NotFound);

        // Unlocked elsewhere: the secret set meanwhile is written, and nothing is asked.
        unlockKeyring();
        QTRY_COMPARE_WITH_TIMEOUT(read(sessionKey).value, QStringLiteral("sess-new"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!prefs.secureStoreLocked(), 20000);
        QVERIFY(!prefs.secureStoreError());
        QCOMPARE(prefs.authToken(), QStringLiteral("tok-locked"));
        QVERIFY(promptWindows().isEmpty());

        int removed = 0;
        for (const char *key : {OrloPrefs::kAccountSessionToken, OrloPrefs::kSavedPcsJson}) {
            store.remove(QLatin1String(key), [&](bool ok) { removed += ok ? 1 : 0; });
        }
        QVERIFY(store.waitForIdle(15000));
        QCOMPARE(removed, 2);
        lockKeyring();
    }

    // The window over the locked keyring: its header shows the lock, not an invitation to pair, and a
    // send says the keyring is locked and keeps what was typed, staged and quoted.
    void lockedWindowShowsTheLockAndKeepsTheSend() {
        QSettings settings(m_dir.filePath(QStringLiteral("prefs-window.ini")), QSettings::IniFormat);
        settings.setValue(QLatin1String(OrloPrefs::kLanUrl), m_pc->baseUrl());
        settings.setValue(QLatin1String(OrloPrefs::kLangOverride), QStringLiteral("en"));
        OrloKeychainSecureStore secure;
        OrloAppStoreDeps deps;
        deps.prefs = new OrloPrefs(&settings, &secure);
        deps.makeVoice = false;
        deps.pathMonitor = new OrloFakePathMonitor;
        deps.deviceLanguages = QStringList{QStringLiteral("en-US")};
        deps.deviceName = QStringLiteral("Test Phone");
        OrloAppStore store(deps);
        QVERIFY(store.prefs()->secureStoreLocked());
        QVERIFY(!store.prefs()->isPaired());
        m_pc->clearRequests();

        ViewDriver d(&store);
        QVERIFY2(d.load(QStringLiteral("ContentView"), {}, QSize(390, 844)), qPrintable(d.errors()));
        const auto text = [&](const char *name) {
            QQuickItem *item = d.find(QString::fromLatin1(name));
            return item ? item->property("text").toString() : QStringLiteral("<missing>");
        };
        const QString en = QStringLiteral("en");
        QCOMPARE(text("chipWord"), OrloI18n::t(QStringLiteral("header_keyring_locked"), en));
        QVERIFY(text("chipWord") != OrloI18n::t(QStringLiteral("Pair"), en));
        auto *header = d.find(QStringLiteral("headerBar"));
        QVERIFY(header);
        QObject *ctl = header->property("controller").value<QObject *>();
        QVERIFY(ctl);
        QCOMPARE(ctl->property("chipSymbol").toString(), QStringLiteral("lock.fill"));
        QCOMPARE(ctl->property("chipDotColor").value<QColor>(), d.palette().accentAmber);

        // Its menu offers the keyring's unlock, and neither way of pairing.
        QVERIFY(d.click(QStringLiteral("connectionChip")));
        QTRY_VERIFY(d.find(QStringLiteral("connectionMenuItem_unlockKeyring")));
        QVERIFY(!d.find(QStringLiteral("connectionMenuItem_scanQr")));
        QVERIFY(!d.find(QStringLiteral("connectionMenuItem_manualPair")));
        QObject *menu = d.findObject(QStringLiteral("connectionMenu"));
        QVERIFY(menu);
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());

        // A typed send with a picture and a quote staged.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        store.addPendingImage(picture);
        const OrloMessage quote(7, 1, "orlo", "", "q", 0, {}, {}, {}, {}, {}, std::nullopt, {});
        store.setActiveReplyQuote(quote);
        // Without a speech controller the composer opens on its text field.
        if (QQuickItem *voiceFace = d.find(QStringLiteral("voiceCenterSurface"));
            voiceFace && voiceFace->isVisible()) {
            QVERIFY(d.click(voiceFace));
        }
        QTRY_VERIFY(d.find(QStringLiteral("composerTextEdit")) &&
                    d.find(QStringLiteral("composerTextEdit"))->isVisible());
        QVERIFY(d.focus(QStringLiteral("composerTextEdit")));
        d.type(QStringLiteral("keep this"));
        QVERIFY(d.click(QStringLiteral("capsuleButton_send")));
        const QString lockedToast = OrloI18n::t(QStringLiteral("keyring_locked_send_toast"), en);
        QTRY_COMPARE(text("toastText"), lockedToast);
        QCOMPARE(text("composerTextEdit"), QStringLiteral("keep this"));
        auto *controller = d.view()->property("controller").value<ContentViewController *>();
        QVERIFY(controller);
        QCOMPARE(controller->draftText(), QStringLiteral("keep this"));
        QCOMPARE(store.pendingAttachments().size(), 1);
        QCOMPARE(store.activeReplyQuote(), std::optional<OrloMessage>(quote));

        // Spoken, likewise.
        store.showToast(QStringLiteral("-"));
        store.sendVoiceTranscript(QStringLiteral("spoken words"));
        QCOMPARE(store.toastText(), lockedToast);
        QCOMPARE(store.pendingAttachments().size(), 1);
        QCOMPARE(store.activeReplyQuote(), std::optional<OrloMessage>(quote));
        QVERIFY(store.messages().isEmpty());
        QCOMPARE(m_pc->requests().size(), 0);

        // Vietnamese too.
        store.prefs()->setLangOverride(QStringLiteral("vi"));
        QVERIFY(!store.sendText(QStringLiteral("giữ lại")));
        QCOMPARE(store.toastText(),
                 OrloI18n::t(QStringLiteral("keyring_locked_send_toast"), QStringLiteral("vi")));
    }
};

QTEST_MAIN(tst_OrloLockedKeyring)
#include "tst_OrloLockedKeyring.moc"
