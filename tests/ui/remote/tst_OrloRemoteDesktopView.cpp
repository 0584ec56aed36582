// The remote-desktop screen driven like a finger would, against a store paired with a fake PC whose
// fake remote-screen add-on streams a real picture on 127.0.0.1.

#include "FakeRemoteAddon.h"
#include "platform/OrloDisplayAwake.h"
#include "remote/OrloRemoteSessionController.h"
#include "remote/OrloRemoteTexts.h"
#include "remote/OrloRemoteVideoRenderer.h"
#include "store/OrloAppStore.h"
#include "StoreRig.h"
#include "ui/remote/OrloRemoteDesktopModel.h"
#include "ViewDriver.h"

#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Live {
    StoreRig rig;
    std::unique_ptr<FakeRemoteAddon> addon;
    std::shared_ptr<OrloFakeDisplayAwake> awake = std::make_shared<OrloFakeDisplayAwake>();
    ViewDriver d{&rig.store()};

    explicit Live(bool video = true) {
        OrloDisplayAwake::setCurrent(awake);
        FakeRemoteAddon::Options o;
        o.streamVideo = video;
        addon = std::make_unique<FakeRemoteAddon>(o);
    }
    ~Live() { OrloDisplayAwake::setCurrent(nullptr); }

    // A phone-sized window by default; the top bar scrolls when it is wider than that.
    bool start(QSize window = QSize(390, 844)) {
        if (!rig.ready() || !addon->start()) {
            return false;
        }
        addon->installOn(&rig.pc());
        d.setDark(true);
        return d.load(QStringLiteral("OrloRemoteDesktopView"), {}, window);
    }
    OrloRemoteDesktopModel *screen() const {
        return qobject_cast<OrloRemoteDesktopModel *>(d.view()->property("screen").value<QObject *>());
    }
    OrloRemoteSessionController *controller() const { return screen()->controller(); }
    bool visible(const char *name) {
        QQuickItem *item = d.find(QString::fromLatin1(name));
        if (!item || !item->isVisible()) {
            return false;
        }
        for (QQuickItem *p = item; p; p = p->parentItem()) {
            if (!p->isVisible() || p->opacity() <= 0.01) {
                return false;
            }
        }
        return true;
    }
    QString text(const char *name) {
        QQuickItem *item = d.find(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }
    // The stream settings have slid all the way up.
    bool settingsAtRest() {
        QQuickItem *panel = d.find(QStringLiteral("remoteSettingsPanel"));
        return panel && panel->parentItem() &&
               qAbs(panel->y() - (panel->parentItem()->height() - panel->height())) < 0.5;
    }
};

} // namespace

class tst_OrloRemoteDesktopView : public QObject {
    Q_OBJECT

private slots:
    void connectsAndShowsThePicture();
    void touchOnThePicture();
    void keysAndShortcuts();
    void trackpadMouseBar();
    void hudButtonsHoldStill_data();
    void hudButtonsHoldStill();
    void settingsSheet();
    void settingsSheetClosesSendingNothing_data();
    void settingsSheetClosesSendingNothing();
    void lossRetryAndClose();
    void hidingSaysGoodbye();
    void standInWindowOpensIt();
};

void tst_OrloRemoteDesktopView::connectsAndShowsThePicture() {
    Live live;
    QVERIFY2(live.start(), qPrintable(live.d.errors() + live.addon->clipError()));
    QVERIFY(live.awake->keepsAwake());
    // The card shows while connecting.
    QVERIFY(live.visible("connectionCard") || live.controller()->isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    QVERIFY(!live.visible("connectionCard"));
    QTRY_VERIFY_WITH_TIMEOUT(live.d.find(QStringLiteral("remoteCanvas"))->property("hasPicture").toBool(),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(live.text("hudStatusText").startsWith(QString::fromUtf8("640×360 · ")), 5000);
    // The picture is drawn (also by the software scene graph): the middle is not black.
    live.d.settle();
    const QImage shot = live.d.grab();
    const QRect picture =
        live.d.find(QStringLiteral("remoteCanvas"))->property("pictureRect").toRectF().toRect();
    QVERIFY(picture.width() > 300);
    int lit = 0;
    for (int x = picture.left() + 10; x < picture.right() - 10; x += 20) {
        const QColor c = shot.pixelColor(QPoint(x, picture.center().y()) * shot.devicePixelRatio());
        lit += (c.red() + c.green() + c.blue() > 60) ? 1 : 0;
    }
    QVERIFY2(lit > 5, qPrintable(QString::number(lit)));
    QVERIFY(live.d.errors().isEmpty() || !live.d.errors().contains(QLatin1String("rror")));
}

void tst_OrloRemoteDesktopView::touchOnThePicture() {
    Live live(false);
    QVERIFY2(live.start(), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    QQuickItem *canvas = live.d.find(QStringLiteral("remoteCanvas"));
    const QRectF picture = canvas->property("pictureRect").toRectF();
    // A tap in the middle of the picture is a left click there (after the double-tap wait).
    live.d.clickAt(canvas->mapToScene(picture.center()));
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_click")));
    const QJsonObject click = live.addon->receivedOfType(QStringLiteral("mouse_click")).first();
    QCOMPARE(click.value(QLatin1String("x")).toDouble(), 0.5);
    QCOMPARE(click.value(QLatin1String("button")).toString(), QStringLiteral("left"));
    // A drag presses, moves and releases the left button.
    const QPointF from = canvas->mapToScene(picture.center());
    live.d.drag(from, from + QPointF(80, 0));
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_up")));
    QCOMPARE(live.addon->receivedOfType(QStringLiteral("mouse_down")).size(), 1);
    QVERIFY(live.addon->receivedOfType(QStringLiteral("mouse_move")).size() >= 1);
    QVERIFY(
        live.addon->receivedOfType(QStringLiteral("mouse_up")).first().value(QLatin1String("x")).toDouble() >
        0.6);
    // The mouse wheel scrolls.
    QWheelEvent wheel(from, canvas->window()->mapToGlobal(from), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas->window(), &wheel);
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_wheel")));
    QCOMPARE(
        live.addon->receivedOfType(QStringLiteral("mouse_wheel")).first().value(QLatin1String("dy")).toInt(),
        2);
}

void tst_OrloRemoteDesktopView::keysAndShortcuts() {
    Live live(false);
    QVERIFY2(live.start(), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    QVERIFY(!live.visible("shortcutRibbon"));
    QVERIFY(live.d.click(QStringLiteral("hudKeys")));
    QVERIFY(live.screen()->showKeyboard());
    QTRY_VERIFY(live.visible("shortcutRibbon"));
    QTRY_VERIFY(live.d.find(QStringLiteral("keyboardBridge"))->hasActiveFocus());
    ViewDriver::wait(300); // the ribbon slides in
    live.d.type(QStringLiteral("hi"));
    live.d.key(Qt::Key_Return);
    live.d.key(Qt::Key_Backspace);
    QVERIFY(live.addon->waitForType(QStringLiteral("key_combo"), 2));
    QStringList typed;
    for (const QJsonObject &o : live.addon->receivedOfType(QStringLiteral("key_text"))) {
        typed.append(o.value(QLatin1String("text")).toString());
    }
    QCOMPARE(typed, (QStringList{"h", "i"}));
    QVERIFY(live.d.click(QStringLiteral("shortcut_ctrl+c")));
    QVERIFY(live.addon->waitForType(QStringLiteral("key_combo"), 3));
    QStringList combos;
    for (const QJsonObject &o : live.addon->receivedOfType(QStringLiteral("key_combo"))) {
        combos.append(o.value(QLatin1String("keys")).toString());
    }
    QCOMPARE(combos, (QStringList{"enter", "backspace", "ctrl+c"}));
    QVERIFY(live.d.haptics().count(OrloHaptics::Impact::Light) >= 2);
    // The ribbon's own toggle hides the keyboard again.
    QVERIFY(live.d.click(QStringLiteral("ribbonKeyboardToggle")));
    QVERIFY(!live.screen()->showKeyboard());
}

void tst_OrloRemoteDesktopView::trackpadMouseBar() {
    Live live(false);
    QVERIFY2(live.start(), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    QVERIFY(live.d.click(QStringLiteral("hudTrackpad")));
    QVERIFY(live.controller()->trackpadMode());
    QTRY_VERIFY(live.visible("trackpadMouseBar"));
    QVERIFY(live.visible("cursorMarker"));
    ViewDriver::wait(300); // the bar slides in
    // Hold the left button for as long as the pointer rests on it.
    QQuickItem *left = live.d.find(QStringLiteral("holdLeft"));
    const QPoint at = ViewDriver::centerOf(left).toPoint();
    QTest::mousePress(live.d.window(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_down")));
    QVERIFY(live.screen()->isLeftButtonHeld());
    QVERIFY(left->property("lit").toBool());
    QTest::mouseRelease(live.d.window(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_up")));
    // The drag lock keeps it down until tapped again.
    QVERIFY(live.d.click(QStringLiteral("dragLock")));
    QVERIFY(live.screen()->isLeftHoldLocked());
    QVERIFY(left->property("lit").toBool());
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_down"), 2));
    // Leaving trackpad mode lets go of it.
    QVERIFY(live.d.click(QStringLiteral("hudTrackpad")));
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_up"), 2));
    QVERIFY(!live.screen()->isLeftHoldLocked());
}

void tst_OrloRemoteDesktopView::hudButtonsHoldStill_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("phone") << QSize(390, 844);
    QTest::newRow("wide") << QSize(900, 844);
}

// The status pill's figures change with the PC's greeting and every round trip; the buttons after it
// stay where they are, so a tap aimed at one lands on it.
void tst_OrloRemoteDesktopView::hudButtonsHoldStill() {
    QFETCH(QSize, window);
    Live live(false);
    QVERIFY2(live.start(window), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    QTRY_COMPARE(live.controller()->monitors().size(), 2);
    QTRY_VERIFY(live.text("hudStatusText").startsWith(QString::fromUtf8("640×360 · ")));
    const QStringList buttons{QStringLiteral("hudStatusPill"), QStringLiteral("hudTrackpad"),
                              QStringLiteral("hudKeys"),       QStringLiteral("hudShortcuts"),
                              QStringLiteral("hudAudio"),      QStringLiteral("hudPrivacy"),
                              QStringLiteral("hudMonitor"),    QStringLiteral("hudSettings"),
                              QStringLiteral("hudCollapse"),   QStringLiteral("hudClose")};
    const auto places = [&] {
        live.d.settle();
        QStringList out;
        for (const QString &name : buttons) {
            QQuickItem *item = live.d.find(name);
            const QRectF r =
                item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(name)
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
        }
        return out;
    };
    const QStringList before = places();
    // Round trips of different widths, and a greeting with a larger picture.
    const auto check = [&](const QString &ending) {
        QTRY_VERIFY2(live.text("hudStatusText").endsWith(ending), qPrintable(live.text("hudStatusText")));
        QCOMPARE(places(), before);
    };
    live.controller()->setRttMs(0);
    check(QStringLiteral(" · 0ms"));
    live.controller()->setRttMs(105);
    check(QStringLiteral(" · 105ms"));
    live.controller()->setRttMs(2400);
    check(QStringLiteral(" · 2400ms"));
    live.addon->sendJson(QJsonObject{{"type", "hello"}, {"width", 3840}, {"height", 2160}});
    QTRY_VERIFY(live.text("hudStatusText").startsWith(QString::fromUtf8("3840×2160 · ")));
    QCOMPARE(places(), before);
    live.controller()->setLiveFps(120);
    live.controller()->setRttMs(7);
    check(QStringLiteral(" · 7ms"));
    live.addon->sendJson(QJsonObject{{"type", "hello"}, {"width", 800}, {"height", 600}});
    QTRY_VERIFY(live.text("hudStatusText").startsWith(QString::fromUtf8("800×600 · ")));
    QCOMPARE(places(), before);
}

void tst_OrloRemoteDesktopView::settingsSheet() {
    Live live(false);
    QVERIFY2(live.start(QSize(900, 844)), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    QTRY_COMPARE(live.controller()->monitors().size(), 2);
    QVERIFY(live.d.click(QStringLiteral("hudSettings")));
    QVERIFY(live.screen()->showSettings());
    QTRY_VERIFY(live.settingsAtRest()); // the sheet slides up
    QVERIFY(live.d.click(QStringLiteral("fps_30")));
    QVERIFY(live.d.click(QStringLiteral("bitrate_25")));
    QVERIFY(live.d.click(QStringLiteral("codec_h264")));
    QVERIFY(live.d.click(QString::fromUtf8("preset_Gốc")));
    QVERIFY(live.addon->waitForType(QStringLiteral("config"), 4));
    QCOMPARE(live.controller()->targetFps(), 30);
    QCOMPARE(live.controller()->targetBitrate(), 25);
    QCOMPARE(live.controller()->targetCodec(), QStringLiteral("h264"));
    const QJsonObject size = live.addon->receivedOfType(QStringLiteral("config")).at(3);
    QCOMPARE(size.value(QLatin1String("max_w")).toInt(), 0);
    // The privacy switch flips at once and is confirmed by the PC.
    QVERIFY(live.d.click(QStringLiteral("privacySwitch")));
    QVERIFY(live.controller()->privacyEnabled());
    QVERIFY(live.addon->waitForType(QStringLiteral("privacy")));
    QVERIFY(live.screen()->showSettings()); // choices above keep the sheet open
    // Choosing a display closes it.
    QVERIFY(live.d.click(QStringLiteral("monitor_1")));
    QVERIFY(!live.screen()->showSettings());
    QCOMPARE(live.controller()->activeMonitorIndex(), 1);
    // Taps on the sheet never reached the picture.
    QVERIFY(live.addon->receivedOfType(QStringLiteral("mouse_click")).isEmpty());
}

void tst_OrloRemoteDesktopView::settingsSheetClosesSendingNothing_data() {
    QTest::addColumn<bool>("keyboardUp");
    QTest::addColumn<bool>("escape");
    QTest::newRow("Done") << false << false;
    QTest::newRow("Done over the keyboard") << true << false;
    QTest::newRow("Escape") << false << true;
    QTest::newRow("Escape over the keyboard") << true << true;
}

// "Done" and Escape (the desktop's own way to dismiss a sheet) close the stream settings, each time,
// and send the PC nothing; Escape closes the sheet rather than going to the PC as a key.
void tst_OrloRemoteDesktopView::settingsSheetClosesSendingNothing() {
    QFETCH(bool, keyboardUp);
    QFETCH(bool, escape);
    Live live(false);
    QVERIFY2(live.start(QSize(900, 844)), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    QTRY_COMPARE(live.controller()->monitors().size(), 2);
    if (keyboardUp) {
        QVERIFY(live.d.click(QStringLiteral("hudKeys")));
        QTRY_VERIFY(live.d.find(QStringLiteral("keyboardBridge"))->hasActiveFocus());
    }
    // What reached the PC, but for the link's own pings.
    auto sent = [&live] {
        QStringList out = live.addon->receivedTypes();
        out.removeAll(QStringLiteral("ping"));
        return out;
    };
    QQuickItem *sheet = live.d.find(QStringLiteral("remoteSettingsSheet"));
    QVERIFY(sheet);
    for (int round = 1; round <= 3; ++round) {
        QVERIFY(live.d.click(QStringLiteral("hudSettings")));
        QVERIFY(live.screen()->showSettings());
        QTRY_VERIFY(live.settingsAtRest()); // the sheet slides up
        QVERIFY(live.visible("settingsDone"));
        const QStringList before = sent();
        if (escape) {
            live.d.key(Qt::Key_Escape);
        } else {
            QVERIFY(live.d.click(QStringLiteral("settingsDone")));
        }
        QVERIFY2(!live.screen()->showSettings(), qPrintable(QStringLiteral("round %1").arg(round)));
        QTRY_VERIFY(!sheet->isVisible()); // slid away
        live.d.wait(300);
        QCOMPARE(sent(), before);
    }
    QVERIFY(live.addon->receivedOfType(QStringLiteral("key_combo")).isEmpty());
    QVERIFY(live.addon->receivedOfType(QStringLiteral("mouse_click")).isEmpty());
}

void tst_OrloRemoteDesktopView::lossRetryAndClose() {
    Live live(false);
    QVERIFY2(live.start(QSize(900, 600)), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    live.addon->dropClients();
    QTRY_VERIFY_WITH_TIMEOUT(live.visible("connectionCard"), 5000);
    QTRY_COMPARE(live.text("overlayError"), OrloRemoteTexts::lostText());
    QVERIFY(live.d.click(QStringLiteral("overlayRetry")));
    QTRY_VERIFY2_WITH_TIMEOUT(live.controller()->isConnected(),
                              qPrintable(QStringLiteral("connecting %1, status \"%2\", error \"%3\", "
                                                        "status requests %4, sockets %5")
                                             .arg(live.controller()->isConnecting())
                                             .arg(live.controller()->statusMessage(),
                                                  live.controller()->errorMessageValue().toString())
                                             .arg(live.addon->statusRequests())
                                             .arg(live.addon->connections().size())),
                              10000);
    QCOMPARE(live.addon->connections().size(), 2);
    // The close button sits at the end of the bar's row, after the status pill, whose text grows with
    // the PC's greeting (picture size, displays) just after the link is up and with each measured
    // round trip ("0ms", then "12ms", or "105ms" on a slow run): the button moves along, and a tap
    // that straddles such a change starts on it and ends beside it. Tap once the greeting is in, just
    // after an answered ping; the next one is two seconds away.
    QTRY_VERIFY(live.text("hudStatusText").startsWith(QString::fromUtf8("640×360 · ")));
    QTRY_VERIFY(live.visible("hudMonitor"));
    const qsizetype pings = live.addon->receivedOfType(QStringLiteral("ping")).size();
    QTRY_VERIFY(live.addon->receivedOfType(QStringLiteral("ping")).size() > pings);
    live.d.wait(100); // its answer is in
    // The bar's close button: goodbye, then dismissed.
    QSignalSpy dismissed(live.d.view(), SIGNAL(dismiss()));
    QVERIFY(live.d.click(QStringLiteral("hudClose")));
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(live.addon->waitForType(QStringLiteral("bye")));
    QVERIFY(!live.awake->keepsAwake());
    QCOMPARE(live.d.haptics().count(OrloHaptics::Impact::Medium), 1);
}

void tst_OrloRemoteDesktopView::hidingSaysGoodbye() {
    Live live(false);
    QVERIFY2(live.start(), qPrintable(live.d.errors()));
    QTRY_VERIFY_WITH_TIMEOUT(live.controller()->isConnected(), 10000);
    live.screen()->dragLockTapped();
    QVERIFY(live.addon->waitForType(QStringLiteral("mouse_down")));
    live.d.view()->setVisible(false);
    QVERIFY(live.addon->waitForType(QStringLiteral("bye")));
    const QStringList types = live.addon->receivedTypes();
    QCOMPARE(types.mid(types.size() - 2), (QStringList{"mouse_up", "bye"}));
    QVERIFY(!live.awake->keepsAwake());
}

void tst_OrloRemoteDesktopView::standInWindowOpensIt() {
    StoreRig rig;
    QVERIFY(rig.ready());
    ViewDriver driver(&rig.store()); // registers the module
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject *>(&rig.store())}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Ovalin/Main.qml")));
    QVERIFY(!engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The header's remote-desktop button (there while the PC is connected) opens the cover that holds
    // the remote desktop.
    auto *cover = window->findChild<QObject *>(QStringLiteral("remoteDesktopCover"));
    QVERIFY(cover && !cover->property("active").toBool());
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = window->findChild<QQuickItem *>(QStringLiteral("remoteDesktopButton"))) &&
                button->isVisible() && button->width() > 0);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QVERIFY(cover->property("active").toBool());
    QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("remoteDesktopView")));
    QQuickItem *view = window->findChild<QQuickItem *>(QStringLiteral("remoteDesktopView"));
    QCOMPARE(view->property("lang").toString(), QStringLiteral("en"));
    // Its close asks the window to take it away again.
    QVERIFY(QMetaObject::invokeMethod(view, "dismiss"));
    QTRY_VERIFY(!cover->property("active").toBool());
}

QTEST_MAIN(tst_OrloRemoteDesktopView)
#include "tst_OrloRemoteDesktopView.moc"
