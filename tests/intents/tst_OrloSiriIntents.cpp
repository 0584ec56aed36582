// The ask and wake actions over the bridge, against the fake PC's conversation; the state of their small
// window; the terminal helpers of the command; the open-voice hand-over of the single instance.
#include "intents/AskOvalinIntent.h"
#include "intents/OrloIntentCommand.h"
#include "intents/OrloIntentWindow.h"
#include "intents/OrloSiriBridge.h"
#include "intents/WakePcSiriIntent.h"

#include "../store/OrloStoreTestEnv.h"
#include "app/OrloSingleInstance.h"
#include "FakePc.h"
#include "FakePcConversation.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

// Runs the ask and wake intents, the window's state and the command helpers in one process with a
// fake PC, and compares the texts, phases and exit codes that come out. A test that needs the fake
// PC calls pair() first, may then change a setting or replace one reply, and runs an intent
// through ask() or wake() or drives an OrloIntentWindow. It checks the result and also the
// requests the fake PC recorded, so a right text with a wrong or extra request still fails.
// Settings, secret store, server and bridge are made anew for each test and data row, so no state
// carries over.
class tst_OrloSiriIntents : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // The bridge is given raw pointers to this object and to m_secure. Both are declared before
    // it, so even plain member destruction, which runs in reverse order, ends the bridge first.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<OrloMemorySecureStore> m_secure;
    std::unique_ptr<FakePc> m_pc;
    std::unique_ptr<FakePcConversation> m_conversation;
    std::unique_ptr<OrloSiriBridge> m_bridge;

    // The sync() puts the value in prefs.ini at once instead of at some later turn of the event
    // loop.
    void set(const char *key, const QVariant &value) {
        m_settings->setValue(QLatin1String(key), value);
        m_settings->sync();
    }
    // Pairing is two values in two stores: the address in the settings and the token in the secret
    // store. The token has to equal options.token in init(), and the server has to be running
    // already because its base URL is what gets stored.
    void pair() {
        set(OrloPrefs::kLanUrl, m_pc->baseUrl());
        m_secure->setItem(QLatin1String(OrloPrefs::kAuthToken), QStringLiteral("tok-c"));
    }
    // The intent is a named local so that it outlives the task being awaited. If no result comes
    // in time, the "<unfinished>" marker matches no expected dialog, so a hang shows up as a
    // failed comparison.
    OrloIntentResult ask(const QString &prompt) {
        const AskOvalinIntent intent{prompt};
        return awaitTask(intent.perform(*m_bridge), 20000).value_or(OrloIntentResult{false, "<unfinished>"});
    }
    // Works like ask() with the same time limit and marker, but there is no input to pass.
    OrloIntentResult wake() {
        const WakePcSiriIntent intent;
        return awaitTask(intent.perform(*m_bridge), 20000).value_or(OrloIntentResult{false, "<unfinished>"});
    }
    // Expected texts come from the translation table and not from literals, so the tests check
    // which key and language were chosen and survive a rewording.
    static QString t(const char *key, const char *lang = "en") {
        return OrloI18n::t(QString::fromUtf8(key), QString::fromLatin1(lang));
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_settings =
            std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        m_secure = std::make_unique<OrloMemorySecureStore>();
        m_pc = std::make_unique<FakePc>();
        QVERIFY(m_pc->start());
        FakePcConversation::Options options;
        // Same token as pair() stores; change both together.
        options.token = QStringLiteral("tok-c");
        options.replyDelayMs = 10;
        m_conversation = std::make_unique<FakePcConversation>(m_pc.get(), options);
        m_bridge = std::make_unique<OrloSiriBridge>(m_settings.get(), m_secure.get());
        // Kept well below the 20000 ms that ask() and wake() wait, so an attempt that times out
        // can still deliver its own failure text before the helper gives up.
        m_bridge->setAttemptTimeoutMs(5000);
        set(OrloPrefs::kLangOverride, QStringLiteral("en"));
    }
    // Takes things down in reverse order of use: the bridge before the settings and store it
    // points to, the conversation before its server. The folder goes last because QSettings may
    // still write prefs.ini while it is destroyed.
    void cleanup() {
        m_bridge.reset();
        m_conversation.reset();
        m_pc.reset();
        m_settings.reset();
        m_secure.reset();
        m_dir.reset();
    }

    // --- ask ------------------------------------------------------------------------------------------

    void askSendsTheTrimmedQuestion() {
        pair();
        set(OrloPrefs::kSelectedCid, QStringLiteral("c-42"));
        set(OrloPrefs::kLangOverride, QStringLiteral("fr"));
        // The blanks, line break and tab at the ends must go, while the blanks between the words
        // stay.
        const OrloIntentResult r = ask(QStringLiteral("  \n what time is it?\t "));
        QVERIFY2(r.ok, qPrintable(r.dialog));
        const auto reqs = m_pc->requestsTo(QStringLiteral("/api/orlo/text"));
        // Exactly one request: a repeat would put the same question to the PC twice.
        QCOMPARE(reqs.size(), 1);
        // The whole object is compared, so a missing or an added field fails too. The cid and lang
        // values are the two settings stored above.
        QCOMPARE(reqs.first().json(),
                 (QJsonObject{
                     {"text", "what time is it?"}, {"cid", "c-42"}, {"lang", "fr"}, {"auto_speak", false}}));
        // The fake PC's answer comes back as the dialog, and the question reached its conversation.
        QVERIFY(r.dialog.startsWith(QStringLiteral("This is the fake PC answering")));
        // Searches the serialized state, so the test does not depend on where in it the question
        // is kept.
        QVERIFY(QJsonDocument(m_conversation->stateFor(QStringLiteral("c-42")))
                    .toJson()
                    .contains("what time is it?"));
    }

    // The settings start out empty, so no selected conversation is stored and cid has to fall back
    // to "default".
    void askWithoutAStoredConversationUsesDefault() {
        pair();
        QVERIFY(ask(QStringLiteral("hi")).ok);
        QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/orlo/text")).first().json().value("cid").toString(),
                 QStringLiteral("default"));
    }

    void blankQuestionSendsNothing_data() {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\r\n \t ");
        // These two lie outside ASCII, so trimming ASCII blanks alone would let them through as a
        // question.
        QTest::newRow("no-break and ideographic spaces") << QStringLiteral("\u00a0\u3000");
    }
    void blankQuestionSendsNothing() {
        QFETCH(QString, prompt);
        // Paired on purpose: without an address and token, the absence of requests would prove
        // nothing about the blank check.
        pair();
        set(OrloPrefs::kLangOverride, QStringLiteral("ko"));
        QCOMPARE(ask(prompt), (OrloIntentResult{false, t("Ask Orlo anything...", "ko")}));
        QCOMPARE(m_pc->requests().size(), 0);
    }

    // The first three rows expect the app's own translated text; in the last one the PC's error
    // text has to come through unchanged.
    void askFailures_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not paired") << "unpaired" << t("Not paired to a computer yet");
        QTest::newRow("PC off") << "off" << t("Could not reach paired computer");
        QTest::newRow("keychain locked") << "locked" << t("intent_keychain_unreadable");
        QTest::newRow("PC refuses") << "refused" << QStringLiteral("Assistant is busy");
    }
    void askFailures() {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        // Every other situation needs a complete pairing, or the "not paired" text would hide the
        // failure under test.
        if (situation != QLatin1String("unpaired")) {
            pair();
        }
        if (situation == QLatin1String("off")) {
            // The address was stored by pair() while the server ran, so the bridge now calls a
            // port nobody listens on.
            m_pc->stop();
        } else if (situation == QLatin1String("locked")) {
            // The token is still stored but cannot be read. That has to be told apart from a token
            // that is absent, which would ask the user to pair again.
            m_secure->setFailReads(true);
        } else if (situation == QLatin1String("refused")) {
            m_pc->setReply("POST", "/api/orlo/text",
                           FakePc::Reply::json({{"ok", false}, {"error", "Assistant is busy"}}));
        }
        QCOMPARE(ask(QStringLiteral("hello")), (OrloIntentResult{false, expected}));
    }

    void emptyReplyIsDone() {
        pair();
        set(OrloPrefs::kLangOverride, QStringLiteral("zh"));
        // The PC reports success with no text, so the dialog needs a stand-alone word instead of
        // staying empty.
        m_pc->setReply("POST", "/api/orlo/text", FakePc::Reply::json({{"ok", true}, {"reply", ""}}));
        QCOMPARE(ask(QStringLiteral("hello")), (OrloIntentResult{true, t("Done.", "zh")}));
    }

    // --- wake -----------------------------------------------------------------------------------------

    void wakeAnswersWithItsOwnText() {
        pair();
        set(OrloPrefs::kLangOverride, QStringLiteral("de"));
        // The PC's reply differs from the expected dialog on purpose: on success its text is
        // dropped for the intent's own title.
        m_pc->setReply("POST", "/api/orlo/wake",
                       FakePc::Reply::json({{"ok", true}, {"reply", "Screen is on"}}));
        QCOMPARE(wake(), (OrloIntentResult{true, t("Wake PC Screen", "de")}));
        const auto reqs = m_pc->requestsTo(QStringLiteral("/api/orlo/wake"));
        QCOMPARE(reqs.size(), 1);
        // Compared as raw bytes: the wake request carries an empty JSON object, not an empty body.
        QCOMPARE(reqs.first().body, QByteArray("{}"));
    }

    // No reply is replaced here, so the fake conversation's own wake handling has to satisfy the
    // bridge.
    void wakeAgainstTheFakeConversation() {
        pair();
        QCOMPARE(wake(), (OrloIntentResult{true, t("Wake PC Screen")}));
    }

    void wakeFailureKeepsTheBridgeText() {
        pair();
        // This refusal carries its text in "message", while the one in askFailures uses "error";
        // the dialog has to show either.
        m_pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", false}, {"message", "Locked"}}));
        QCOMPARE(wake(), (OrloIntentResult{false, QStringLiteral("Locked")}));
        // The address stays set and only the token becomes empty, which already counts as
        // unpaired. The same bridge made the call before, so it must read the token again and not
        // remember it.
        m_secure->setItem(QLatin1String(OrloPrefs::kAuthToken), QString());
        QCOMPARE(wake(), (OrloIntentResult{false, t("Not paired to a computer yet")}));
    }

    // --- the small window's state ----------------------------------------------------------------------

    void windowAsksThenAnswers() {
        pair();
        set(OrloPrefs::kLangOverride, QStringLiteral("vi"));
        OrloIntentWindow w(OrloIntentCommand::Kind::Ask, m_bridge.get());
        QCOMPARE(w.title(), t("Ask Ovalin", "vi"));
        QCOMPARE(w.question(), t("What would you like to ask Ovalin?", "vi"));
        QCOMPARE(w.fieldLabel(), t("Message", "vi"));
        QSignalSpy finished(&w, &OrloIntentWindow::finished);
        w.start();
        // start() without a question sends nothing; it leaves the window waiting for submit().
        QCOMPARE(w.phase(), OrloIntentWindow::Phase::Asking); // nothing given: it asks
        QCOMPARE(m_pc->requests().size(), 0);

        // A blank question gets the hint and the window keeps asking.
        w.submit(QStringLiteral("   "));
        // The hint may arrive through the event loop, hence the retrying compare. The phase has to
        // remain Asking, or the user could not correct the blank input.
        QTRY_COMPARE(w.answer(), t("Ask Orlo anything...", "vi"));
        QCOMPARE(w.phase(), OrloIntentWindow::Phase::Asking);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(m_pc->requests().size(), 0);

        w.submit(QStringLiteral("hello there"));
        // Checked before the event loop runs again, so submit() itself has to change the phase and
        // not the later reply.
        QCOMPARE(w.phase(), OrloIntentWindow::Phase::Sending);
        QTRY_COMPARE(w.phase(), OrloIntentWindow::Phase::Answered);
        QCOMPARE(finished.size(), 1);
        QVERIFY(w.succeeded());
        QVERIFY(w.answer().startsWith(QStringLiteral("This is the fake PC answering")));
        QCOMPARE(w.exitCode(), OrloIntentCommand::kExitOk);
        // Answered once: later input is ignored.
        w.submit(QStringLiteral("again"));
        QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/orlo/text")).size(), 1);
    }

    // The kind travels as an int, which QFETCH can carry without registering the enum as a
    // metatype.
    void windowWithAGivenQuestionOrWakeSendsAtOnce_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("ask with a question") << int(OrloIntentCommand::Kind::Ask) << "/api/orlo/text";
        QTest::newRow("wake") << int(OrloIntentCommand::Kind::Wake) << "/api/orlo/wake";
    }
    void windowWithAGivenQuestionOrWakeSendsAtOnce() {
        QFETCH(int, kind);
        QFETCH(QString, path);
        pair();
        const auto k = OrloIntentCommand::Kind(kind);
        // Ask gets its question up front and wake takes none, so both can send from start()
        // without passing through submit().
        OrloIntentWindow w(k, m_bridge.get(),
                           k == OrloIntentCommand::Kind::Ask ? std::optional<QString>(QStringLiteral("hi"))
                                                             : std::nullopt);
        QCOMPARE(w.title(), k == OrloIntentCommand::Kind::Ask ? t("Ask Ovalin") : t("Wake PC with Ovalin"));
        w.start();
        QTRY_COMPARE(w.phase(), OrloIntentWindow::Phase::Answered);
        QCOMPARE(m_pc->requestsTo(path).size(), 1);
        QVERIFY(w.succeeded());
        w.start(); // once only
        // Gives a wrongly repeated request time to reach the server before the count is taken
        // again.
        QTest::qWait(50);
        QCOMPARE(m_pc->requestsTo(path).size(), 1);
    }

    // pair() is left out, so the wake fails. A failure also ends in Answered; succeeded() and the
    // exit code tell it from a success.
    void windowShowsAFailure() {
        OrloIntentWindow w(OrloIntentCommand::Kind::Wake, m_bridge.get());
        QCOMPARE(w.question(), QString());
        w.start();
        QTRY_COMPARE(w.phase(), OrloIntentWindow::Phase::Answered);
        QVERIFY(!w.succeeded());
        QCOMPARE(w.answer(), t("Not paired to a computer yet"));
        QCOMPARE(w.exitCode(), OrloIntentCommand::kExitFailed);
    }

    // --- the command's helpers -------------------------------------------------------------------------

    void commandIsTheFirstArgumentOnly_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("kind"); // -1: none
        QTest::newRow("ask") << QStringList{"ovalin", "ask", "hi"} << int(OrloIntentCommand::Kind::Ask);
        QTest::newRow("wake") << QStringList{"ovalin", "wake"} << int(OrloIntentCommand::Kind::Wake);
        // This word is no intent kind, so kindOf() yields nothing for it, just as for a link.
        QTest::newRow("open-voice runs the window") << QStringList{"ovalin", "open-voice"} << -1;
        QTest::newRow("a link") << QStringList{"ovalin", "ovalin://wake"} << -1;
        // Only argv[1] decides: an "ask" that follows a link is not a command.
        QTest::newRow("not first") << QStringList{"ovalin", "ovalin://x", "ask"} << -1;
        QTest::newRow("other case") << QStringList{"ovalin", "Ask"} << -1;
        QTest::newRow("nothing") << QStringList{"ovalin"} << -1;
    }
    void commandIsTheFirstArgumentOnly() {
        QFETCH(QStringList, args);
        QFETCH(int, kind);
        QList<QByteArray> bytes;
        std::vector<char *> argv;
        for (const QString &a : args) {
            bytes.append(a.toUtf8());
        }
        // A second loop, so the list is complete before pointers into it are taken. argv borrows
        // these buffers, and bytes has to live until kindOf() returns.
        for (QByteArray &b : bytes) {
            argv.push_back(b.data());
        }
        // Unlike the argv of main(), this one has no closing null pointer, so kindOf() has to go
        // by the count.
        const auto k = OrloIntentCommand::kindOf(int(argv.size()), argv.data());
        QCOMPARE(k ? int(*k) : -1, kind);
    }

    void terminalOutputHasNoControlCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Tên: Orlo ✓") << QStringLiteral("Tên: Orlo ✓");
        QTest::newRow("lines and tabs kept") << QStringLiteral("a\n\tb") << QStringLiteral("a\n\tb");
        // ESC and BEL each become one U+FFFD, and the printable "]0;owned" between them stays as
        // harmless text.
        QTest::newRow("escape sequence")
            << QStringLiteral("\x1b]0;owned\x07x") << QStringLiteral("\ufffd]0;owned\ufffdx");
        // Line feed is kept but carriage return is not, since it would let later text overwrite
        // the start of the line. U+009B is a one-character form of the ESC [ introducer.
        QTest::newRow("carriage return, DEL, C1")
            << QStringLiteral("a\rb\x7f\u009b") << QStringLiteral("a\ufffdb\ufffd\ufffd");
    }
    void terminalOutputHasNoControlCharacters() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(OrloIntentCommand::forTerminal(text), expected);
    }

    void questionFromStandardInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<qsizetype>("max");
        QTest::addColumn<QVariant>("expected"); // invalid: refused
        // The final line break is kept: reading does not trim.
        QTest::newRow("all of a pipe") << QByteArray("line one\nline two\n") << false << qsizetype(100)
                                       << QVariant(QStringLiteral("line one\nline two\n"));
        QTest::newRow("one line from a terminal")
            << QByteArray("first\nsecond\n") << true << qsizetype(100) << QVariant(QStringLiteral("first\n"));
        // Empty input is a valid empty question and not a refusal, so the expected QVariant holds
        // a string and is valid.
        QTest::newRow("nothing") << QByteArray() << false << qsizetype(100) << QVariant(QString());
        QTest::newRow("UTF-8") << QByteArray("Xin chào") << false << qsizetype(100)
                               << QVariant(QStringLiteral("Xin chào"));
        // One byte over the limit refuses the whole input; it is not cut to 9999 and sent as a
        // different question.
        QTest::newRow("too long") << QByteArray(10000, 'a') << false << qsizetype(9999) << QVariant();
        // The limit is inclusive: 9000 of 9000 is accepted.
        QTest::newRow("exactly the limit")
            << QByteArray(9000, 'a') << false << qsizetype(9000) << QVariant(QString(9000, QLatin1Char('a')));
        QTest::newRow("long terminal line")
            << QByteArray(10000, 'a') << true << qsizetype(5000) << QVariant();
    }
    void questionFromStandardInput() {
        QFETCH(QByteArray, input);
        QFETCH(bool, interactive);
        QFETCH(qsizetype, max);
        QFETCH(QVariant, expected);
        // A temporary file takes the place of standard input, and the interactive flag is passed
        // in, so no terminal is needed.
        std::FILE *f = std::tmpfile();
        QVERIFY(f);
        std::fwrite(input.constData(), 1, size_t(input.size()), f);
        // C requires repositioning between writing and reading the same stream; this also goes
        // back to the first byte.
        std::rewind(f);
        const std::optional<QString> read = OrloIntentCommand::readQuestion(f, interactive, max);
        // Closed before the comparisons, because a failing QCOMPARE returns from the function at
        // once.
        std::fclose(f);
        QCOMPARE(read.has_value(), expected.isValid());
        if (read) {
            QCOMPARE(*read, expected.toString());
        }
    }

    // --- the open-voice hand-over ----------------------------------------------------------------------

    void openVoiceHandOver_data() {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("openVoice");
        QTest::addColumn<int>("linkSignals");
        QTest::newRow("voice alone") << QStringList{} << true << 0;
        QTest::newRow("voice with a link") << QStringList{"ovalin://wake"} << true << 1;
        QTest::newRow("links alone") << QStringList{"ovalin://wake"} << false << 1;
        // A launch with nothing to hand over still signals once, with an empty list, so the
        // running instance hears of it.
        QTest::newRow("bare launch") << QStringList{} << false << 1;
    }
    void openVoiceHandOver() {
        QFETCH(QStringList, links);
        QFETCH(bool, openVoice);
        QFETCH(int, linkSignals);
        // A socket inside the test's own folder keeps clear of an Ovalin that is really running.
        const QString name = m_dir->filePath(QStringLiteral("instance.sock"));
        OrloSingleInstance primary(name);
        QCOMPARE(primary.claim({}, 2000), OrloSingleInstance::Role::Primary);
        QSignalSpy linkSpy(&primary, &OrloSingleInstance::linksReceived);
        QSignalSpy voiceSpy(&primary, &OrloSingleInstance::openVoiceReceived);
        OrloSingleInstance second(name);
        QCOMPARE(second.claim(links, 2000, openVoice), OrloSingleInstance::Role::Secondary);
        // Waits for the expected total, for example 1 + 1 = 2 for a voice request with a link. The
        // short wait after it lets a surplus signal arrive before each spy is counted alone.
        QTRY_COMPARE(linkSpy.size() + voiceSpy.size(), linkSignals + (openVoice ? 1 : 0));
        QTest::qWait(20);
        QCOMPARE(linkSpy.size(), linkSignals);
        QCOMPARE(voiceSpy.size(), openVoice ? 1 : 0);
        if (linkSignals) {
            QCOMPARE(linkSpy.first().first().toStringList(), links);
        }
    }
};

// Runs on QCoreApplication, without a display; OrloIntentWindow can be tested here because it is
// used as plain state. The moc file is included below because the Q_OBJECT class sits in a .cpp.
QTEST_GUILESS_MAIN(tst_OrloSiriIntents)
#include "tst_OrloSiriIntents.moc"
