// The remote screen's state and decisions: held mouse buttons, panels, the top bar's texts and
// buttons, the connection card, the settings sheet's rows and the life of the screen.

#include "../../remote/RemoteTestEnv.h"
#include "platform/OrloDisplayAwake.h"
#include "platform/OrloFakeHaptics.h"
#include "remote/OrloRemoteCanvasUIView.h"
#include "remote/OrloRemoteTexts.h"
#include "ui/remote/OrloRemoteDesktopModel.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// A screen over a session with fake steps: connect() opens a fake socket.
struct Screen {
    // Declared first, so it is destroyed last: the fake steps and preferences outlive the model
    // built on top of them.
    RemoteTestEnv env;
    std::shared_ptr<OrloFakeHaptics> haptics = std::make_shared<OrloFakeHaptics>();
    std::shared_ptr<OrloFakeDisplayAwake> awake = std::make_shared<OrloFakeDisplayAwake>();
    // Raw pointer to the session, taken out of env's ownership by release(). Tests use it to set
    // session state directly and watch how the model reacts.
    OrloRemoteSessionController *c = nullptr;
    std::unique_ptr<OrloRemoteDesktopModel> model;

    // The fakes are installed before the model is built, so whatever the model does from its first
    // moment goes to them and not to the real platform.
    Screen() {
        OrloHaptics::setCurrent(haptics);
        OrloDisplayAwake::setCurrent(awake);
        c = env.controller.release();
        model = std::make_unique<OrloRemoteDesktopModel>(c);
    }
    // The model goes first, while the fakes are still installed: destroying it releases held
    // buttons, says goodbye and lets the display sleep. Left to normal member destruction, that
    // would run after this body, when the fakes are no longer current.
    ~Screen() {
        model.reset();
        OrloHaptics::setCurrent(nullptr);
        OrloDisplayAwake::setCurrent(nullptr);
    }
    // Pairs a PC, lets every open succeed and shows the screen, which starts the session. The
    // returned link belongs to the fake steps, so callers just look at it.
    FakeRemoteStreamLink *connect() {
        env.prefsEnv.pair(QStringLiteral("http://192.168.1.20:18788"));
        env.steps->opens = [](const QUrl &) {
            return true;
        };
        // Pairing and the open step must be in place by now, because appearing starts the
        // connection with them.
        model->appearedWithPrefs(env.prefs());
        return env.steps->lastLink;
    }
    // "type button x,y" of every mouse message sent, in order.
    static QStringList mice(FakeRemoteStreamLink *link) {
        // Built from everything the link has sent so far. Tests that care about one action clear
        // link->sent just before it.
        QStringList out;
        for (const QJsonObject &o : link->sentObjects()) {
            const QString type = o.value(QLatin1String("type")).toString();
            if (type.startsWith(QLatin1String("mouse_"))) {
                // Numbers are printed in their shortest form, so 0.5 gives "0.5". The expected
                // strings in the tests depend on that.
                out.append(QStringLiteral("%1 %2 %3,%4")
                               .arg(type, o.value(QLatin1String("button")).toString())
                               .arg(o.value(QLatin1String("x")).toDouble())
                               .arg(o.value(QLatin1String("y")).toDouble()));
            } else {
                // Other messages stay in the list as their bare type, so a test can check order
                // across kinds, such as "mouse_up left 0.5,0.5" followed by "bye".
                out.append(type);
            }
        }
        return out;
    }
};

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data. Slots that
// need live state build their own Screen, so a button held in one test or row can't leak into the
// next.
class tst_OrloRemoteDesktopModel : public QObject {
    Q_OBJECT

private slots:
    void startState();
    void leftButtonTable_data();
    void leftButtonTable();
    void rightButton();
    void releaseAll();
    void keyboardReleasesAndSwitchesPanels();
    void trackpadChangeReleases();
    void panels();
    void hudTexts();
    void statusReserve_data();
    void statusReserve();
    void buttonsShownWhen();
    void nextMonitor_data();
    void nextMonitor();
    void overlay();
    void sheetRows();
    void sheetActions();
    void cursorMarker_data();
    void cursorMarker();
    void closeFromBarOrder();
    void closeFromCard();
    void disappearOnDestruction();
    void vietnameseOnlyForVi();
};

void tst_OrloRemoteDesktopModel::startState() {
    Screen s;
    OrloRemoteDesktopModel &m = *s.model;
    QVERIFY(!m.hudCollapsed() && !m.showShortcuts() && !m.showKeyboard() && !m.showSettings());
    QVERIFY(!m.isLeftHoldLocked() && !m.isLeftButtonHeld() && !m.isRightButtonHeld());
    const QVariantList items = m.shortcutItems();
    // The label is what the ribbon shows and the combo is the key name behind it. The two lists
    // are compared separately but in the same order, so position ties "Del" to "delete" and the
    // arrows to "left", "up", "down" and "right".
    QCOMPARE(items.size(), 15);
    QStringList labels;
    QStringList combos;
    for (const QVariant &v : items) {
        labels.append(v.toMap().value(QStringLiteral("label")).toString());
        combos.append(v.toMap().value(QStringLiteral("combo")).toString());
    }
    QCOMPARE(labels, (QStringList{"Esc", "Tab", "Ctrl+C", "Ctrl+V", "Ctrl+Z", "Ctrl+A", "Ctrl+S", "Alt+Tab",
                                  "Win", "Enter", "Del", QString::fromUtf8("←"), QString::fromUtf8("↑"),
                                  QString::fromUtf8("↓"), QString::fromUtf8("→")}));
    QCOMPARE(combos, (QStringList{"escape", "tab", "ctrl+c", "ctrl+v", "ctrl+z", "ctrl+a", "ctrl+s",
                                  "alt+tab", "win", "enter", "delete", "left", "up", "down", "right"}));
}

void tst_OrloRemoteDesktopModel::leftButtonTable_data() {
    // Steps: L+ (Left Click down), L- (up), K (lock tapped). Expected: state after, then messages.
    QTest::addColumn<QStringList>("steps");
    // The hold and the lock are two separate flags over one remote button, so both can be set at
    // once.
    QTest::addColumn<QString>("state"); // "L", "K", "LK" or ""
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("press and release")
        << QStringList{"L+", "L-"} << "" << QStringList{"mouse_down left 0.5,0.5", "mouse_up left 0.5,0.5"};
    QTest::newRow("lock twice") << QStringList{"K", "K"} << ""
                                << QStringList{"mouse_down left 0.5,0.5", "mouse_up left 0.5,0.5"};
    QTest::newRow("locked, press: nothing")
        << QStringList{"K", "L+"} << "LK" << QStringList{"mouse_down left 0.5,0.5"};
    // K sends the down and sets the lock. L+ then adds the hold without a message, since the
    // button is already down on the PC. L- clears both flags with one up, so lifting the finger
    // also ends a lock.
    QTest::newRow("locked, press, release ends both")
        << QStringList{"K", "L+", "L-"} << ""
        << QStringList{"mouse_down left 0.5,0.5", "mouse_up left 0.5,0.5"};
    // This is not symmetric with the case above: tapping the lock sends its own down even though
    // the finger's down has already gone out.
    QTest::newRow("held, lock: a second down")
        << QStringList{"L+", "K"} << "LK"
        << QStringList{"mouse_down left 0.5,0.5", "mouse_down left 0.5,0.5"};
    // Two downs are answered by one up. The second lock tap clears the finger's hold as well,
    // leaving nothing held.
    QTest::newRow("held and locked, lock: up")
        << QStringList{"L+", "K", "K"} << ""
        << QStringList{"mouse_down left 0.5,0.5", "mouse_down left 0.5,0.5", "mouse_up left 0.5,0.5"};
    // A repeated press is ignored, so the PC sees one down however often the press is reported.
    QTest::newRow("pressed again while held")
        << QStringList{"L+", "L+"} << "L" << QStringList{"mouse_down left 0.5,0.5"};
    // A stray release, for example after something else has already let go, sends nothing.
    QTest::newRow("release without press") << QStringList{"L-"} << "" << QStringList{};
}

void tst_OrloRemoteDesktopModel::leftButtonTable() {
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(QStringList, sent);
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    for (const QString &step : steps) {
        if (step == QLatin1String("L+")) {
            s.model->leftDown();
        } else if (step == QLatin1String("L-")) {
            // Any step other than L+ and L- counts as a lock tap, so a misspelt step in the table
            // would run as K.
            s.model->leftUp();
        } else {
            s.model->dragLockTapped();
        }
    }
    // The letters are added in a fixed order, L before K, to match how the table writes its
    // states.
    QString got;
    got += s.model->isLeftButtonHeld() ? "L" : "";
    got += s.model->isLeftHoldLocked() ? "K" : "";
    QCOMPARE(got, state);
    QCOMPARE(Screen::mice(link), sent);
    // The right button is not touched here, so this flag must be true exactly when the left one is
    // held or locked.
    QCOMPARE(s.model->isExternalButtonHeld(), !state.isEmpty());
}

void tst_OrloRemoteDesktopModel::rightButton() {
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    // Moving x alone leaves y at its starting 0.5, which shows that the message carries the
    // current cursor position and not a fixed point.
    s.c->setCursorNx(0.25);
    s.model->rightDown();
    // The repeated down and the repeated up are both ignored: four calls give two messages and two
    // medium impacts.
    s.model->rightDown();
    s.model->rightUp();
    s.model->rightUp();
    QCOMPARE(Screen::mice(link), (QStringList{"mouse_down right 0.25,0.5", "mouse_up right 0.25,0.5"}));
    QCOMPARE(s.haptics->count(OrloHaptics::Impact::Medium), 2);
}

void tst_OrloRemoteDesktopModel::releaseAll() {
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    s.model->releaseAllHeldButtons();
    QVERIFY(link->sent.isEmpty()); // nothing held: nothing sent
    // A lock counts as a held left button, so releasing everything must send its up too. The left
    // button is let go before the right one.
    s.model->dragLockTapped();
    s.model->rightDown();
    link->sent.clear();
    s.model->releaseAllHeldButtons();
    QCOMPARE(Screen::mice(link), (QStringList{"mouse_up left 0.5,0.5", "mouse_up right 0.5,0.5"}));
    QVERIFY(!s.model->isExternalButtonHeld());
}

void tst_OrloRemoteDesktopModel::keyboardReleasesAndSwitchesPanels() {
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    // The mouse bar needs trackpad mode as well as a connection, so without this line the checks
    // on it below would not mean anything.
    s.c->setTrackpadMode(true);
    QVERIFY(s.model->showMouseBar());
    QVERIFY(!s.model->showRibbon());
    s.model->leftDown();
    // Drops the down message, so that the comparison below sees just what opening the keyboard
    // sends.
    link->sent.clear();
    s.model->toggleKeyboard();
    QVERIFY(s.model->showKeyboard());
    QCOMPARE(Screen::mice(link), QStringList{"mouse_up left 0.5,0.5"});
    // The keyboard takes the mouse bar's place. The bar is where a held button would be let go, so
    // a hold left behind would have no visible control to end it.
    QVERIFY(!s.model->showMouseBar());
    QVERIFY(s.model->showRibbon()); // even with the shortcuts off
    // Hiding it releases nothing.
    s.model->rightDown();
    link->sent.clear();
    s.model->setShowKeyboard(false);
    QVERIFY(link->sent.isEmpty());
}

void tst_OrloRemoteDesktopModel::trackpadChangeReleases() {
    // Both directions are tried, because entering and leaving trackpad mode must each let go of a
    // locked button.
    for (const bool start : {false, true}) {
        Screen s;
        FakeRemoteStreamLink *link = s.connect();
        // Set on the session before anything is held, so the up seen below can come from the
        // toggle alone.
        s.c->setTrackpadMode(start);
        s.model->dragLockTapped();
        link->sent.clear();
        s.model->toggleTrackpad();
        QCOMPARE(s.c->trackpadMode(), !start);
        QCOMPARE(Screen::mice(link), QStringList{"mouse_up left 0.5,0.5"});
    }
}

void tst_OrloRemoteDesktopModel::panels() {
    Screen s;
    OrloRemoteDesktopModel &m = *s.model;
    s.c->setTrackpadMode(true);
    // Asking for the shortcuts is remembered but has no visible effect until the session is
    // connected.
    m.setShowShortcuts(true);
    // Not connected: the card only.
    QVERIFY(m.showOverlay());
    QVERIFY(!m.showRibbon() && !m.showMouseBar() && !m.showCursorMarker());
    // Created before connecting so that it catches the changes the connection causes. Their number
    // is left open; the test just needs the views to be told.
    QSignalSpy view(&m, &OrloRemoteDesktopModel::viewChanged);
    s.connect();
    QVERIFY(view.count() > 0);
    QVERIFY(!m.showOverlay());
    // The ribbon and the mouse bar can be up together as long as the keyboard is hidden.
    QVERIFY(m.showRibbon() && m.showMouseBar() && m.showCursorMarker());
}

void tst_OrloRemoteDesktopModel::hudTexts() {
    Screen s;
    OrloRemoteDesktopModel &m = *s.model;
    // No attempt has been made yet, but the pill already reads this: it has one text for every
    // state that is not connected.
    QCOMPARE(m.statusPillText(), QStringLiteral("Connecting"));
    QCOMPARE(m.collapsedPillText(), QStringLiteral("PC"));
    s.connect();
    s.c->setRttMs(12);
    // No greeting has arrived from the PC, so the size is the session's starting value and the
    // frame rate is still 0.
    QCOMPARE(m.statusPillText(), QString::fromUtf8("1920×1080 · 0fps · 12ms"));
    // The collapsed pill shows the frame rate alone, and "PC" while there is no connection.
    QCOMPARE(m.collapsedPillText(), QStringLiteral("0fps"));
    s.c->setLiveFps(60);
    QCOMPARE(m.collapsedPillText(), QStringLiteral("60fps"));
    // After a failure the pill still reads "Connecting".
    s.env.steps->lastLink->breakLink();
    QCOMPARE(m.statusPillText(), QStringLiteral("Connecting"));
}

// The room the status pill keeps: the usual figures all take the same, a wider one its own.
void tst_OrloRemoteDesktopModel::statusReserve_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("rtt");
    QTest::addColumn<QString>("reserve");
    // Each digit is replaced by a zero, and each figure is padded to a minimum: four digits for
    // width, height and round trip, three for the frame rate. 640×360 at 30fps and 105ms therefore
    // reserves the same as 1920×1080 at 0fps and 0ms.
    const QString usual = QString::fromUtf8("0000×0000 · 000fps · 0000ms");
    QTest::newRow("before the greeting") << 1920 << 1080 << 0 << 0 << usual;
    QTest::newRow("small picture, first round trip") << 640 << 360 << 30 << 0 << usual;
    QTest::newRow("slow round trip") << 640 << 360 << 30 << 105 << usual;
    QTest::newRow("widest usual") << 9999 << 9999 << 999 << 9999 << usual;
    // 10000 has five digits, one more than the minimum, so the last figure alone grows and the
    // others keep their usual room.
    QTest::newRow("round trip of ten seconds")
        << 1920 << 1080 << 60 << 10000 << QString::fromUtf8("0000×0000 · 000fps · 00000ms");
    QTest::newRow("a huge picture") << 10240 << 4320 << 60 << 12
                                    << QString::fromUtf8("00000×0000 · 000fps · 0000ms");
}

void tst_OrloRemoteDesktopModel::statusReserve() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(int, rtt);
    QFETCH(QString, reserve);
    // The function is checked by itself first, then through a connected model given the same four
    // figures, so a mistake in passing them on would show.
    QCOMPARE(OrloRemoteDesktopModel::statusReserveFor(width, height, fps, rtt), reserve);
    Screen s;
    s.connect();
    s.c->setStreamWidth(width);
    s.c->setStreamHeight(height);
    s.c->setLiveFps(fps);
    s.c->setRttMs(rtt);
    // The text shown is never longer than the room kept for it, connected or not.
    QCOMPARE(s.model->statusPillReserve(), (QStringList{QStringLiteral("Connecting"), reserve}));
    // This compares characters, not pixels: "640×360 · 30fps · 105ms" has 23 against the 27
    // reserved.
    QVERIFY(s.model->statusPillText().size() <= reserve.size());
}

void tst_OrloRemoteDesktopModel::buttonsShownWhen() {
    Screen s;
    OrloRemoteDesktopModel &m = *s.model;
    QVERIFY(!m.showMonitorButton());
    s.c->setMonitors({{0, QStringLiteral("A"), 1, 1, 60}});
    // One display leaves nothing to switch to, so the button and the settings section stay hidden
    // until a second one is listed.
    QVERIFY(!m.showMonitorButton());
    QVERIFY(!m.showMonitorSection());
    s.c->setMonitors({{0, QStringLiteral("A"), 1, 1, 60}, {1, QStringLiteral("B"), 1, 1, 60}});
    QVERIFY(m.showMonitorButton());
    s.c->setActiveMonitorIndex(1);
    // Index 1 is shown as M2, because people count displays from one.
    QCOMPARE(m.monitorButtonLabel(), QStringLiteral("M2"));
    // The limit is strict: exactly 1.05 still counts as unzoomed, so a tiny accidental pinch does
    // not bring up the reset button.
    s.c->setZoomScale(1.05);
    QVERIFY(!m.showZoomResetButton());
    s.c->setZoomScale(1.06);
    QVERIFY(m.showZoomResetButton());
}

void tst_OrloRemoteDesktopModel::nextMonitor_data() {
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("next"); // -1: nothing
    QTest::newRow("0,1 at 1 wraps to 0") << QList<int>{0, 1} << 1 << 0;
    QTest::newRow("0,1,2 at 0") << QList<int>{0, 1, 2} << 0 << 1;
    // The active value is looked up among the monitors' own indices and the next entry in the list
    // is taken, so numbering that starts at 1 works: 1 is at position 0, and position 1 holds 2.
    QTest::newRow("numbered 1,2 at 1 goes to 2") << QList<int>{1, 2} << 1 << 2;
    QTest::newRow("numbered 1,2 at 2 goes to 1") << QList<int>{1, 2} << 2 << 1;
    // No monitor has index 0, so 0 is taken as a position instead, and the entry after it is 7.
    QTest::newRow("unknown index used as position") << QList<int>{5, 7} << 0 << 7;
    // 3 is neither a known index nor a position in a list of two, so there is no next monitor.
    QTest::newRow("outside the list") << QList<int>{5, 7} << 3 << -1;
    QTest::newRow("empty") << QList<int>{} << 0 << -1;
}

void tst_OrloRemoteDesktopModel::nextMonitor() {
    QFETCH(QList<int>, indices);
    QFETCH(int, active);
    QFETCH(int, next);
    QList<OrloRemoteMonitorInfo> list;
    for (int i : indices) {
        list.append({i, QStringLiteral("D"), 1920, 1080, 60});
    }
    const std::optional<int> got = OrloRemoteDesktopModel::nextMonitorIndex(list, active);
    // An empty result becomes -1 to match the table, which works because no row uses -1 as a real
    // index.
    QCOMPARE(got.value_or(-1), next);
}

void tst_OrloRemoteDesktopModel::overlay() {
    Screen s;
    OrloRemoteDesktopModel &m = *s.model;
    QCOMPARE(m.overlayContent(), QString()); // before the first attempt: nothing
    // The session's state is set by hand here, so the card's choices can be checked one at a time
    // without a connection running.
    s.c->setIsConnecting(true);
    QCOMPARE(m.overlayContent(), QStringLiteral("connecting"));
    QCOMPARE(m.overlayText(), QStringLiteral("Connecting to PC screen..."));
    s.c->setStatusMessage(QStringLiteral("Starting Vistrel on PC..."));
    // A status message from the session replaces the general connecting text.
    QCOMPARE(m.overlayText(), QStringLiteral("Starting Vistrel on PC..."));
    s.c->setErrorMessage(QStringLiteral("boom"));
    QCOMPARE(m.overlayContent(), QStringLiteral("connecting")); // connecting wins over an error
    s.c->setIsConnecting(false);
    QCOMPARE(m.overlayContent(), QStringLiteral("error"));
    QCOMPARE(m.overlayText(), QStringLiteral("boom"));
    // Retry goes back to the spinner at once.
    s.env.prefsEnv.pair(QStringLiteral("http://203.0.113.7:18788"));
    // Holds the open step until release(), so the attempt can't finish before the test is ready
    // for it. connect() is not used here, so no step makes the open succeed and the attempt ends
    // in an error.
    s.env.steps->holdOpens = true;
    s.c->startWithPrefs(s.env.prefs(), QStringLiteral("en"));
    s.env.steps->release();
    QTRY_COMPARE(m.overlayContent(), QStringLiteral("error"));
    s.model->retry();
    // Checked without waiting: the card must have changed by the time retry() returns, or the old
    // error would stay visible after the tap.
    QCOMPARE(m.overlayContent(), QStringLiteral("connecting"));
}

void tst_OrloRemoteDesktopModel::sheetRows() {
    Screen s;
    OrloRemoteDesktopModel &m = *s.model;
    // Collects the labels of the selected rows, so one comparison proves both that the right one
    // is marked and that no other is.
    auto selected = [](const QVariantList &rows) {
        QStringList out;
        for (const QVariant &v : rows) {
            if (v.toMap().value(QStringLiteral("selected")).toBool()) {
                out.append(v.toMap().value(QStringLiteral("label")).toString());
            }
        }
        return out;
    };
    QCOMPARE(selected(m.presetChips()), QStringList{"1080p"});
    QCOMPARE(m.presetChips().last().toMap().value(QStringLiteral("label")).toString(),
             QStringLiteral("Native"));
    QCOMPARE(selected(m.fpsChips()), QStringList{"60"});
    QCOMPARE(selected(m.bitrateChips()), QStringList{}); // 12 is not offered
    QCOMPARE(m.bitrateChips().at(3).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("25M"));
    QCOMPARE(selected(m.codecChips()), QStringList{"HEVC"});
    QVERIFY(m.monitorRows().isEmpty());
    s.c->setMonitors(
        {{0, QStringLiteral("Display 1"), 1920, 1080, 60}, {3, QStringLiteral("Side"), 1280, 1024, 75}});
    // This is the monitor's own index, not its row: 3 marks the second row of two.
    s.c->setActiveMonitorIndex(3);
    const QVariantList rows = m.monitorRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toMap().value(QStringLiteral("text")).toString(),
             QString::fromUtf8("Display 1 (1920×1080 @ 60Hz)"));
    QVERIFY(!rows.at(0).toMap().value(QStringLiteral("active")).toBool());
    QVERIFY(rows.at(1).toMap().value(QStringLiteral("active")).toBool());
    // The chips are built again in the new language. "Native" is a word and gets translated,
    // unlike a label such as "1080p".
    m.setLang(QStringLiteral("vi"));
    QCOMPARE(m.presetChips().last().toMap().value(QStringLiteral("label")).toString(),
             QString::fromUtf8("Gốc"));
}

void tst_OrloRemoteDesktopModel::sheetActions() {
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    s.model->setShowSettings(true);
    s.model->chooseMonitorFromSheet(1);
    QVERIFY(!s.model->showSettings());
    s.model->setShowSettings(true);
    s.model->refreshKeyframeFromSheet();
    QVERIFY(!s.model->showSettings());
    // The messages are compared as raw text. QJsonObject keeps its keys sorted, which is why
    // "monitor" comes before "type". The exact list also proves that opening and closing the sheet
    // sends nothing of its own.
    QCOMPARE(link->sent, (QStringList{R"({"monitor":1,"type":"config"})", R"({"type":"idr"})"}));
}

void tst_OrloRemoteDesktopModel::cursorMarker_data() {
    QTest::addColumn<QSizeF>("pan");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<QPointF>("expected");
    // A 400 x 300 display showing 1920 x 1080: the picture is 400 x 225, centred.
    QTest::newRow("centre") << QSizeF(0, 0) << 1.0 << QPointF(0.5, 0.5) << QPointF(200, 150);
    // The scale is 400 / 1920, which makes the picture 225 high and leaves (300 - 225) / 2 = 37.5
    // above it. The picture's top left corner is therefore at y 37.5, not 0.
    QTest::newRow("top left") << QSizeF(0, 0) << 1.0 << QPointF(0, 0) << QPointF(0, 37.5);
    // Unzoomed, the point is at x 0.25 * 400 = 100 and y 37.5 + 0.75 * 225 = 206.25. Zooming by 2
    // about the centre (200, 150) gives (0, 262.5), and the pan, added after the zoom and not
    // scaled by it, gives (30, 252.5).
    QTest::newRow("zoom 2 with pan") << QSizeF(30, -10) << 2.0 << QPointF(0.25, 0.75) << QPointF(30, 252.5);
}

void tst_OrloRemoteDesktopModel::cursorMarker() {
    QFETCH(QSizeF, pan);
    QFETCH(double, zoom);
    QFETCH(QPointF, cursor);
    QFETCH(QPointF, expected);
    const QPointF at =
        OrloRemoteDesktopModel::cursorMarkerPoint(QSizeF(400, 300), QSizeF(1920, 1080), zoom, pan, cursor);
    QCOMPARE(at, expected);
    // The marker sits where the canvas maps the same point.
    OrloRemoteCanvasUIView v;
    // The canvas is given no picture size, so this comparison relies on its starting size having
    // the same shape as 1920 x 1080.
    v.zoomScale = zoom;
    v.panOffset = pan;
    v.setBounds(QSizeF(400, 300));
    // The canvas maps the opposite way, from display to picture, so getting the cursor back proves
    // the two agree. If they drifted apart, clicks would land beside the marker.
    QCOMPARE(v.normalizedPoint(at), cursor);
}

void tst_OrloRemoteDesktopModel::closeFromBarOrder() {
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    QVERIFY(s.awake->keepsAwake());
    QSignalSpy dismissed(s.model.get(), &OrloRemoteDesktopModel::dismissRequested);
    s.model->dragLockTapped();
    link->sent.clear();
    s.model->closeFromBar();
    // The order matters: the button has to go up while the link is still open, or the PC would be
    // left with it pressed. The goodbye follows, and then the link closes.
    QCOMPARE(Screen::mice(link), (QStringList{"mouse_up left 0.5,0.5", "bye"}));
    // 1000 is the WebSocket code for a normal closure.
    QCOMPARE(link->closedWith, 1000);
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(!s.awake->keepsAwake());
    // The screen going away afterwards says nothing more.
    s.model->disappeared();
    // Still the same two messages, so closing and then disappearing is harmless and the view may
    // do both.
    QCOMPARE(link->sent.size(), 2);
}

void tst_OrloRemoteDesktopModel::closeFromCard() {
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    QSignalSpy dismissed(s.model.get(), &OrloRemoteDesktopModel::dismissRequested);
    // Counted beforehand so that the check covers the card's button alone, whatever connecting may
    // have added.
    const int before = s.haptics->impacts.size();
    s.model->closeFromCard();
    // Unlike the bar's button, the card's closes the session without a goodbye, even though this
    // link is up.
    QVERIFY(!link->sentTypes().contains(QStringLiteral("bye")));
    QCOMPARE(dismissed.count(), 1);
    QCOMPARE(s.haptics->impacts.size(), before); // no feedback on the card's buttons
    QVERIFY(s.c->isClosed());
}

void tst_OrloRemoteDesktopModel::disappearOnDestruction() {
    Screen s;
    FakeRemoteStreamLink *link = s.connect();
    s.c->setTrackpadMode(true);
    s.model->rightDown();
    link->sent.clear();
    // A QPointer becomes null if the link is deleted, so the check after the reset fails cleanly
    // instead of reading freed memory.
    const QPointer<FakeRemoteStreamLink> watch(link);
    s.model.reset(); // the screen is destroyed without a close button
    QVERIFY(watch);
    // Destroying the model takes the same path as a normal close: the held button goes up, then
    // the goodbye is sent. Screen's destructor later resets an already empty pointer, which does
    // nothing.
    QCOMPARE(Screen::mice(watch), (QStringList{"mouse_up right 0.5,0.5", "bye"}));
    QCOMPARE(watch->closedWith, 1000);
    QVERIFY(!s.awake->keepsAwake());
}

void tst_OrloRemoteDesktopModel::vietnameseOnlyForVi() {
    Screen s;
    OrloRemoteDesktopModel &m = *s.model;
    m.setLang(QStringLiteral("vi"));
    QCOMPARE(m.t(QStringLiteral("Shortcuts")), QString::fromUtf8("Phím tắt"));
    QCOMPARE(m.t(QStringLiteral("Trackpad")), QString::fromUtf8("Chuột ảo"));
    QCOMPARE(m.statusPillText(), QString::fromUtf8("Đang kết nối"));
    QCOMPARE(m.texts().value(QStringLiteral("Keys")).toString(), QString::fromUtf8("Phím"));
    // Created after the first language change, so it counts the switch to "vi-VN" alone.
    QSignalSpy texts(&m, &OrloRemoteDesktopModel::langChanged);
    m.setLang(QStringLiteral("vi-VN"));
    QCOMPARE(texts.count(), 1);
    // The match is on exactly "vi". A regional tag such as "vi-VN" gets the English texts.
    QCOMPARE(m.t(QStringLiteral("Shortcuts")), QStringLiteral("Shortcuts"));
    QCOMPARE(m.texts().value(QStringLiteral("Keys")).toString(), QStringLiteral("Keys"));
    // Every text the views use is in the table.
    for (const QString &view :
         {QStringLiteral("RemoteTopHudBar.qml"), QStringLiteral("RemoteConnectionOverlay.qml"),
          QStringLiteral("RemoteShortcutRibbon.qml"), QStringLiteral("RemoteTrackpadMouseBar.qml"),
          QStringLiteral("RemoteSettingsSheet.qml")}) {
        QFile f(QStringLiteral(OVALIN_SOURCE_DIR "/src/ui/remote/") + view);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Every string literal looked up in texts[...].
        static const QRegularExpression call(QStringLiteral("\\.texts\\[([^\\[\\]]*)\\]"));
        // Takes every quoted string inside the brackets, so a lookup that chooses between two
        // texts has both of them checked.
        static const QRegularExpression literal(QStringLiteral("\"([^\"]+)\""));
        int count = 0;
        for (auto calls = call.globalMatch(text); calls.hasNext();) {
            const QString args = calls.next().captured(1);
            for (auto lits = literal.globalMatch(args); lits.hasNext();) {
                const QString english = lits.next().captured(1);
                // The message names the view and the text, since one loop covers several files and
                // a bare failure would not say which entry is absent from the table.
                QVERIFY2(OrloRemoteTexts::englishTexts().contains(english),
                         qPrintable(view + ": " + english));
                ++count;
            }
        }
        // Without this, a view whose lookups no longer fit the pattern would pass with nothing
        // checked.
        QVERIFY2(count > 0, qPrintable(view));
    }
}

// Supplies main() and runs the slots in the order they are declared. The moc file is included
// below because a Q_OBJECT class declared in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(tst_OrloRemoteDesktopModel)
#include "tst_OrloRemoteDesktopModel.moc"
