// The program as shipped, read and driven over the desktop's accessibility bus the way a screen reader
// does (pyatspi, through tests/support/atspi_tool.py): started as the user starts it, on an X server,
// with assistive technology asked for (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, since no screen reader runs).
// The test runs in a test environment of its own (scripts/test-env.sh): its session bus, accessibility
// bus and keyring are nobody else's.
#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloPrefs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr char kToken[] = "a11y-bus-token-7f3c";
// The last reply of the fake PC's two-message conversation.
constexpr char kLastReply[] = "Sure. The short answer is yes, and the longer one follows below.";

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// One run of the bus tool; `wait` is how long it may look for what it is asked to find.
ToolResult atspi(const QStringList &arguments, int waitSeconds = 0) {
    QStringList args{QStringLiteral(OVALIN_SOURCE_DIR "/tests/support/atspi_tool.py")};
    args += arguments;
    if (waitSeconds > 0) {
        args << QStringLiteral("--wait") << QString::number(waitSeconds);
    }
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    ToolResult r;
    if (!p.waitForStarted(10000) || !p.waitForFinished((waitSeconds + 60) * 1000)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = "atspi_tool.py did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QJsonArray nodesOf(const ToolResult &r) {
    return QJsonDocument::fromJson(r.out).array();
}

void stop(QProcess &p) {
    if (p.state() == QProcess::NotRunning) {
        return;
    }
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

class tst_OvalinAccessibilityBus : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_app;
    QProcess m_pc;
    QByteArray m_pcOutput;

    QString home() const { return m_dir->filePath(QStringLiteral("home")); }
    QString configHome() const { return home() + QStringLiteral("/.config"); }
    QString runtimeDir() const { return m_dir->filePath(QStringLiteral("run")); }
    QString pid() const { return QString::number(m_app.processId()); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        // The X server of this test: the offscreen platform has no accessibility bridge.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.remove(QStringLiteral("OVALIN_SCREENSHOT_PATH"));
        return env;
    }

    void startProgram() {
        m_app.setProcessEnvironment(environment());
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"), {});
        QVERIFY(m_app.waitForStarted(10000));
    }

    // The fake PC with a two-message conversation, and the program paired to it as the pairing screen
    // pairs (settings file and keyring item).
    void pairWithFakePc() {
        connect(&m_pc, &QProcess::readyReadStandardOutput, this,
                [this] { m_pcOutput += m_pc.readAllStandardOutput(); });
        m_pc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_pc.start(QStringLiteral(OVALIN_FAKE_PC_PROGRAM),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--token"),
                    QString::fromLatin1(kToken), QStringLiteral("--no-remote"),
                    QStringLiteral("--reply-delay"), QStringLiteral("0"),
                    QStringLiteral("--long-conversation"), QStringLiteral("2")});
        QVERIFY(m_pc.waitForStarted(10000));
        const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QString base;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(base = listening.match(QString::fromUtf8(m_pcOutput)).captured(1)).isEmpty(), 30000);

        QSettings settings(configHome() + QStringLiteral("/Ovalin/Ovalin.conf"), QSettings::IniFormat);
        OrloKeychainSecureStore keychain;
        OrloPrefs prefs(&settings, &keychain);
        QVERIFY(keychain.waitForIdle(10000));
        prefs.setLangOverride(QStringLiteral("en"));
        prefs.saveManualPairing(QStringLiteral("Bus PC"), base, QString(), QString::fromLatin1(kToken),
                                QString(), QStringLiteral("fake-pc-1"));
        QVERIFY(keychain.waitForIdle(10000));
        settings.sync();
        QCOMPARE(keychain.readBlocking(QLatin1String(OrloPrefs::kAuthToken), 10000).value,
                 QString::fromLatin1(kToken));
    }

    // The nodes of the program's tree that fit every match, waiting up to `seconds` for one.
    QJsonArray find(const QStringList &matches, int seconds = 0) const {
        return nodesOf(atspi(QStringList{QStringLiteral("find"), pid()} + matches, seconds));
    }
    // Performs `action` on the first node that fits (waiting for it); says why when it cannot.
    bool act(const QString &action, const QStringList &matches, int seconds = 30) const {
        const ToolResult r = atspi(QStringList{QStringLiteral("do"), pid(), action} + matches, seconds);
        if (r.exitCode != 0) {
            qWarning("%s", r.err.constData());
            qWarning("%s", atspi({QStringLiteral("tree"), pid()}).out.left(20000).constData());
        }
        return r.exitCode == 0;
    }
    QByteArray tree() const { return atspi({QStringLiteral("tree"), pid()}).out; }

private Q_SLOTS:
    void initTestCase() {
        // The bus this test reads is started by scripts/test-env.sh.
        QProcess bus;
        bus.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                   QStringLiteral("org.a11y.Bus.GetAddress")});
        QVERIFY(bus.waitForFinished(20000));
        QVERIFY2(bus.exitCode() == 0, "no accessibility bus: run the test through scripts/test-env.sh");
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (xvfb-run)");
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ova-XXXXXX"));
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(configHome()));
        QVERIFY(QDir().mkpath(runtimeDir()));
        QVERIFY(QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_pcOutput.clear();
    }
    void cleanup() {
        stop(m_app);
        stop(m_pc);
        disconnect(&m_pc, nullptr, this, nullptr);
    }

    // Started as shipped, the window and what is in it reach the bus: its frame, named by its title, and
    // the header's drawer button, by its label.
    void shippedProgramShowsItsWindow() {
        startProgram();
        const QJsonArray frames = find({QStringLiteral("role=frame"), QStringLiteral("name=Ovalin")}, 60);
        QVERIFY2(frames.size() == 1, tree().constData());
        const QJsonArray buttons =
            find({QStringLiteral("role=push button"), QStringLiteral("name=Session")}, 30);
        QVERIFY2(buttons.size() == 1, tree().constData());
        QVERIFY(buttons.at(0)
                    .toObject()
                    .value(QStringLiteral("states"))
                    .toArray()
                    .contains(QStringLiteral("showing")));
    }

    // Paired with the fake PC, the way a screen reader user goes: the last reply is read (who spoke and
    // what), what is typed into the message field is read back, and the drawer and then Settings open
    // by the bus's Press action. What the drawer covers is not offered meanwhile.
    void pairedConversationOverTheBus() {
        pairWithFakePc();
        startProgram();
        const QString reply = QString::fromLatin1(kLastReply);
        const QJsonArray replies =
            find({QStringLiteral("role=list item"), QStringLiteral("name~=") + reply}, 60);
        QVERIFY2(replies.size() == 1, tree().constData());
        QCOMPARE(replies.at(0).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Orlo: ") + reply);

        // The message field: focused by the bus, typed into on the X server, read back by the bus.
        const QStringList field{QStringLiteral("role=text"), QStringLiteral("name=Message")};
        QVERIFY(act(QStringLiteral("SetFocus"), field));
        QVERIFY(!find(field + QStringList{QStringLiteral("state=focused")}, 30).isEmpty());
        QProcess typing;
        // The keys go to the window that has the X server's input focus (no window manager gives it); the
        // X server is this test's own, so the program's is the only window of that name.
        typing.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("^Ovalin$"), QStringLiteral("windowfocus"),
                      QStringLiteral("--sync"), QStringLiteral("type"), QStringLiteral("--delay"),
                      QStringLiteral("20"), QStringLiteral("hello from the keyboard")});
        QVERIFY(typing.waitForFinished(30000));
        QCOMPARE(typing.exitCode(), 0);
        const QJsonArray typed =
            find(field + QStringList{QStringLiteral("text~=hello from the keyboard")}, 30);
        QVERIFY2(typed.size() == 1, QJsonDocument(find(field)).toJson().constData());

        // The drawer, by Press on the header's button; the header under it is then not offered.
        QVERIFY(act(QStringLiteral("Press"),
                    {QStringLiteral("role=push button"), QStringLiteral("name=Session")}));
        const QStringList settings{QStringLiteral("role=push button"), QStringLiteral("name=Settings"),
                                   QStringLiteral("state=showing")};
        QVERIFY2(!find(settings, 30).isEmpty(), tree().constData());
        QVERIFY2(find({QStringLiteral("role=push button"), QStringLiteral("name=Session")}).isEmpty(),
                 tree().constData());
        QVERIFY2(find({QStringLiteral("name~=") + reply}).isEmpty(), tree().constData());

        // Settings, by Press on the drawer's row: the sheet comes (with its key field, which only it has)
        // over the drawer and the chat, neither of which is offered then.
        QVERIFY(act(QStringLiteral("Press"), settings));
        QVERIFY2(!find({QStringLiteral("role=password text")}, 30).isEmpty(), tree().constData());
        QTRY_VERIFY_WITH_TIMEOUT(find(settings).isEmpty(), 30000);
        QVERIFY2(find({QStringLiteral("name~=") + reply}).isEmpty(), tree().constData());
        QVERIFY2(find({QStringLiteral("role=push button"), QStringLiteral("name=Session")}).isEmpty(),
                 tree().constData());
    }
};

QTEST_GUILESS_MAIN(tst_OvalinAccessibilityBus)
#include "tst_OvalinAccessibilityBus.moc"
