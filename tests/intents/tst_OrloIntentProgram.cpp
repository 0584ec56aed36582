// The real program's actions, run as a user would from a terminal or the desktop entry: what `ovalin ask`
// and `ovalin wake` print and exit with (without a display, beside a running window), and how
// `ovalin open-voice` reaches the window. The pairing secrets live in the test session's keyring, under
// the program's own keychain service, as the settings store writes them.
#include "FakePc.h"
#include "FakePcConversation.h"
#include "intents/AskOvalinIntent.h"
#include "intents/WakePcSiriIntent.h"
#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "SanitizerBuild.h"
#include "store/OrloDownloadLimits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Result of one program run. The defaults stand for a run that did not start, so a check for exit
// code 0, 1 or 2 fails on it. A run that was killed for taking too long or that crashed also
// reports -1.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 tookMs = 0;
    qint64 peakKb = 0; // the most resident memory seen while it ran (VmHWM, sampled)
};

// The peak resident memory of a running process, from /proc; 0 when it cannot be read.
qint64 peakResidentKb(qint64 pid) {
    // A process that has already gone has no status file, or one without a VmHWM line. Both give
    // 0, which leaves the maximum kept by run() unchanged.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // Files under /proc report a size of 0, so the text is read in one go and then split, not read
    // until a reported end.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // For a line like "VmHWM:    51234 kB", mid(6) drops the name with its colon,
            // trimmed() drops the padding, and the part before the next space gives 51234.
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
    }
    return 0;
}

// Looks up the English text for a translation key, so that the tests compare with the table the
// program's sources provide and not with copied wording. Some keys read like sentences, others are
// symbolic, such as intent_keychain_unreadable.
QString en(const char *key) {
    return OrloI18n::t(QString::fromLatin1(key), QStringLiteral("en"));
}

} // namespace

// Runs the built program as a child process against a fake PC living in this process. Settings,
// data and runtime directories are new for each test, but the keyring belongs to the whole
// session, so secrets written by one test have to be removed in cleanup(). Tests that need stored
// secrets skip themselves without a keyring; the others run anywhere.
class tst_OrloIntentProgram : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePc> m_pc;
    // Built on a raw pointer to m_pc, so it is declared after it and must be destroyed before it.
    std::unique_ptr<FakePcConversation> m_conversation;

    static QString program() { return QStringLiteral(OVALIN_BINARY_DIR "/ovalin"); }
    QString home() const { return m_dir->filePath(QStringLiteral("home")); }
    QString runtimeDir() const { return m_dir->filePath(QStringLiteral("run")); }
    // Its existence is the sign that a window instance is up: startWindow() waits for it, and the
    // usage and dialog tests require that it is absent.
    QString socketPath() const { return runtimeDir() + QStringLiteral("/ovalin-instance.sock"); }
    // Lies below the XDG_CONFIG_HOME that environment() sets, so the test and the child process
    // work on the same file.
    QString settingsPath() const { return home() + QStringLiteral("/.config/Ovalin/Ovalin.conf"); }
    static bool haveKeyring() { return qEnvironmentVariable("OVALIN_TEST_KEYRING") == QLatin1String("1"); }

    // A private user with no display at all: the actions must not need one.
    QProcessEnvironment environment() const {
        // Starting from the inherited environment keeps the session bus address, through which the
        // child reaches the same keyring that keychain() writes to. The directories are then
        // redirected, so the user's own settings stay untouched.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        // The screenshot path is removed as well: inherited from outside, it would make a window
        // program end by itself after rendering.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "OVALIN_SCREENSHOT_PATH"}) {
            env.remove(QString::fromLatin1(name));
        }
        return env;
    }
    // The same private user, but with a platform that needs no display server. The logging rule
    // enables the debug lines in which the open-voice tests look for "open voice requested".
    QProcessEnvironment windowEnvironment() const {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ovalin.app.debug=true"));
        return env;
    }

    // Waits with the event loop running: the fake PC answers from this same thread.
    Run run(const QStringList &args, const QByteArray &input = {},
            const QProcessEnvironment &env = QProcessEnvironment()) const {
        QProcess p;
        // An empty environment means the caller passed none, so the one without a display is used.
        // Callers with special needs extend environment() or windowEnvironment() and do not start
        // from an empty one.
        p.setProcessEnvironment(env.isEmpty() ? environment() : env);
        p.start(program(), args);
        Run r;
        if (!p.waitForStarted(10000)) {
            return r;
        }
        QElapsedTimer clock;
        clock.start();
        // Kept now, because processId() returns 0 once the process has ended.
        const qint64 pid = p.processId();
        p.write(input);
        // Closing the channel gives the child end of file after the input. Without it, an `ask`
        // that reads its question from standard input would wait until the time-out.
        p.closeWriteChannel();
        const bool ended = QTest::qWaitFor(
            [&] {
                // Sampled at each poll. VmHWM is itself a high-water mark, so a short peak between
                // two polls is still seen; just growth after the last sample is missed.
                r.peakKb = std::max(r.peakKb, peakResidentKb(pid));
                return p.state() == QProcess::NotRunning;
            },
            60000);
        r.tookMs = clock.elapsed();
        // After 60 s the child is killed and its output dropped. The caller gets exit code -1
        // together with the time spent.
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // A crashed process has no meaningful exit code, so it is mapped to -1 and cannot pass for
        // an ordinary failure with 1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Adds or replaces the given keys and leaves others in the file alone, so a test can call it
    // after pair() to change a single value. A failing check returns from this helper alone: the
    // test is marked as failed, but its body goes on.
    void writeSettings(const QList<QPair<const char *, QString>> &values) const {
        QSettings s(settingsPath(), QSettings::IniFormat);
        for (const auto &[key, value] : values) {
            s.setValue(QLatin1String(key), value);
        }
        // Forces the values onto disk before a child process reads the file; the status is
        // meaningful only after that.
        s.sync();
        QCOMPARE(s.status(), QSettings::NoError);
    }
    // Writes a secret, or removes it when the value is nullopt, and makes the store's callback
    // look synchronous. The store and both flags are locals used by the callback, so they have to
    // live until the wait is over. Returns false both when the store reports failure and when no
    // answer comes within 10 s.
    static bool keychain(const char *key, const std::optional<QString> &value) {
        OrloKeychainSecureStore store;
        bool finished = false;
        bool ok = false;
        // Completion and success are separate flags, so a reported failure ends the wait at once
        // instead of using up the 10 s.
        auto done = [&](bool result) {
            finished = true;
            ok = result;
        };
        if (value) {
            store.write(QLatin1String(key), *value, done);
        } else {
            store.remove(QLatin1String(key), done);
        }
        return QTest::qWaitFor([&] { return finished; }, 10000) && ok;
    }
    // Makes the private user a paired one: address and language go to the settings file, the token
    // to the keyring. English is fixed so that comparisons with en() hold under any system locale.
    // The default token is the one init() gives to the fake PC; another value plays a wrong token.
    void pair(const QString &token = QStringLiteral("tok-p")) const {
        writeSettings(
            {{OrloPrefs::kLanUrl, m_pc->baseUrl()}, {OrloPrefs::kLangOverride, QStringLiteral("en")}});
        QVERIFY(keychain(OrloPrefs::kAuthToken, token));
    }

    // Starts the window program and waits until it owns the instance socket.
    void startWindow(QProcess &window) const {
        window.setProcessEnvironment(windowEnvironment());
        // With the channels merged, readAll() on the window also returns its log lines from
        // standard error.
        window.setProcessChannelMode(QProcess::MergedChannels);
        window.start(program(), {});
        QVERIFY(window.waitForStarted(10000));
        // Without this wait, an `open-voice` started next could find no instance and become the
        // window itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), 30000);
    }
    // Asks for a normal end first and kills the process if it has not ended after 10 s, so no
    // window outlives its test.
    static void stop(QProcess &p) {
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private Q_SLOTS:
    // Runs before each test function and again before each data row, so no row sees the files or
    // recorded requests of another.
    void init() {
        // The instance socket lies below this directory, and a Unix socket path on Linux is
        // limited to about 108 bytes. A longer template would use up part of that room.
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovi-XXXXXX"));
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/.config")));
        QVERIFY(QDir().mkpath(runtimeDir()));
        // The XDG rules require a runtime directory that its owner alone can access.
        QVERIFY(QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_pc = std::make_unique<FakePc>();
        QVERIFY(m_pc->start());
        FakePcConversation::Options options;
        // Has to match the default token of pair(), or paired tests would be refused.
        options.token = QStringLiteral("tok-p");
        options.replyDelayMs = 10;
        m_conversation = std::make_unique<FakePcConversation>(m_pc.get(), options);
    }
    // Runs after each test, also after a failed one. Deleting the directory does not touch the
    // keyring, so the secrets are removed by name; otherwise a later test would find itself
    // already paired. The results are ignored because a test may have stored just some of them, or
    // none.
    void cleanup() {
        if (haveKeyring()) {
            for (const char *key : {OrloPrefs::kAuthToken, OrloPrefs::kE2eeKeyB64, OrloPrefs::kSavedPcsJson,
                                    OrloPrefs::kAccountSessionToken}) {
                keychain(key, std::nullopt);
            }
        }
        // The conversation goes first, since it was built on the fake PC.
        m_conversation.reset();
        m_pc.reset();
        m_dir.reset();
    }

    void notPairedWithoutDisplayOrKeyring() {
        // No address stored: the keychain is not even asked, so this holds on any machine.
        const Run r = run({QStringLiteral("wake")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(r.out), en("Not paired to a computer yet") + QLatin1Char('\n'));
        QCOMPARE(m_pc->requests().size(), 0);
    }

    // Bad usage ends with 2, as the help says, with one line saying what is wrong; an argument that is
    // neither an action, an option nor a link the program opens is refused, never dropped with exit 0.
    // "offscreen" gives the window program a platform; "" runs without any display.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QByteArray>("message");
        // True where the error must come with the usage text, as for unknown words and options.
        // The rows with false name a known action that cannot be carried out as called, and get
        // the message without the usage text.
        QTest::addColumn<bool>("showsUsage");
        QTest::newRow("wake takes no words") << QStringList{"wake", "now"} << ""
                                             << "" << QByteArray("takes no arguments") << true;
        QTest::newRow("unknown option of ask") << QStringList{"ask", "--loud", "hi"} << ""
                                               << "" << QByteArray("loud") << true;
        QTest::newRow("unknown option of ask alone") << QStringList{"ask", "--frob"} << ""
                                                     << "" << QByteArray("frob") << true;
        QTest::newRow("unknown option of wake") << QStringList{"wake", "--frob"} << ""
                                                << "" << QByteArray("frob") << true;
        QTest::newRow("dialog without a display") << QStringList{"ask", "--dialog"} << ""
                                                  << "" << QByteArray("needs a display") << false;
        // A display is named, so this is not the "needs a display" case of the row above: no
        // server is expected at that number, and the message must say so.
        QTest::newRow("dialog with a display that is not there")
            << QStringList{"wake", "--dialog"} << ":4711"
            << "" << QByteArray("cannot be reached") << false;
        QTest::newRow("open-voice takes no links") << QStringList{"open-voice", "ovalin://wake"} << ""
                                                   << "offscreen" << QByteArray("takes no links") << false;
        QTest::newRow("unknown option of the window") << QStringList{"--frob"} << ""
                                                      << "offscreen" << QByteArray("frob") << true;
        QTest::newRow("mistyped action")
            << QStringList{"ak", "hello"} << ""
            << "offscreen" << QByteArray("unknown action or argument \"ak\"") << true;
        // The same mistake as in the row above but with no platform at all: the argument must be
        // reported, not the lack of a display.
        QTest::newRow("mistyped action without a display") << QStringList{"ak", "hello"} << ""
                                                           << "" << QByteArray("\"ak\"") << true;
        QTest::newRow("a word") << QStringList{"frobnicate"} << ""
                                << "offscreen" << QByteArray("unknown action or argument \"frobnicate\"")
                                << true;
        // A valid first argument must not let a wrong second one through.
        QTest::newRow("a word after a link") << QStringList{"ovalin://wake", "frobnicate"} << ""
                                             << "offscreen" << QByteArray("frobnicate") << true;
        QTest::newRow("another program's link")
            << QStringList{"mailto:someone@localhost"} << ""
            << "offscreen" << QByteArray("cannot open a \"mailto:\" link") << true;
        QTest::newRow("a file") << QStringList{"file:///tmp/notes.txt"} << ""
                                << "offscreen" << QByteArray("\"file:\"") << true;
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(QByteArray, message);
        QFETCH(bool, showsUsage);
        QProcessEnvironment env = environment();
        if (!display.isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        if (!platform.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        const Run r = run(args, {}, env);
        QVERIFY2(r.exitCode == 2, r.err.constData());
        QVERIFY2(r.err.contains(message), r.err.constData());
        QCOMPARE(r.err.contains("Usage: "), showsUsage);
        // Usage errors go to standard error alone. Failures of an action, in contrast, exit with 1
        // and print their text on standard output.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(m_pc->requests().size(), 0);
        // Nothing started: no window took the instance's socket.
        QVERIFY(!QFile::exists(socketPath()));
    }

    void askPrintsTheAnswerAndRemembersTheAddress() {
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        pair();
        // The words arrive as separate arguments and must be joined with one space: the PC
        // receives "hello there" and counts 2 words.
        const Run r = run({QStringLiteral("ask"), QStringLiteral("hello"), QStringLiteral("there")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("This is the fake PC answering. Your message had 2 words"),
                 r.out.constData());
        QVERIFY(r.out.endsWith("\n"));
        const auto reqs = m_pc->requestsTo(QStringLiteral("/api/orlo/text"));
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs.first().json().value(QStringLiteral("text")).toString(), QStringLiteral("hello there"));
        QCOMPARE(reqs.first().json().value(QStringLiteral("cid")).toString(), QStringLiteral("default"));
        QCOMPARE(reqs.first().header("x-orlo-token"), QByteArray("tok-p"));
        QSettings s(settingsPath(), QSettings::IniFormat);
        // The child stored this address itself after the PC answered; pair() wrote only kLanUrl.
        QCOMPARE(s.value(QLatin1String(OrloPrefs::kLastWorkingUrl)).toString(), m_pc->baseUrl());
        // The token never went into the plain settings.
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("tok-p"));
    }

    // An answer that never ends, or claims 100 GB, is cut at the answer limit or refused on its head:
    // the attempt fails as an unreachable PC would, long before its time-out, with little read.
    void askAgainstAnAnswerBeyondTheLimit_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("declaredLength"); // -1: none, the answer runs to the close
        const qint64 cap = OrloDownloadLimits::kJsonAnswerBytes;
        QTest::newRow("four times the limit, to the close") << 4 * cap << qint64(-1);
        // Here the head alone announces too much. The body stops after twice the limit without
        // closing, so a program that waited for the promised length would hang until its time-out.
        QTest::newRow("a length of 100 GB, then silence") << 2 * cap << qint64(100'000'000'000LL);
    }
    void askAgainstAnAnswerBeyondTheLimit() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, declaredLength);
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        pair();
        FakePc::Reply endless;
        endless.stream = FakePc::Reply::Stream{bytes, declaredLength};
        m_pc->setReply("POST", "/api/orlo/text", endless);
        const Run r = run({QStringLiteral("ask"), QStringLiteral("hello")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(r.out), en("Could not reach paired computer") + QLatin1Char('\n'));
        const qint64 cap = OrloDownloadLimits::kJsonAnswerBytes;
        // Loose bounds: the attempt's limit is 45 s; the system's socket buffers hold a few MB more.
        QVERIFY2(r.tookMs < 20000, qPrintable(QString::number(r.tookMs)));
        // Counts what the fake PC managed to send, not what the program kept, hence the extra 16
        // MB for data sitting in socket buffers.
        QVERIFY2(m_pc->streamedBytes() <= cap + 16LL * 1024 * 1024,
                 qPrintable(QString::number(m_pc->streamedBytes())));
        // peakKb is in units of 1024 bytes, so it is converted before the comparison. The factor
        // allows for the extra memory a sanitizer build takes.
        QVERIFY2(r.peakKb * 1024 < 6 * cap * SanitizerBuild::memoryFactor,
                 qPrintable(QString::number(r.peakKb)));
    }

    // An answer that trickles in a byte at a time for ever never falls silent, so only the limit of the
    // whole attempt ends it (45 s; shortened here through the test knob, which can only shorten it):
    // `ask` and `wake` then say the PC could not be reached.
    void actionsEndAnAnswerThatTricklesForEver_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("ask") << QStringList{QStringLiteral("ask"), QStringLiteral("hello")}
                             << QString::fromLatin1(AskOvalinIntent::kEndpoint);
        QTest::newRow("wake") << QStringList{QStringLiteral("wake")}
                              << QString::fromLatin1(WakePcSiriIntent::kEndpoint);
    }
    void actionsEndAnAnswerThatTricklesForEver() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, endpoint);
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        pair();
        FakePc::Reply trickle;
        trickle.stream = FakePc::Reply::Stream{-1, -1, 1, 150}; // one byte every 150 ms, no end
        m_pc->setReply(QStringLiteral("POST"), endpoint, trickle);
        constexpr int kLimitMs = 2500;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("OVALIN_TEST_ATTEMPT_LIMIT_MS"), QString::number(kLimitMs));
        const Run r = run(arguments, {}, env);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(r.out), en("Could not reach paired computer") + QLatin1Char('\n'));
        // The cut attempt must not be followed by a second one.
        QCOMPARE(m_pc->requests().size(), 1);
        // It trickled all along, and was cut at the limit: not before it, and long before the 45 s.
        QVERIFY2(m_pc->streamedBytes() >= kLimitMs / 150 / 2,
                 qPrintable(QString::number(m_pc->streamedBytes())));
        // The lower bound is 2500 * 95 / 100 = 2375 ms, leaving 5% for timer tolerance. The upper
        // bound stays well below 45 s, so a run that ignored the shortened limit fails.
        QVERIFY2(r.tookMs >= kLimitMs * 95 / 100 && r.tookMs < 20000, qPrintable(QString::number(r.tookMs)));
    }

    void askReadsTheQuestionFromStandardInput() {
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        pair();
        // The surrounding spaces and the newline must be gone from the text that reaches the PC.
        const Run r = run({QStringLiteral("ask")}, "  what is on my calendar?\n");
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.out.isEmpty());
        // Not a terminal: no question is printed, only the answer.
        QVERIFY2(!r.err.contains("What would you like"), r.err.constData());
        const auto reqs = m_pc->requestsTo(QStringLiteral("/api/orlo/text"));
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs.first().json().value(QStringLiteral("text")).toString(),
                 QStringLiteral("what is on my calendar?"));

        // Only white space remains empty after trimming: the program prints the prompt text, exits
        // with 1 and sends nothing. The request count therefore stays at the 1 left by the first
        // run, as the fake PC keeps its record across both.
        const Run blank = run({QStringLiteral("ask")}, " \n\n");
        QCOMPARE(blank.exitCode, 1);
        QCOMPARE(QString::fromUtf8(blank.out), en("Ask Orlo anything...") + QLatin1Char('\n'));
        QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/orlo/text")).size(), 1);
    }

    void wakePrintsItsText() {
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        pair();
        // Overrides the "en" that pair() stored and keeps the address, so the answer must follow
        // the stored language.
        writeSettings({{OrloPrefs::kLangOverride, QStringLiteral("vi")}});
        const Run r = run({QStringLiteral("wake")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out),
                 OrloI18n::t(QStringLiteral("Wake PC Screen"), QStringLiteral("vi")) + QLatin1Char('\n'));
        QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/orlo/wake")).size(), 1);
    }

    void failuresExitNonZero_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PC off") << "off" << en("Could not reach paired computer");
        QTest::newRow("wrong token") << "refused" << en("Could not reach paired computer");
        QTest::newRow("no token") << "unpaired" << en("Not paired to a computer yet");
        QTest::newRow("refusal with a reason") << "reason" << QStringLiteral("Screen is locked");
        // Must differ from the "no token" text: a keychain that cannot be reached does not mean
        // that the user never paired.
        QTest::newRow("keychain unreachable") << "nobus" << en("intent_keychain_unreadable");
    }
    void failuresExitNonZero() {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        // The "refused" situation needs no branch below, because the wrong token stored here is
        // all it consists of.
        pair(situation == QLatin1String("refused") ? QStringLiteral("wrong") : QStringLiteral("tok-p"));
        QProcessEnvironment env = environment();
        if (situation == QLatin1String("off")) {
            // Stopped after pair() has stored the address, so the program has somewhere to connect
            // to but nobody answers.
            m_pc->stop();
        } else if (situation == QLatin1String("unpaired")) {
            // The address stays in the settings, so here the missing token alone leads to "not
            // paired". In notPairedWithoutDisplayOrKeyring() it is the address that is missing.
            QVERIFY(keychain(OrloPrefs::kAuthToken, std::nullopt));
        } else if (situation == QLatin1String("reason")) {
            m_pc->setReply("POST", "/api/orlo/wake",
                           FakePc::Reply::json({{"ok", false}, {"error", "Screen is locked"}}));
        } else if (situation == QLatin1String("nobus")) {
            // Changed for the child only. This process keeps its own bus, so cleanup() can still
            // remove the token.
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/ovalin"));
        }
        const Run r = run({QStringLiteral("wake")}, {}, env);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QString::fromUtf8(r.out), expected + QLatin1Char('\n'));
        // Without a readable token the program must give up before it contacts the PC.
        if (situation == QLatin1String("nobus") || situation == QLatin1String("unpaired")) {
            QCOMPARE(m_pc->requests().size(), 0);
        }
    }

    void sealedWithTheStoredKey() {
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        // 32 key bytes become 44 base64 characters. The same text is given to the fake PC and to
        // the keyring, so both sides hold one key.
        const QString key = QString::fromLatin1(QByteArray(32, 'z').toBase64());
        m_pc->setE2eeKey(key.toLatin1());
        pair();
        QVERIFY(keychain(OrloPrefs::kE2eeKeyB64, key));
        const Run r = run({QStringLiteral("ask"), QStringLiteral("sealed question")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("This is the fake PC answering"));
        // The checks above come first: the fake PC's answer shows that a request arrived, so the
        // list is not empty here.
        const FakePc::Request req = m_pc->requestsTo(QStringLiteral("/api/orlo/text")).first();
        QVERIFY(req.wasSealed);
        // Looks at the body as it was sent, where the question must not be readable.
        QVERIFY(!req.body.contains("sealed question"));
    }

    void actionsBesideARunningWindowAndOpenVoiceHandOver() {
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        pair();
        QProcess window;
        startWindow(window);

        // Ask and wake do not touch the running window: they answer on their own.
        const Run woken = run({QStringLiteral("wake")});
        QCOMPARE(woken.exitCode, 0);
        QCOMPARE(QString::fromUtf8(woken.out), en("Wake PC Screen") + QLatin1Char('\n'));
        QCOMPARE(window.state(), QProcess::Running);

        // Open-voice hands over to it: it comes forward and announces the request once.
        const Run opened = run({QStringLiteral("open-voice")}, {}, windowEnvironment());
        QCOMPARE(opened.exitCode, 0);
        QByteArray log;
        // The macro evaluates its expression repeatedly, and each time appends the new output.
        // Collecting it also finds a message that was split between two reads.
        QTRY_VERIFY_WITH_TIMEOUT((log += window.readAll()).contains("open voice requested"), 10000);
        // Gives a second announcement time to show up, so that the count below really tests for
        // exactly one.
        QTest::qWait(300);
        log += window.readAll();
        QCOMPARE(log.count("open voice requested"), 1);
        QCOMPARE(window.state(), QProcess::Running);
        stop(window);
    }

    void openVoiceStartsTheProgramWhenNoneRuns() {
        // The screenshot hook ends the program once its window has rendered.
        QProcessEnvironment env = windowEnvironment();
        // Without the hook the window would stay open, and run() would kill it after 60 s and
        // report -1.
        env.insert(QStringLiteral("OVALIN_SCREENSHOT_PATH"), m_dir->filePath(QStringLiteral("voice.png")));
        const Run r = run({QStringLiteral("open-voice")}, {}, env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err.count("open voice requested"), 1);
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("voice.png"))));
    }

    void terminalActionsLoadNoWindowLibraries() {
        if (!haveKeyring()) {
            QSKIP("no keyring session (run through scripts/test-env.sh)");
        }
        pair();
        FakePc::Reply held = FakePc::Reply::json({{"ok", true}});
        // Holding the answer keeps the program alive in the middle of its request, so its mappings
        // can be read after the network code has been in use.
        held.hold = true;
        m_pc->setReply("POST", "/api/orlo/wake", held);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program(), {QStringLiteral("wake")});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(m_pc->waitForRequest(QStringLiteral("/api/orlo/wake"), 30000));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // Shows that the mappings really are those of the Qt program. With an empty or wrong file
        // the checks for absent libraries would pass without proving anything.
        QVERIFY(mapped.contains("libQt6Core"));
        for (const char *lib :
             {"libQt6Gui", "libQt6Quick", "libQt6Multimedia", "libavcodec", "libpocketsphinx"}) {
            QVERIFY2(!mapped.contains(lib), lib);
        }
        // Released only after the mappings were read, as the program ends soon after it has its
        // answer.
        m_pc->releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(p.exitCode(), 0);
    }

    void windowStartUpdatesTheInstalledEntry() {
        // An entry installed by an older version, pointing elsewhere and without the actions.
        const QString apps = home() + QStringLiteral("/.local/share/applications");
        QVERIFY(QDir().mkpath(apps));
        QFile entry(apps + QStringLiteral("/ovalin.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Ovalin\nExec=/old/ovalin %u\n");
        // Closing flushes the old entry to disk before the program runs. The file is opened again
        // afterwards, by name, to see what the program left there.
        entry.close();
        QProcessEnvironment env = windowEnvironment();
        env.insert(QStringLiteral("OVALIN_SCREENSHOT_PATH"), m_dir->filePath(QStringLiteral("window.png")));
        QCOMPARE(run({}, {}, env).exitCode, 0);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray updated = entry.readAll();
        // The entry runs the program users start, not the window program behind it.
        const QByteArray quoted = "\"" + QFile::encodeName(program()) + "\"";
        // The leading newline ties the match to the start of a line, so a key that merely ends in
        // "Exec" does not count.
        QVERIFY2(updated.contains("\nExec=" + quoted + " %u\n"), updated.constData());
        QVERIFY(updated.contains("\nExec=" + quoted + " ask --dialog\n"));
        QVERIFY(updated.contains("\nActions=Ask;Wake;OpenVoice;\n"));
    }

    void dialogWindowRenders() {
        // Unpaired, wake's window answers at once; the hook grabs it and ends the program.
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString shot = m_dir->filePath(QStringLiteral("dialog.png"));
        env.insert(QStringLiteral("OVALIN_SCREENSHOT_PATH"), shot);
        const Run r = run({QStringLiteral("wake"), QStringLiteral("--dialog")}, {}, env);
        // With a dialog the exit code is 0, although `wake` in a terminal exits with 1 for the
        // same text, which is still printed here too.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), en("Not paired to a computer yet") + QLatin1Char('\n'));
        const QImage image(shot);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 320);
        // Nothing was claimed: no instance socket was made.
        QVERIFY(!QFile::exists(socketPath()));
    }
};

// A guiless main suffices: the test needs an event loop for the fake PC and the keychain but no
// display, and QImage can read a picture without a GUI application.
QTEST_GUILESS_MAIN(tst_OrloIntentProgram)
#include "tst_OrloIntentProgram.moc"
