// The composer's decisions: text input sizing and Return, the long press, the capsule's faces,
// buttons, texts and taps, and the attachment pieces.

#include "../../store/OrloStoreTestEnv.h"
#include "FakePc.h"

#include "platform/OrloFakeHaptics.h"
#include "records/OrloI18n.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "ui/kit/OrloCapsuleController.h"
#include "ui/kit/OrloComposerExtrasController.h"
#include "ui/kit/OrloComposerTextRules.h"
#include "ui/kit/OrloLongPressTracker.h"

#include <QFont>
#include <QtTest>

#include <limits>

// Both input structs are used as QTest column types, which go through QVariant and need this
// registration.
Q_DECLARE_METATYPE(OrloCapsuleController::Inputs)
Q_DECLARE_METATYPE(OrloComposerExtrasController::StripInputs)

using Inputs = OrloCapsuleController::Inputs;
using Impact = OrloHaptics::Impact;

namespace {

// NaN compares false with every number, so a plain threshold test can let it slip through. The
// rows using it pin what each rule falls back to.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The image constructor leaves the pixels uninitialised, so they are filled to make the staged
// picture the same on each run.
QImage picture() {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}

// Only the role and the text matter to the quote rules; the other fields are fixed or empty.
OrloMessage quoteOf(const QString &role, const QString &text) {
    return OrloMessage(9, 1, role, QString(), text, 0, {}, {}, {}, {}, {}, std::nullopt, {});
}

// Inputs from a compact description: the letters say what holds.
// t typing asked, i images, v video, f file, q quote, b busy, r recording, p playing.
Inputs in(const QString &flags, const QString &draft = QString(),
          const QString &state = QStringLiteral("idle")) {
    // A flag whose letter is missing is false, and a letter not listed above has no effect. The
    // state defaults to "idle", so a row naming no state tests the flags alone.
    Inputs x;
    x.isTypingMode = flags.contains(u't');
    x.hasImages = flags.contains(u'i');
    x.hasVideo = flags.contains(u'v');
    x.hasFile = flags.contains(u'f');
    x.hasQuote = flags.contains(u'q');
    x.serverBusy = flags.contains(u'b');
    x.isRecording = flags.contains(u'r');
    x.isPlayingTts = flags.contains(u'p');
    x.draftText = draft;
    x.serverState = state;
    return x;
}

} // namespace

// The first cases feed plain inputs to static rule functions through data tables; the later ones
// attach a controller to a real store and watch both change. All share the fixtures below, which
// are rebuilt each time.
class tst_OrloComposerRules : public QObject {
    Q_OBJECT

    std::shared_ptr<OrloFakeHaptics> haptics;
    // Declared before env, so that it also outlives env if the members are destroyed without
    // cleanup().
    std::unique_ptr<FakePc> pc;
    std::unique_ptr<OrloStoreTestEnv> env;

private slots:
    // Runs before each test function and each data row, so the recorded haptics and requests start
    // empty every time.
    void init() {
        haptics = std::make_shared<OrloFakeHaptics>();
        // The current haptics are set through a static call and outlast this object's use of them,
        // so cleanup() has to take them back.
        OrloHaptics::setCurrent(haptics);
        pc = std::make_unique<FakePc>();
        // If the PC does not start, QTest skips the test function, so no case runs with env still
        // null.
        QVERIFY(pc->start());
        env = std::make_unique<OrloStoreTestEnv>();
    }
    void cleanup() {
        // The store's environment goes first, while the PC it may still be talking to exists.
        env.reset();
        pc.reset();
        OrloHaptics::setCurrent(nullptr);
    }

    // ---- Text input ----

    void inputHeight_data() {
        QTest::addColumn<double>("fitted");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short line") << 20.0 << 34.0 << false;
        QTest::newRow("one line") << 34.0 << 34.0 << false;
        QTest::newRow("three lines") << 60.0 << 60.0 << false;
        // The height is held between 34 and 104, and scrolling starts strictly above the top: 104
        // still fits without it, 104.01 is cut to 104 and scrolls.
        QTest::newRow("exactly the top") << 104.0 << 104.0 << false;
        QTest::newRow("just above") << 104.01 << 104.0 << true;
        QTest::newRow("long") << 150.0 << 104.0 << true;
        QTest::newRow("nothing measured") << 0.0 << 34.0 << false;
        // An unusable measurement falls back to the height of one line, while an infinite one
        // counts as too tall and scrolls.
        QTest::newRow("not a number") << kNaN << 34.0 << false;
        QTest::newRow("endless") << kInf << 104.0 << true;
    }
    void inputHeight() {
        QFETCH(double, fitted);
        QFETCH(double, height);
        QFETCH(bool, scrolls);
        QCOMPARE(OrloComposerTextRules::clampedHeight(fitted), height);
        QCOMPARE(OrloComposerTextRules::scrollEnabled(fitted), scrolls);
    }

    // A height is written when it is more than 0.5 away from the other one: 34 against 34.5 is
    // left alone, 34.51 is written.
    void inputHeightWritesAndWidth() {
        QVERIFY(!OrloComposerTextRules::heightWriteNeeded(34, 34));
        QVERIFY(!OrloComposerTextRules::heightWriteNeeded(34, 34.5));
        QVERIFY(!OrloComposerTextRules::heightWriteNeeded(60.5, 60));
        QVERIFY(OrloComposerTextRules::heightWriteNeeded(34, 34.51));
        QVERIFY(OrloComposerTextRules::heightWriteNeeded(104, 34));
        // A difference with NaN is not greater than 0.5, so a bare comparison would report no
        // write here. The rule has to answer yes all the same.
        QVERIFY(OrloComposerTextRules::heightWriteNeeded(kNaN, 34));
        // Widths of 0, 9 and NaN all measure at 120, while 240 is taken as it is.
        QCOMPARE(OrloComposerTextRules::measureWidth(0), 120.0);
        QCOMPARE(OrloComposerTextRules::measureWidth(9), 120.0);
        QCOMPARE(OrloComposerTextRules::measureWidth(240), 240.0);
        QCOMPARE(OrloComposerTextRules::measureWidth(kNaN), 120.0);
    }

    void inputKeysAndPlaceholder() {
        QVERIFY(OrloComposerTextRules::commitsOnKey(Qt::Key_Return, false));
        QVERIFY(OrloComposerTextRules::commitsOnKey(Qt::Key_Enter, false));
        // While the input method is composing, Return accepts its text, and committing then would
        // send a half-typed word.
        QVERIFY(!OrloComposerTextRules::commitsOnKey(Qt::Key_Return, true)); // the input method's
        QVERIFY(!OrloComposerTextRules::commitsOnKey(Qt::Key_A, false));
        QVERIFY(!OrloComposerTextRules::commitsOnKey(Qt::Key_Space, false));
        QVERIFY(OrloComposerTextRules::placeholderVisible(QString()));
        // A single blank already hides the placeholder, although a blank draft cannot be sent, as
        // the capsule rows below show.
        QVERIFY(!OrloComposerTextRules::placeholderVisible(QStringLiteral(" ")));
        QCOMPARE(OrloComposerTextRules::inputMethodHints(true), int(Qt::ImhNone));
        QCOMPARE(OrloComposerTextRules::inputMethodHints(false), int(Qt::ImhNoPredictiveText));
        // The first two values must differ and the third must be true: with equal values, or with
        // a false third, no reload is asked for.
        QVERIFY(OrloComposerTextRules::keyboardReloadNeeded(true, false, true));
        QVERIFY(!OrloComposerTextRules::keyboardReloadNeeded(true, true, true));
        QVERIFY(!OrloComposerTextRules::keyboardReloadNeeded(true, false, false));
    }

    // ---- Long press ----

    void longPress_data() {
        QTest::addColumn<QPointF>("moveTo");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<int>("longPresses");
        QTest::addColumn<int>("taps");
        QTest::newRow("quick tap") << QPointF(0, 0) << false << true << 0 << 1;
        QTest::newRow("held") << QPointF(0, 0) << true << true << 1 << 0;
        // The distance is measured in a straight line, and 10 itself is still allowed: (6, 8) is
        // exactly 10 away and keeps the long press, while (8, 7) is about 10.6 away and loses it.
        // The press then still counts as a tap when released inside.
        QTest::newRow("held, moved 10") << QPointF(6, 8) << true << true << 1 << 0;
        QTest::newRow("held, moved past 10") << QPointF(8, 7) << true << true << 0 << 1;
        QTest::newRow("released outside") << QPointF(30, 0) << false << false << 0 << 0;
        // The long press has already fired by the time of the release, so leaving the item neither
        // takes it back nor adds a tap.
        QTest::newRow("held, released outside") << QPointF(0, 0) << true << false << 1 << 0;
    }
    void longPress() {
        QFETCH(QPointF, moveTo);
        QFETCH(bool, hold);
        QFETCH(bool, inside);
        QFETCH(int, longPresses);
        QFETCH(int, taps);
        OrloLongPressTracker t;
        QSignalSpy lp(&t, &OrloLongPressTracker::longPressed);
        QSignalSpy tap(&t, &OrloLongPressTracker::tapped);
        t.press(100, 100);
        t.move(100 + moveTo.x(), 100 + moveTo.y());
        // The hold is driven by hand and no event loop runs in this test, so the tracker's own
        // timer cannot fire a second long press.
        if (hold) {
            t.holdElapsed();
            t.holdElapsed(); // fires once
        }
        t.release(inside);
        QCOMPARE(lp.size(), longPresses);
        QCOMPARE(tap.size(), taps);
        QVERIFY(!t.isPressed());
    }

    // Covers the real timer, which the table above leaves out, and the defaults the tracker starts
    // with.
    void longPressTimerAndCancel() {
        OrloLongPressTracker t;
        QCOMPARE(t.minimumDurationMs(), 450);
        QCOMPARE(t.maximumMovement(), 10.0);
        // Shortened before the press, so the waits below stay brief.
        t.setMinimumDurationMs(40);
        QSignalSpy lp(&t, &OrloLongPressTracker::longPressed);
        QSignalSpy tap(&t, &OrloLongPressTracker::tapped);
        t.press(0, 0);
        QVERIFY(lp.wait(2000)); // the built-in timer fires while still pressed
        QVERIFY(t.isPressed());
        t.release();
        // A press that has become a long press does not also count as a tap on release.
        QCOMPARE(tap.size(), 0);
        t.press(0, 0);
        t.cancel();
        // Twice the hold time, so a timer that cancel() failed to stop would show up. The count of
        // 1 below is the long press from before.
        QTest::qWait(80);
        QCOMPARE(lp.size(), 1);
        QCOMPARE(tap.size(), 0);
        // The return value tells whether the call fired a long press.
        QVERIFY(!t.holdElapsed()); // not pressed
    }

    // ---- Capsule: faces, buttons, texts ----

    void capsuleFace_data() {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<bool>("sendable");
        QTest::addColumn<QStringList>("buttons");
        // The typing face keeps the microphone first and changes the second button: close with
        // nothing to send, send once there is content, and stop while the PC is busy, even with a
        // draft.
        const QStringList micClose{"typingMic", "close"}, micSend{"typingMic", "send"},
            micStop{"typingMic", "typingStop"};
        QTest::newRow("idle") << in("") << false << false << QStringList{"voiceMic"};
        QTest::newRow("typing asked") << in("t") << true << false << micClose;
        // A draft of blanks opens the typing face but is not sendable, and so is a quote alone
        // further down. Text that is not blank, an image, a video or a file makes it sendable.
        QTest::newRow("blank draft") << in("", " \n ") << true << false << micClose;
        QTest::newRow("draft") << in("", "hi") << true << true << micSend;
        QTest::newRow("image") << in("i") << true << true << micSend;
        QTest::newRow("video") << in("v") << true << true << micSend;
        QTest::newRow("file") << in("f") << true << true << micSend;
        QTest::newRow("quote alone") << in("q") << true << false << micClose;
        QTest::newRow("typing, busy") << in("b", "hi") << true << true << micStop;
        QTest::newRow("voice, busy") << in("b") << false << false << QStringList{"voiceStop"};
        QTest::newRow("voice, playing") << in("p") << false << false << QStringList{"silence"};
        QTest::newRow("voice, PC speaking")
            << in("", {}, "SPEAKING") << false << false << QStringList{"silence"};
        // On the voice face recording comes first, then busy, then playing: busy and playing
        // together show the stop button, and recording with either of them keeps the microphone.
        QTest::newRow("voice, busy and playing") << in("bp") << false << false << QStringList{"voiceStop"};
        QTest::newRow("voice, recording and busy") << in("rb") << false << false << QStringList{"voiceMic"};
        QTest::newRow("voice, recording and playing")
            << in("rp") << false << false << QStringList{"voiceMic"};
    }
    void capsuleFace() {
        QFETCH(Inputs, inputs);
        QFETCH(bool, typing);
        QFETCH(bool, sendable);
        QFETCH(QStringList, buttons);
        QCOMPARE(OrloCapsuleController::effectiveTypingMode(inputs), typing);
        QCOMPARE(OrloCapsuleController::hasSendableContent(inputs), sendable);
        // The lists are compared in order, so swapping two buttons fails as well.
        QCOMPARE(OrloCapsuleController::trailingButtons(inputs), buttons);
        QCOMPARE(OrloCapsuleController::cornerRadius(typing), typing ? 24.0 : 26.0);
    }

    void voiceFaceAndLine_data() {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("tapSilences");
        // Recording, playing and the state "speaking" all hold at once, which shows that recording
        // decides the face, the line and the tap.
        Inputs rec = in("rp", {}, "speaking");
        QTest::newRow("recording wins") << rec << "recording"
                                        << "Listening..." << false;
        // The row above has its own copy of the inputs, so this change affects just the next one.
        // The transcript is shown without tags and without outer blanks: "turn on the lights".
        rec.liveTranscript = QStringLiteral("  turn on <orlo x>the</orlo> lights ");
        QTest::newRow("transcript") << rec << "recording"
                                    << "turn on the lights" << false;
        QTest::newRow("playing") << in("p") << "speaking"
                                 << "Orlo is speaking..." << true;
        QTest::newRow("state speaking") << in("", {}, "Speaking") << "speaking"
                                        << "Orlo is speaking..." << true;
        QTest::newRow("busy") << in("b") << "working"
                              << "Thinking..." << false;
        QTest::newRow("thinking") << in("", {}, "THINKING") << "working"
                                  << "Thinking..." << false;
        Inputs status = in("", {}, "Processing");
        // On the working face a status text takes the place of "Thinking...".
        status.statusText = QStringLiteral("Reading files");
        QTest::newRow("status text") << status << "working"
                                     << "Reading files" << false;
        // State words are matched in any letter case but are not trimmed, so a leading blank makes
        // this one unknown and the face stays idle.
        QTest::newRow("blank state word") << in("", {}, " thinking") << "idle"
                                          << "Ask Orlo anything..." << false;
        Inputs ide = in("");
        // The mode is compared without regard to case, and it changes the idle line but not the
        // face.
        ide.chatTargetMode = QStringLiteral("IDE");
        QTest::newRow("agent mode") << ide << "idle"
                                    << "Ask Agent directly..." << false;
    }
    void voiceFaceAndLine() {
        QFETCH(Inputs, inputs);
        QFETCH(QString, face);
        QFETCH(QString, line);
        QFETCH(bool, tapSilences);
        QCOMPARE(OrloCapsuleController::voiceFaceName(OrloCapsuleController::voiceFace(inputs)), face);
        QCOMPARE(OrloCapsuleController::voiceLine(inputs, QStringLiteral("en")), line);
        // A tap stops playback on the speaking face alone; the recording row has playback running
        // too and must not silence it.
        QCOMPARE(OrloCapsuleController::voiceFaceTap(inputs) == OrloCapsuleController::VoiceTap::StopPlayback,
                 tapSilences);
    }

    void placeholderAndWeights() {
        QCOMPARE(OrloCapsuleController::placeholderKey(QStringLiteral("orlo")),
                 QStringLiteral("Ask Orlo anything..."));
        QCOMPARE(OrloCapsuleController::placeholderKey(QStringLiteral("Ide")),
                 QStringLiteral("Ask Agent directly..."));
        // The mode is not trimmed either: a trailing blank makes it unknown, and an unknown mode
        // gets the default text.
        QCOMPARE(OrloCapsuleController::placeholderKey(QStringLiteral("ide ")),
                 QStringLiteral("Ask Orlo anything..."));
        // Both lists hold nine values, the same number that inputLevels() returns in
        // capsuleFollowsTheStore.
        QCOMPARE(OrloCapsuleController::composerWeights(),
                 (QList<qreal>{0.46, 0.68, 0.88, 1.0, 0.94, 1.0, 0.86, 0.66, 0.44}));
        QCOMPARE(OrloCapsuleController::spokenReplyLevels(),
                 (QList<qreal>{0.35, 0.55, 0.8, 0.9, 0.72, 0.95, 0.78, 0.52, 0.34}));
    }

    void buttonStyles_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QColor>("symbolColor");
        QTest::addColumn<double>("frame");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("backgroundSize");
        // Each style is listed once per theme, with the theme in the row name so that the names
        // stay distinct.
        for (const bool dark : {false, true}) {
            const OrloPalette &p = dark ? OrloPalette::darkPalette() : OrloPalette::lightPalette();
            // These two colours belong to the typing microphone. The voice microphone takes the
            // palette's accentRed while recording and has no background when idle.
            const QColor rec = dark ? QColor(0xE2, 0x78, 0x8C) : p.accentRed;
            const QColor white = Qt::white, none = Qt::transparent;
            const QColor micIdle = dark ? QColor::fromRgbF(1, 1, 1, 0.08) : p.bgCard;
            const char *theme = dark ? "dark " : "light ";
            // Returns the row by reference, so the columns can be streamed into it like a plain
            // newRow call. The name is a temporary, of which newRow keeps its own copy.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow((QByteArray(theme) + name).constData());
            };
            row("typing mic") << dark << "typingMic" << false << "mic.fill" << 15.0 << int(QFont::DemiBold)
                              << p.textSecondary << 36.0 << micIdle << 36.0;
            row("typing mic recording") << dark << "typingMic" << true << "stop.fill" << 15.0
                                        << int(QFont::DemiBold) << white << 36.0 << rec << 36.0;
            row("typing stop") << dark << "typingStop" << false << "stop.fill" << 14.0 << int(QFont::Bold)
                               << white << 38.0 << p.accentRed << 38.0;
            // A button without a background has a transparent colour and a background size of 0,
            // while its frame keeps its full size.
            row("close") << dark << "close" << false << "xmark" << 14.0 << int(QFont::DemiBold)
                         << p.textSecondary << 34.0 << none << 0.0;
            row("send") << dark << "send" << false << "arrow.up" << 15.0 << int(QFont::Bold)
                        << p.primaryCtaText() << 36.0 << p.primaryCtaBg() << 36.0;
            row("voice stop") << dark << "voiceStop" << false << "stop.fill" << 13.5 << int(QFont::Bold)
                              << white << 36.0 << p.accentRed << 36.0;
            row("silence") << dark << "silence" << false << "speaker.slash.fill" << 14.5
                           << int(QFont::DemiBold) << p.primaryCtaText() << 36.0 << p.primaryCtaBg() << 36.0;
            row("voice mic") << dark << "voiceMic" << false << "mic.fill" << 16.5 << int(QFont::DemiBold)
                             << p.textPrimary << 38.0 << none << 0.0;
            // The background is 2 smaller than the frame here, and the frame stays at 38 in both
            // states, so starting a recording does not move the neighbouring items.
            row("voice mic recording") << dark << "voiceMic" << true << "stop.fill" << 16.5
                                       << int(QFont::DemiBold) << white << 38.0 << p.accentRed << 36.0;
        }
    }
    void buttonStyles() {
        QFETCH(bool, dark);
        QFETCH(QString, button);
        QFETCH(bool, recording);
        const OrloPalette &p = dark ? OrloPalette::darkPalette() : OrloPalette::lightPalette();
        const OrloCapsuleController::ButtonStyle s = OrloCapsuleController::buttonStyle(button, recording, p);
        // QTEST fetches the expected value from the named column itself, so just the three inputs
        // need QFETCH.
        QTEST(s.symbol, "symbol");
        QTEST(s.fontSize, "fontSize");
        QTEST(s.fontWeight, "weight");
        QTEST(s.symbolColor, "symbolColor");
        QTEST(s.frame, "frame");
        QTEST(s.background, "background");
        QTEST(s.backgroundSize, "backgroundSize");
    }

    // ---- Capsule over a real store ----

    void capsuleFollowsTheStore() {
        OrloAppStore &s = env->make();
        OrloCapsuleController c;
        QSignalSpy derived(&c, &OrloCapsuleController::derivedChanged);
        c.setStore(&s);
        QVERIFY(!c.effectiveTypingMode());
        QCOMPARE(c.cornerRadius(), 26.0);
        // Attaching the store may already have signalled, so the count starts again and what
        // follows belongs to the image.
        derived.clear();
        s.addPendingImage(picture());
        QVERIFY(derived.size() >= 1);
        QVERIFY(c.effectiveTypingMode());
        QCOMPARE(c.cornerRadius(), 24.0);
        QCOMPARE(c.trailingButtons(), (QStringList{"typingMic", "send"}));
        // With the image gone, the quote takes over keeping the typing face open. A quote alone is
        // not sendable, so the second button turns from send to close.
        s.setPendingAttachments({});
        s.setActiveReplyQuote(quoteOf(QStringLiteral("user"), QStringLiteral("q")));
        QCOMPARE(c.trailingButtons(), (QStringList{"typingMic", "close"}));

        // Close leaves the typing face only when nothing keeps it open.
        QSignalSpy dismiss(&c, &OrloCapsuleController::keyboardDismissRequested);
        // The requested mode and the effective one are separate. Closing clears the request, but
        // the quote still holds the face open until it is removed from the store.
        c.setIsTypingMode(true);
        c.closeTapped();
        QCOMPARE(dismiss.size(), 1);
        QVERIFY(!c.isTypingMode());
        QVERIFY(c.effectiveTypingMode());
        s.setActiveReplyQuote(std::nullopt);
        QVERIFY(!c.effectiveTypingMode());
        // Just the close tap is felt; staging, quoting and clearing through the store add nothing.
        QCOMPARE(haptics->impacts, (QList<Impact>{Impact::Light}));

        // Builds settings that differ from the defaults in the chat mode alone.
        s.setServerSettings([] {
            OrloServerSettings x;
            x.chatTargetMode = QStringLiteral("ide");
            return x;
        }());
        QCOMPARE(c.placeholder(), QStringLiteral("Ask Agent directly..."));
        c.setLang(QStringLiteral("ja"));
        QCOMPARE(c.placeholder(), OrloI18n::t(QStringLiteral("Ask Agent directly..."), QStringLiteral("ja")));
        QVERIFY(c.autoCorrect());
        // The preference is changed on the store's own object, and the capsule must show the new
        // value without being attached again.
        s.prefs()->setAutoCorrectEnabled(false);
        QVERIFY(!c.autoCorrect());
        QCOMPARE(c.inputLevels().size(), 9); // no speech controller: the resting levels
    }

    void sendCurrentDraftWhilePaired() {
        // Pairing comes before the store is made, so the store starts out already paired.
        env->pair(pc->baseUrl());
        OrloAppStore &s = env->make();
        // The answer is set up before the send, so the request meets it whenever it arrives.
        pc->setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/text"),
                     FakePc::Reply::json({{QStringLiteral("ok"), true}}));
        OrloCapsuleController c;
        c.setStore(&s);

        // Nothing sendable: no haptic, nothing sent.
        c.setDraftText(QStringLiteral("  \n"));
        // A blank draft ends the call before the haptic, and the draft stays as typed, blanks
        // included.
        QVERIFY(!c.sendCurrentDraft());
        QVERIFY(haptics->impacts.isEmpty());
        QCOMPARE(c.draftText(), QStringLiteral("  \n"));

        c.setIsTypingMode(true);
        c.setDraftText(QStringLiteral("  hello there \n"));
        // Set to more than one line, so that the return to 34, the lowest height the clamp allows,
        // can be seen after the send.
        c.setComposerHeight(60);
        QVERIFY(c.sendCurrentDraft());
        QCOMPARE(haptics->impacts, (QList<Impact>{Impact::Medium}));
        // The capsule is already reset when the call returns: these checks run before the request
        // is waited for, so clearing does not depend on the PC's answer.
        QCOMPARE(c.draftText(), QString());
        QCOMPARE(c.composerHeight(), 34.0);
        QVERIFY(!c.isTypingMode());
        QVERIFY(!c.effectiveTypingMode());
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/text")));
        // The text goes out trimmed: "  hello there \n" arrives as "hello there".
        QCOMPARE(pc->requestsTo(QStringLiteral("/api/orlo/text")).first().json().value("text").toString(),
                 QStringLiteral("hello there"));
    }

    // A send the store refuses (no PC paired) keeps the draft, the face and the staged items.
    void refusedSendKeepsTheDraft() {
        // No pairing beforehand, which is what makes the store refuse the send.
        OrloAppStore &s = env->make();
        OrloCapsuleController c;
        c.setStore(&s);
        s.addPendingImage(picture());
        c.setIsTypingMode(true);
        c.setDraftText(QStringLiteral("keep me"));
        // Neither the default nor a limit, so a reset would be noticed.
        c.setComposerHeight(52);
        QVERIFY(!c.sendCurrentDraft());
        QCOMPARE(c.draftText(), QStringLiteral("keep me"));
        QCOMPARE(c.composerHeight(), 52.0);
        QVERIFY(c.isTypingMode());
        QCOMPARE(s.pendingAttachments().size(), 1);
        QCOMPARE(s.toastText(), OrloI18n::t(QStringLiteral("not_paired_toast"), QStringLiteral("en")));
        // The tap is felt even though the send is refused, unlike with a blank draft, which is
        // turned down before the haptic.
        QCOMPARE(haptics->impacts, (QList<Impact>{Impact::Medium}));
        QVERIFY(pc->requests().isEmpty());
    }

    void capsuleTaps() {
        OrloAppStore &s = env->make(); // no speech controller: the toggles reach the store only
        OrloCapsuleController c;
        c.setStore(&s);
        c.voiceFaceTapped();
        // With nothing playing, a tap on the voice face opens the typing face.
        QVERIFY(c.isTypingMode());
        c.microphoneTapped();
        c.microphoneLongPressed();
        c.silenceTapped();
        // In the order of the calls: face, microphone, its long press, silence. Opening and
        // silencing are light, both ways of recording are medium.
        QCOMPARE(haptics->impacts,
                 (QList<Impact>{Impact::Light, Impact::Medium, Impact::Medium, Impact::Light}));
        haptics->impacts.clear();
        c.stopTapped(); // the capsule's medium, then the store's light
        QCOMPARE(haptics->impacts, (QList<Impact>{Impact::Medium, Impact::Light}));
    }

    // ---- Attachments and quote ----

    void menuItems() {
        const QVariantList items = OrloComposerExtrasController::menuItemsFor(QStringLiteral("en"));
        QCOMPARE(items.size(), 4);
        // The three lists run in parallel, entry i of each describing menu item i. A new item
        // needs an entry in all of them, and the count above and the loop bound have to follow.
        const QStringList keys{"Photo Library", "Take Photo", "attach_video_menu", "attach_file_menu"};
        const QStringList symbols{"photo.on.rectangle.angled", "camera.fill", "video.fill", "doc.fill"};
        const QStringList actions{"pickPhotoLibrary", "pickCamera", "pickVideo", "pickFile"};
        for (int i = 0; i < 4; ++i) {
            const QVariantMap m = items.at(i).toMap();
            QCOMPARE(m.value("titleKey").toString(), keys.at(i));
            QCOMPARE(m.value("title").toString(), OrloI18n::t(keys.at(i), QStringLiteral("en")));
            QCOMPARE(m.value("symbol").toString(), symbols.at(i));
            QCOMPARE(m.value("action").toString(), actions.at(i));
        }
        QCOMPARE(
            OrloComposerExtrasController::menuItemsFor(QStringLiteral("ja")).at(0).toMap().value("title"),
            OrloI18n::t(QStringLiteral("Photo Library"), QStringLiteral("ja")));
    }

    void quoteAuthorAndLine() {
        const QString you = OrloI18n::t(QStringLiteral("You"), QStringLiteral("fr"));
        QCOMPARE(OrloComposerExtrasController::quoteAuthorFor(QStringLiteral("user"), QStringLiteral("fr")),
                 you);
        // The role is compared with its exact case, unlike the state words and the chat mode:
        // "User" is not taken for the user and is shown as Orlo.
        QCOMPARE(OrloComposerExtrasController::quoteAuthorFor(QStringLiteral("User"), QStringLiteral("fr")),
                 QStringLiteral("Orlo"));
        QCOMPARE(
            OrloComposerExtrasController::quoteAuthorFor(QStringLiteral("assistant"), QStringLiteral("fr")),
            QStringLiteral("Orlo"));
        QCOMPARE(OrloComposerExtrasController::quoteAuthorFor(QString(), QStringLiteral("fr")),
                 QStringLiteral("Orlo"));
        // Tags are dropped, each run of line breaks becomes one blank, whether made of \n or \r\n,
        // and the trailing blank goes.
        QCOMPARE(OrloComposerExtrasController::quoteLineFor(
                     QStringLiteral("<orlo a=1>first</orlo>\n\n\n\nsecond\r\nthird ")),
                 QStringLiteral("first second third"));
    }

    void stripSections_data() {
        using S = OrloComposerExtrasController::StripInputs;
        // The first value says whether a video is being compressed, the next two are the optional
        // video and file progress, and the last is the number of images.
        QTest::addColumn<S>("inputs");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("nothing") << S{} << QStringList{};
        QTest::newRow("compressing only") << S{true, {}, {}, false, false, 0} << QStringList{"videoProgress"};
        QTest::newRow("video upload") << S{false, 0.3, {}, false, false, 0} << QStringList{"videoProgress"};
        // A progress of 0.0 is an upload that has begun, while an empty value means there is none.
        // The section depends on the value being present, not on its size.
        QTest::newRow("file upload at 0")
            << S{false, {}, 0.0, false, false, 0} << QStringList{"fileProgress"};
        QTest::newRow("file and video staged")
            << S{false, {}, {}, true, true, 0} << QStringList{"fileCard", "videoCard"};
        // The order of the sections is fixed: progress first, then the cards with the file before
        // the video, then the images. Compressing and uploading a video share one section, and the
        // image header and tray come together.
        QTest::newRow("everything") << S{true, 0.5, 0.2, true, true, 3}
                                    << QStringList{"videoProgress", "fileProgress", "fileCard",
                                                   "videoCard",     "imageHeader",  "imageTray"};
        QTest::newRow("images") << S{false, {}, {}, false, false, 10}
                                << QStringList{"imageHeader", "imageTray"};
    }
    void stripSections() {
        using S = OrloComposerExtrasController::StripInputs;
        QFETCH(S, inputs);
        QFETCH(QStringList, sections);
        QCOMPARE(OrloComposerExtrasController::stripSectionsFor(inputs), sections);
        // The strip shows exactly when it has a section, so the two functions may not drift apart.
        QCOMPARE(OrloComposerExtrasController::stripVisibleFor(inputs), !sections.isEmpty());
    }

    void percent_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.424") << 0.424 << "42%";
        QTest::newRow("0.426") << 0.426 << "43%";
        // Halves round away from zero: 12.5 becomes 13, 0.5 becomes 1, and -0.5 becomes -1.
        QTest::newRow("0.125") << 0.125 << "13%";
        QTest::newRow("0.95") << 0.95 << "95%";
        QTest::newRow("0.005") << 0.005 << "1%";
        QTest::newRow("0") << 0.0 << "0%";
        QTest::newRow("1") << 1.0 << "100%";
        QTest::newRow("-0.005") << -0.005 << "-1%";
        // Converting NaN or an infinity to an integer is undefined in C++, so these have to be
        // caught before rounding, and they show as 0%.
        QTest::newRow("NaN") << kNaN << "0%";
        QTest::newRow("infinity") << kInf << "0%";
        QTest::newRow("-infinity") << -kInf << "0%";
    }
    void percent() {
        QFETCH(double, progress);
        QTEST(OrloComposerExtrasController::percentText(progress), "text");
    }

    void cardTexts() {
        const QString en = QStringLiteral("en");
        const QString badge = OrloI18n::t(QStringLiteral("file_attached_badge"), en);
        // The badge and the size are joined by a middle dot. Megabytes carry one decimal and
        // kilobytes none, except that a size of zero is written as "0 MB".
        QCOMPARE(OrloComposerExtrasController::metaLine(QStringLiteral("file_attached_badge"), 1048576, en),
                 badge + QStringLiteral(" \u00B7 1.0 MB"));
        QCOMPARE(OrloComposerExtrasController::metaLine(QStringLiteral("file_attached_badge"), 1000, en),
                 badge + QStringLiteral(" \u00B7 1 KB"));
        QCOMPARE(OrloComposerExtrasController::metaLine(QStringLiteral("file_attached_badge"), 0, en),
                 badge + QStringLiteral(" \u00B7 0 MB"));
        // The count is shown against the limit of ten images.
        QCOMPARE(OrloComposerExtrasController::imageHeaderFor(3, en),
                 QStringLiteral("3/10 ") + OrloI18n::t(QStringLiteral("photos"), en));
        // A progress bar cannot draw NaN, so it is set to empty; an ordinary value passes
        // unchanged.
        QCOMPARE(OrloComposerExtrasController::barValue(kNaN), 0.0);
        QCOMPARE(OrloComposerExtrasController::barValue(0.4), 0.4);
    }

    void extrasOverTheStore() {
        env->pair(pc->baseUrl());
        OrloAppStore &s = env->make();
        OrloComposerExtrasController x;
        x.setStore(&s);
        QVERIFY(!x.stripVisible());
        QVERIFY(!x.quoteVisible());

        s.setActiveReplyQuote(quoteOf(QStringLiteral("user"), QStringLiteral("line one\nline two")));
        QVERIFY(x.quoteVisible());
        QCOMPARE(x.quoteAuthor(), OrloI18n::t(QStringLiteral("You"), QStringLiteral("en")));
        // The line break in the quote becomes a blank, as in quoteLineFor.
        QCOMPARE(x.quoteText(), QStringLiteral("line one line two"));
        x.closeQuote();
        QVERIFY(!s.activeReplyQuote());
        QVERIFY(!x.quoteVisible());

        s.setIsCompressingVideo(true);
        // While compressing there is no progress value yet, so the bar is indeterminate and the
        // label is a text. Once the upload reports 0.426, the label becomes a percentage.
        QCOMPARE(x.stripSections(), QStringList{"videoProgress"});
        QVERIFY(x.videoProgressIndeterminate());
        QCOMPARE(x.videoProgressLabel(),
                 OrloI18n::t(QStringLiteral("video_compressing_status"), QStringLiteral("en")));
        s.setIsCompressingVideo(false);
        s.setVideoUploadProgress(0.426);
        QVERIFY(!x.videoProgressIndeterminate());
        QCOMPARE(x.videoProgressLabel(), QStringLiteral("43%"));
        // The label is rounded to 43%, but the bar keeps the exact value.
        QCOMPARE(x.videoProgressValue(), 0.426);
        x.cancelVideoUpload();
        // Cancelling empties the progress altogether; setting it to 0 would leave the strip
        // showing.
        QVERIFY(!s.videoUploadProgress());
        QVERIFY(!x.stripVisible());

        s.setFileUploadProgress(0.125);
        QCOMPARE(x.fileProgressLabel(), QStringLiteral("13%"));
        x.cancelFileUpload();
        QVERIFY(!s.fileUploadProgress());

        for (int i = 0; i < 10; ++i) {
            s.addPendingImage(picture());
        }
        QCOMPARE(x.imageHeader(),
                 QStringLiteral("10/10 ") + OrloI18n::t(QStringLiteral("photos"), QStringLiteral("en")));
        // An image from the middle is taken, so removing the first or the last by mistake would be
        // noticed. The ids of the others are kept in order before the removal.
        const QUuid third = s.pendingAttachments().at(2).id;
        QList<QUuid> rest;
        for (const PendingImageAttachment &a : s.pendingAttachments()) {
            if (a.id != third) {
                rest << a.id;
            }
        }
        // The controller is given the id as text, so it must be written the way the staging code
        // writes it.
        x.removeImage(OrloAttachmentStaging::uuidText(third));
        QList<QUuid> after;
        for (const PendingImageAttachment &a : s.pendingAttachments()) {
            after << a.id;
        }
        // Compares order as well as content: the remaining images must not be shuffled.
        QCOMPARE(after, rest);
        s.setPendingAttachments({});
        QVERIFY(!x.stripVisible());

        PendingVideoAttachment video;
        video.id = QUuid::createUuid();
        video.fileName = QStringLiteral("clip.mp4");
        // A size of 0 takes the same path as an unknown one would in the meta line and reads "0
        // MB".
        video.originalBytes = 0;
        s.setPendingVideo(video);
        QCOMPARE(x.videoName(), QStringLiteral("clip.mp4"));
        QCOMPARE(x.videoMeta(), OrloComposerExtrasController::metaLine(QStringLiteral("video_attached_badge"),
                                                                       0, QStringLiteral("en")));
        // The video was staged without a thumbnail, which shows as an empty string.
        QCOMPARE(x.videoThumbnail(), QString());
        x.removeVideo();
        QVERIFY(!s.pendingVideo());
        // One light impact for each of the five removals: the quote, the video upload, the file
        // upload, one image and the staged video. Changes made directly on the store add none.
        QCOMPARE(haptics->count(Impact::Light), 5);
    }
};

QTEST_MAIN(tst_OrloComposerRules)
#include "tst_OrloComposerRules.moc"
