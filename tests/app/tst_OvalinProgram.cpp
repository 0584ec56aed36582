// The real program, run as the user would: a socket left by a crash does not stop it from starting, and a
// second launch hands its link to the running one and ends.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cctype>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool makeStaleSocketFile(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    if (p.size() >= qsizetype(sizeof(addr.sun_path))) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, p.constData(), p.size());
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// A pairing token, as a mistyped link or a paste would put it on the command line.
constexpr char kToken[] = "Zq7Xf3a9c1b2d4e5f60718293a4b5c6d";

// The output's letters and digits only, lower-cased: a token printed in pieces ("Z, q, 7, ...") or
// lower-cased still shows in it.
QByteArray squeezed(const QByteArray &text) {
    QByteArray out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// Whether any eight characters in a row of the token show in the output.
bool showsToken(const QByteArray &output) {
    const QByteArray token = squeezed(kToken);
    const QByteArray seen = squeezed(output);
    for (qsizetype i = 0; i + 8 <= token.size(); ++i) {
        if (seen.contains(token.mid(i, 8))) {
            return true;
        }
    }
    return false;
}

// A pairing link as the PC writes it.
QString pairingLink() {
    return QStringLiteral("ovalin://pair?v=1&name=Desk&lan=127.0.0.1%3A9&tok=") + QLatin1String(kToken) +
           QStringLiteral("&pc_id=desk");
}

// Without its colon, and without the "app=ovalin" item that would make it a pairing all the same.
QString mistypedPairingLink() {
    return QStringLiteral("ovalin//pair?v=1&name=Desk&lan=127.0.0.1%3A9&tok=") + QLatin1String(kToken) +
           QStringLiteral("&pc_id=desk");
}

} // namespace

class tst_OvalinProgram : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString runtimeDir() const { return m_dir->filePath(QStringLiteral("run")); }
    QString socketPath() const { return runtimeDir() + QStringLiteral("/ovalin-instance.sock"); }

    // A private user: own runtime folder (where the instance socket lives) and home.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir->filePath(QStringLiteral("home/.cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("OVALIN_SCREENSHOT_PATH"));
        return env;
    }
    static QString program() { return QStringLiteral(OVALIN_BINARY_DIR "/ovalin"); }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovp-XXXXXX"));
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(runtimeDir()));
        QVERIFY(QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("home/.config"))));
    }

    void startsOverAStaleSocket() {
        QVERIFY(makeStaleSocketFile(socketPath()));
        QVERIFY(QFile::exists(socketPath()));

        // The screenshot hook makes the program quit by itself once its window has rendered.
        const QString shot = m_dir->filePath(QStringLiteral("shot.png"));
        QProcess app;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("OVALIN_SCREENSHOT_PATH"), shot);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(program(), {});
        QVERIFY(app.waitForStarted(10000));
        QVERIFY2(app.waitForFinished(60000), "the program did not come up");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(QFile::exists(shot));
        // It took the name over (and gave it back on its way out) rather than running beside it.
        QVERIFY(!QFile::exists(socketPath()));
    }

    // Without any display: help still answers, and a start says why it cannot open its window and
    // ends with an error code instead of aborting.
    void withoutADisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QByteArray("Usage:");
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QByteArray("[link...]");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QByteArray("Ovalin");
        QTest::newRow("start") << QStringList{} << 1 << QByteArray("no usable display");
        QTest::newRow("start with a link")
            << QStringList{QStringLiteral("ovalin://wake")} << 1 << QByteArray("no usable display");
    }
    void withoutADisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, says);
        QProcess app;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        app.setProcessEnvironment(env);
        app.start(program(), arguments);
        QVERIFY(app.waitForStarted(10000));
        QVERIFY(app.waitForFinished(30000));
        const QByteArray output = app.readAllStandardOutput() + app.readAllStandardError();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), exitCode);
        QVERIFY2(output.contains(says), output.constData());
    }

    void secondLaunchHandsItsLinkOver() {
        QProcess first;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ovalin.app.links.debug=true"));
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(program(), {});
        QVERIFY(first.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 30000);

        QProcess second;
        second.setProcessEnvironment(environment());
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(program(), {QStringLiteral("ovalin://handed-over")});
        QVERIFY(second.waitForStarted(10000));
        QVERIFY2(second.waitForFinished(20000), "the second launch did not end");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The first one got the link and is still running.
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += first.readAll()).contains("handed-over"), 10000);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        if (!first.waitForFinished(10000)) {
            first.kill();
            first.waitForFinished(5000);
        }
    }

    void pairingLinkNeverOnTheWindowsCommandLine_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("through ovalin") << QStringLiteral("ovalin");
        QTest::newRow("ovalin-window started with it") << QStringLiteral("ovalin-window");
    }

    void pairingLinkNeverOnTheWindowsCommandLine() {
        // The link carries the PC's token and key; every account can read a process's arguments. The
        // window gets the link (and offers the pairing) while its command line never shows them.
        QFETCH(QString, program);
        const QString token = QStringLiteral("tok-SECRET-4711");
        const QByteArray key = QByteArray(32, 'k').toBase64();
        const QString link = QStringLiteral("ovalin://pair?v=1&app=ovalin&name=Desk&lan=127.0.0.1%3A9&tok=") +
                             token + QStringLiteral("&ek=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(key))) +
                             QStringLiteral("&pc_id=desk");
        QProcess window;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ovalin.app.links.debug=true"));
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::MergedChannels);
        window.start(QStringLiteral(OVALIN_BINARY_DIR "/") + program, {link});
        QVERIFY(window.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 30000);

        QByteArray log;
        // Kind 1 is a pairing link: it arrived whole and was offered for confirmation.
        QTRY_VERIFY_WITH_TIMEOUT((log += window.readAll()).contains("link kind 1"), 10000);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(window.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray args = cmdline.readAll();
        QVERIFY2(!args.contains(token.toLatin1()), args.constData());
        QVERIFY(!args.contains(key.left(20)));
        QVERIFY(!args.contains("ovalin://"));
        QVERIFY(args.contains("--ovalin-arguments-fd="));
        QVERIFY(!log.contains(token.toLatin1()));
        QCOMPARE(window.state(), QProcess::Running);

        window.terminate();
        if (!window.waitForFinished(10000)) {
            window.kill();
            window.waitForFinished(5000);
        }
    }

    // Where memory files cannot be made (an old kernel, a seccomp filter), the launcher still starts the
    // window, with its arguments in view, as the window program does itself.
    void startsWithoutMemoryFiles_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("keepsRunning");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << false;
        QTest::newRow("a link") << QStringList{QStringLiteral("ovalin://handed-over")} << true;
    }
    void startsWithoutMemoryFiles() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, keepsRunning);
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OVALIN_MEMFD_FAILURE_PRELOAD));
        // A sanitizer build would refuse a library loaded ahead of its runtime.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ovalin.app.links.debug=true"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(), arguments);
        QVERIFY(p.waitForStarted(10000));
        QByteArray log;
        if (keepsRunning) {
            QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("handed-over"), 30000);
            QCOMPARE(p.state(), QProcess::Running);
            p.terminate();
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        } else {
            QVERIFY(p.waitForFinished(30000));
            log += p.readAll();
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            QVERIFY2(log.contains(OVALIN_VERSION), log.constData());
        }
        QVERIFY2(log.contains("memfd_create refused by the test"), log.constData()); // the failure was met
    }

    // A refused argument is named only up to its first "/", "?", "#", "&" or "=", or not at all: a
    // mistyped pairing link, or a token pasted alone, must not put the PC's token on the terminal or in
    // a log. Every program that can refuse one: the launcher, the window program (with and without a
    // display), ask and wake in the terminal and with --dialog.
    void refusedArgumentNeverShowsItsToken_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform"); // "": no display at all
        QTest::addColumn<QByteArray>("says");
        const QString link = mistypedPairingLink();
        const QString token = QLatin1String(kToken);
        QTest::newRow("link without its colon") << "ovalin" << QStringList{link} << "offscreen"
                                                << QByteArray("unknown action or argument \"ovalin...\"");
        QTest::newRow("link without its colon, no display")
            << "ovalin" << QStringList{link} << "" << QByteArray("unknown action or argument \"ovalin...\"");
        QTest::newRow("link without its scheme")
            << "ovalin" << QStringList{QStringLiteral("pair?v=1&tok=") + token} << "offscreen"
            << QByteArray("unknown action or argument \"pair...\"");
        QTest::newRow("window program")
            << "ovalin-window" << QStringList{link} << "offscreen" << QByteArray("\"ovalin...\"");
        QTest::newRow("after a good link") << "ovalin" << QStringList{QStringLiteral("ovalin://wake"), link}
                                           << "offscreen" << QByteArray("\"ovalin...\"");
        QTest::newRow("open-voice") << "ovalin" << QStringList{QStringLiteral("open-voice"), link}
                                    << "offscreen" << QByteArray("\"ovalin...\"");
        QTest::newRow("token alone") << "ovalin" << QStringList{token} << "offscreen"
                                     << QByteArray("unknown action or argument (not shown");
        QTest::newRow("token as a scheme") << "ovalin" << QStringList{token + QStringLiteral(":x")}
                                           << "offscreen" << QByteArray("cannot open this link");
        QTest::newRow("token as an option") << "ovalin" << QStringList{QStringLiteral("--") + token}
                                            << "offscreen" << QByteArray("unknown option (not shown");
        QTest::newRow("token as short options")
            << "ovalin" << QStringList{QStringLiteral("-") + token} << "offscreen"
            << QByteArray("unknown option \"Z\" and 31 more");
        QTest::newRow("ask, token as short options")
            << "ovalin" << QStringList{QStringLiteral("ask"), QStringLiteral("-") + token} << ""
            << QByteArray("unknown option");
        QTest::newRow("ask, token as an option with a value")
            << "ovalin"
            << QStringList{QStringLiteral("ask"), QStringLiteral("--") + token + QStringLiteral("=1")} << ""
            << QByteArray("unknown option (not shown");
        QTest::newRow("ask --dialog, token as short options")
            << "ovalin"
            << QStringList{QStringLiteral("ask"), QStringLiteral("--dialog"), QStringLiteral("-") + token}
            << "offscreen" << QByteArray("unknown option");
        QTest::newRow("wake --dialog, the link")
            << "ovalin" << QStringList{QStringLiteral("wake"), QStringLiteral("--dialog"), link}
            << "offscreen" << QByteArray("takes no arguments");
        // Two pairing links in one argument are not one link: refused whole, whichever way they are
        // joined, and neither is shown.
        const QString pairing = pairingLink();
        const QByteArray joined("line break or another control character (not shown");
        QTest::newRow("two pairing links on two lines")
            << "ovalin" << QStringList{pairing + QStringLiteral("\n") + pairing} << "offscreen" << joined;
        QTest::newRow("two pairing links on two lines, no display")
            << "ovalin" << QStringList{pairing + QStringLiteral("\n") + pairing} << "" << joined;
        QTest::newRow("two pairing links on two lines, window program")
            << "ovalin-window" << QStringList{pairing + QStringLiteral("\n") + pairing} << "offscreen"
            << joined;
        QTest::newRow("two pairing links, carriage return")
            << "ovalin" << QStringList{pairing + QStringLiteral("\r") + pairing} << "offscreen" << joined;
        QTest::newRow("two pairing links, line separator")
            << "ovalin" << QStringList{pairing + QChar(0x2028) + pairing} << "offscreen" << joined;
        QTest::newRow("a pairing link and a tab")
            << "ovalin" << QStringList{pairing + QStringLiteral("\tx")} << "offscreen" << joined;
        QTest::newRow("a pairing link and an escape sequence")
            << "ovalin" << QStringList{pairing + QStringLiteral("\x1b]0;x\x07")} << "offscreen" << joined;
        QTest::newRow("after a good link, two lines")
            << "ovalin"
            << QStringList{QStringLiteral("ovalin://wake"), pairing + QStringLiteral("\n") + pairing}
            << "offscreen" << joined;
        QTest::newRow("open-voice, two lines")
            << "ovalin" << QStringList{QStringLiteral("open-voice"), pairing + QStringLiteral("\n") + pairing}
            << "offscreen" << joined;
    }
    void refusedArgumentNeverShowsItsToken() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(QByteArray, says);
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ovalin.*.debug=true"));
        if (platform.isEmpty()) {
            for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
                env.remove(QString::fromLatin1(name));
            }
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(OVALIN_BINARY_DIR "/") + program, arguments);
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(p.waitForFinished(30000));
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 2, err.constData());
        QVERIFY2(err.contains(says), err.constData());
        QVERIFY2(!showsToken(out + err), (out + err).constData());
        QVERIFY(!QFile::exists(socketPath())); // refused before any window started
    }

    // Handed to a running window, a mistyped link is refused by the launch that was given it, and the
    // window logs an "ovalin:" link's action no further than a refused argument is shown.
    void handOverNeverShowsAToken() {
        QProcess first;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ovalin.*.debug=true"));
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(program(), {});
        QVERIFY(first.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 30000);

        const auto launch = [&](const QString &link, int exitCode) {
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(program(), {link});
            if (!second.waitForStarted(10000) || !second.waitForFinished(20000)) {
                return false;
            }
            const QByteArray output = second.readAllStandardOutput() + second.readAllStandardError();
            if (second.exitCode() != exitCode || showsToken(output)) {
                qWarning("%s", output.constData());
                return false;
            }
            return true;
        };
        QVERIFY(launch(mistypedPairingLink(), 2));
        QVERIFY(launch(pairingLink() + QStringLiteral("\n") + pairingLink(), 2));
        QVERIFY(launch(QStringLiteral("ovalin:tok=") + QLatin1String(kToken), 0));
        QVERIFY(launch(QStringLiteral("ovalin:") + QLatin1String(kToken), 0));

        // Both "ovalin:" links arrived (kind 6: an unknown action, which only starts the link).
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += first.readAll()).count("link kind 6") == 2, 10000);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        if (!first.waitForFinished(10000)) {
            first.kill();
            first.waitForFinished(5000);
        }
        log += first.readAll();
        QVERIFY2(!showsToken(log), log.constData());
        QVERIFY2(!log.contains("link kind 1"), log.constData()); // no pairing reached the window
    }

    void argumentsReachTheWindowUnchanged() {
        // Help goes through the same hand-over: what the window prints shows it read its arguments.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(), {QStringLiteral("--version")});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(p.readAll().contains(OVALIN_VERSION), "no version printed");
    }
};

QTEST_GUILESS_MAIN(tst_OvalinProgram)
#include "tst_OvalinProgram.moc"
