// Every screen as a screen reader and the keyboard meet it. For each screen of the table below, every
// visible item that acts on a press (found by walking the item tree, see AccessibilityAudit) has an
// accessible interface with a control's role, a name and its Press or Toggle action; Tab reaches each
// of them and nothing hidden; Space or Return on each runs what a tap runs. Then a few keys checked for
// what they do to the store and the fake PC.
//
// Adding a screen is one row in screens().

#include "AccessibilityAudit.h"
#include "FakeRemoteAddon.h"
#include "PairingQuestionScene.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloCameraAccess.h"
#include "records/OrloPrefs.h"
#include "records/OrloQrPayload.h"
#include "store/OrloAppStore.h"
#include "ui/kit/OrloFocusRing.h"
#include "ui/settings/OrloSettingsSheetController.h"
#include "ui/voice/OrloPersonalVoiceSheetController.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace AccessibilityAudit;

namespace {

struct Scene {
    StoreRig &rig;
    QVariantMap props;
    QSize size{390, 844};
    std::function<void(ViewDriver &)> afterLoad;
    std::shared_ptr<void> keep; // what the scene needs alive (a fake add-on)
};

struct Screen {
    QString name;
    QString component; // a type of module Ovalin, or a whole QML document
    std::function<void(Scene &)> setup = {};
    std::function<void(StoreRig::Options &)> options = {};
};

const char *const kVoices = R"({"ok":true,"voices":[{"id":"a","name":"Anna","lang":"en","takes_fused":5},
    {"id":"b","name":"Bảo","lang":"vi","takes_fused":5}],"active_assistant_voice":"pv:b","limit":3})";

OrloQrPayload pairingLink() {
    OrloQrPayload p;
    p.app = QStringLiteral("ovalin");
    p.name = QStringLiteral("Studio PC");
    p.lan = QStringLiteral("http://127.0.0.1:8765");
    p.tok = QStringLiteral("a11y-token");
    p.pcId = QStringLiteral("studio-pc-7f3a");
    return p;
}

void clickNamed(ViewDriver &d, const char *objectName) {
    QVERIFY2(d.click(QString::fromLatin1(objectName)), objectName);
    ViewDriver::wait(350); // menus and sheets finish opening
}

QList<Screen> screens() {
    return {
        {"pairing-question", kPairingQuestionScene,
         [](Scene &s) {
             s.rig.store().offerPendingPairing(pairingLink());
             s.size = {390, 640};
             s.afterLoad = [](ViewDriver &) {
                 ViewDriver::wait(300);
             };
         },
         [](StoreRig::Options &o) {
             o.paired = false;
             o.connect = false;
         }},
        {"chat-unpaired",
         "ContentView",
         {},
         [](StoreRig::Options &o) {
             o.paired = false;
         }},
        {"chat-header-feed-composer", "ContentView",
         [](Scene &s) { QVERIFY(s.rig.openConversation(QStringLiteral("media"))); },
         [](StoreRig::Options &o) {
             o.media = true;
         }},
        {"chat-composer-typing", "ContentView",
         [](Scene &s) {
             s.afterLoad = [](ViewDriver &d) {
                 // The draft typed on an earlier load is kept: the field then shows already.
                 QQuickItem *voiceFace = d.find(QStringLiteral("voiceCenterSurface"));
                 if (voiceFace && voiceFace->isVisible())
                     clickNamed(d, "voiceCenterSurface");
                 QVERIFY(d.focus(QStringLiteral("composerTextEdit")));
                 d.type(QStringLiteral("Hello there"));
             };
         }},
        {"chat-header-menu", "ContentView",
         [](Scene &s) {
             s.afterLoad = [](ViewDriver &d) {
                 clickNamed(d, "connectionChip");
             };
         }},
        {"chat-drawer-open", "ContentView",
         [](Scene &s) {
             s.afterLoad = [](ViewDriver &d) {
                 clickNamed(d, "drawerButton");
             };
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        // A sheet over the chat: Tab stays on the sheet (the chat under it takes no focus).
        {"chat-settings-sheet", "ContentView",
         [](Scene &s) {
             s.afterLoad = [](ViewDriver &d) {
                 QObject *ctl = d.view()->property("controller").value<QObject *>();
                 QVERIFY(ctl && QMetaObject::invokeMethod(ctl, "presentSheetNamed",
                                                          Q_ARG(QString, QStringLiteral("settings"))));
                 ViewDriver::wait(500);
             };
         }},
        {"composer-menu", "OrloLiquidCapsuleView",
         [](Scene &s) {
             s.size = {390, 300};
             s.afterLoad = [](ViewDriver &d) {
                 clickNamed(d, "attachmentMenuButton");
             };
         }},
        {"scroll-to-latest", "OrloScrollToLatestButton",
         [](Scene &s) {
             s.size = {60, 60};
             s.props["hasUnread"] = true;
         }},
        {"drawer", "OrloDrawerAndFlipView",
         [](Scene &s) {
             s.props["isOpen"] = true;
             s.afterLoad = [](ViewDriver &) {
                 ViewDriver::wait(400);
             };
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"settings-account", "OrloSettingsSheetView",
         [](Scene &s) {
             s.afterLoad = [](ViewDriver &d) {
                 auto *ctl = d.view()->property("controller").value<OrloSettingsSheetController *>();
                 QVERIFY(ctl);
                 ctl->setShowAccountHubExpanded(true);
                 ctl->setActiveHubTab(1);
             };
         }},
        {"settings-pcs", "OrloSettingsSheetView",
         [](Scene &s) {
             SavedPcProfile laptop;
             laptop.pcId = QStringLiteral("laptop-7f3a9c2e51d04b86");
             laptop.name = QStringLiteral("Travel Laptop");
             laptop.lan = QStringLiteral("http://127.0.0.1:9");
             laptop.token = QStringLiteral("tok-laptop");
             s.rig.prefs().setSavedPcs(s.rig.prefs().savedPcs() << laptop);
             s.size = {390, 2400};
             s.afterLoad = [](ViewDriver &d) {
                 auto *ctl = d.view()->property("controller").value<OrloSettingsSheetController *>();
                 QVERIFY(ctl);
                 ctl->setShowAccountHubExpanded(true);
                 ctl->setActiveHubTab(2);
             };
         }},
        {"qr-pairing", "QrScannerSheetView",
         [](Scene &s) {
             OrloCameraAccess::setCurrent(nullptr);
             s.size = {390, 760};
         }},
        {"manual-pairing", "ManualPairingSheetView",
         [](Scene &s) {
             s.size = {390, 780};
         }},
        {"image-studio", "ImagePreviewCropSheet",
         [](Scene &s) {
             QImage picture(640, 480, QImage::Format_RGB32);
             picture.fill(QColor(0x4a, 0x90, 0xd9));
             s.rig.store().addPendingImage(picture);
             s.props["attachmentId"] =
                 s.rig.store().pendingAttachments().last().id.toString(QUuid::WithoutBraces);
             s.size = {390, 760};
         }},
        {"personal-voice", "OrloPersonalVoiceSheet",
         [](Scene &s) {
             s.rig.pc().setReply("GET", "/api/personal-voices",
                                 FakePc::Reply::json(QJsonDocument::fromJson(kVoices).object()));
             s.size = {390, 640};
             s.afterLoad = [](ViewDriver &d) {
                 auto *c = qobject_cast<OrloPersonalVoiceSheetController *>(
                     d.view()->property("controller").value<QObject *>());
                 QVERIFY(c && QTest::qWaitFor([c] { return !c->isLoadingList(); }, 10000));
             };
         }},
        {"devices", "OrloDevicesSheetView",
         [](Scene &s) {
             auto phone = [](const QString &id, const QString &name) {
                 return QJsonObject{{"device_id", id}, {"name", name},       {"platform", "ios"},
                                    {"last_seen", 0},  {"registered", true}, {"locked", false},
                                    {"revoked", false}};
             };
             s.rig.pc().setReply(
                 "GET", "/api/devices",
                 FakePc::Reply::json(QJsonObject{
                     {"ok", true},
                     {"devices", QJsonArray{phone(s.rig.prefs().deviceId(), QStringLiteral("Anna's phone")),
                                            phone(QStringLiteral("b4e0f6a2-2c9d-4a57-8f13-6e2d9c0a7b55"),
                                                  QStringLiteral("Pixel 8"))}}}));
             s.size = {390, 520};
             s.afterLoad = [&rig = s.rig](ViewDriver &) {
                 QVERIFY(QTest::qWaitFor(
                     [&rig] { return !rig.store().isDevicesBusy() && rig.store().devicesList().size() == 2; },
                     5000));
             };
         }},
        {"feedback", "OrloFeedbackSheetView",
         [](Scene &s) {
             s.size = {390, 760};
         }},
        {"remote-screen", "OrloRemoteDesktopView",
         [](Scene &s) {
             s.size = {844, 390};
             FakeRemoteAddon::Options o;
             o.streamVideo = false;
             o.streamAudio = false;
             auto addon = std::make_shared<FakeRemoteAddon>(o);
             QVERIFY2(addon->start(), qPrintable(addon->clipError()));
             addon->setSilent(true);
             addon->installOn(&s.rig.pc());
             s.keep = addon;
             s.afterLoad = [](ViewDriver &) {
                 ViewDriver::wait(300);
             };
         }},
    };
}

// The signal that a tap on this control runs, so that a key can be checked to run the same.
const char *activationSignal(const QObject *item) {
    const QMetaObject *mo = item->metaObject();
    for (const char *signature : {"activated()", "clicked()", "pressed()", "down()"}) {
        if (mo->indexOfSignal(signature) >= 0)
            return signature;
    }
    return nullptr;
}

class Loaded {
public:
    Loaded(const Screen &screen, StoreRig &rig, Scene &scene) : m_driver(&rig.store()) {
        const bool inline_ = screen.component.trimmed().startsWith(QLatin1String("import"));
        m_ok = inline_ ? m_driver.loadSource(screen.component.toUtf8(), scene.props, scene.size)
                       : m_driver.load(screen.component, scene.props, scene.size);
        if (m_ok && scene.afterLoad)
            scene.afterLoad(m_driver);
        // As when a screen reader starts: the toolkit's controls made so far take their roles now (the
        // offscreen platform has no accessibility bus that would say so at their making).
        QAccessible::setActive(true);
        ViewDriver::wait(150);
        m_driver.settle();
    }
    bool ok() const { return m_ok; }
    ViewDriver &driver() { return m_driver; }
    QQuickWindow *window() const { return m_driver.window(); }

private:
    ViewDriver m_driver;
    bool m_ok = false;
};

} // namespace

class tst_OrloAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void screen_data();
    void screen();
    void pairingReturnDecidesNothing();
    void pressActionsDoWhatATapDoes();
    void switchesToggleByKey();
    void drawerTakesTheKeyboard();
    void sendByKeyboard();
};

void tst_OrloAccessibility::initTestCase() {
    QAccessible::setActive(true);
}

void tst_OrloAccessibility::screen_data() {
    QTest::addColumn<int>("index");
    const QList<Screen> all = screens();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all[i].name)) << i;
}

void tst_OrloAccessibility::screen() {
    QFETCH(int, index);
    const Screen screen = screens().at(index);
    StoreRig::Options options;
    if (screen.options)
        screen.options(options);
    auto rig = std::make_unique<StoreRig>(options);
    QVERIFY2(rig->ready(), "the store did not reach the fake PC");
    auto scene = std::make_unique<Scene>(Scene{*rig, {}, {390, 844}, {}, {}});
    if (screen.setup)
        screen.setup(*scene);
    if (QTest::currentTestFailed())
        return;

    QList<Control> found;
    QList<QQuickItem *> chain;
    QStringList faults;
    QStringList names;
    QList<QList<int>> covered; // under an open popup, which keeps the keyboard
    {
        Loaded view(screen, *rig, *scene);
        QVERIFY2(view.ok(), qPrintable(view.driver().errors()));
        if (QTest::currentTestFailed())
            return;
        found = controls(view.window());
        QVERIFY2(!found.isEmpty(), "the screen shows no control");
        faults << interfaceFaults(found);

        // Tab reaches every control, and only what shows.
        QList<QQuickItem *> hidden;
        chain = tabChain(view.window(), &hidden);
        // An open popup (a menu, a dialog) keeps Tab inside it: what it covers need not be reached.
        const QQuickItem *popup = nullptr;
        for (const QQuickItem *p = chain.isEmpty() ? nullptr : chain.first(); p; p = p->parentItem()) {
            if (p->inherits("QQuickPopupItem"))
                popup = p;
        }
        for (const Control &c : found) {
            if (popup && !popup->isAncestorOf(c.item)) {
                covered << c.path;
                continue;
            }
            if (!chain.contains(c.item.data()))
                faults << QStringLiteral("%1 (%2): not reached by Tab").arg(describe(c.item), c.kind);
        }
        for (QQuickItem *item : hidden)
            faults << QStringLiteral("Tab reaches %1, which does not show").arg(describe(item));
        // The focused control shows the ring (the toolkit's own controls show their own focus).
        for (const Control &c : found) {
            if (c.editable || c.kind == QLatin1String("button") || !chain.contains(c.item.data()))
                continue;
            c.item->forceActiveFocus(Qt::TabFocusReason);
            OrloFocusRing *ring = OrloFocusRing::of(view.window());
            if (!ring || ring->target() != c.item.data() || !ring->isVisible())
                faults << QStringLiteral("%1: no focus ring while focused").arg(describe(c.item));
            break;
        }
        for (const Control &c : found)
            names << describe(c.item);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // Space or Return on each control runs what a tap runs. Each key gets the screen anew, as the
    // press may have taken it elsewhere; a press that changed the store for good gets a new store too.
    for (int i = 0; i < found.size(); ++i) {
        if (found[i].editable || covered.contains(found[i].path))
            continue;
        const int key = (i % 2 == 0) ? Qt::Key_Space : Qt::Key_Return;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt == 1) {
                scene.reset();
                rig = std::make_unique<StoreRig>(options);
                QVERIFY(rig->ready());
                scene = std::make_unique<Scene>(Scene{*rig, {}, {390, 844}, {}, {}});
                if (screen.setup)
                    screen.setup(*scene);
            }
            Loaded view(screen, *rig, *scene);
            QVERIFY2(view.ok(), qPrintable(view.driver().errors()));
            QQuickItem *item = itemAt(view.window(), found[i].path);
            if (!item || describe(item) != names[i]) {
                QVERIFY2(attempt == 0, qPrintable(QStringLiteral("%1 did not come back").arg(names[i])));
                continue;
            }
            const char *signal = activationSignal(item);
            QVERIFY2(signal, qPrintable(names[i] + QStringLiteral(": no signal a tap runs")));
            QSignalSpy acted(item, QByteArray(QByteArray("2") + signal).constData());
            // Reach it by Tab, as a person would.
            startFocus(view.window());
            bool reached = false;
            for (int step = 0; step < 2 * chain.size() + 10 && !reached; ++step) {
                QTest::keyClick(view.window(), Qt::Key_Tab);
                reached = view.window()->activeFocusItem() == item;
            }
            if (!reached && attempt == 0)
                continue; // an earlier press may have changed what the screen offers: a new store
            QVERIFY2(reached, qPrintable(names[i] + QStringLiteral(": not reached by Tab")));
            QTest::keyClick(view.window(), Qt::Key(key));
            QVERIFY2(acted.count() == 1,
                     qPrintable(QStringLiteral("%1: %2 ran it %3 times")
                                    .arg(names[i], key == Qt::Key_Space ? "Space" : "Return")
                                    .arg(acted.count())));
            break;
        }
    }
}

// The pairing question is a trust decision: Return with nothing focused does not pair; Pair reached by
// Tab and pressed does.
void tst_OrloAccessibility::pairingReturnDecidesNothing() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    rig.store().offerPendingPairing(pairingLink());
    ViewDriver d(&rig.store());
    QVERIFY2(d.loadSource(kPairingQuestionScene, {}, {390, 640}), qPrintable(d.errors()));
    ViewDriver::wait(300);
    QQuickItem *pair = d.find(QStringLiteral("pairingConfirmButton"));
    QVERIFY(pair);
    d.key(Qt::Key_Return);
    d.key(Qt::Key_Enter);
    d.key(Qt::Key_Space);
    ViewDriver::wait(100);
    QVERIFY(rig.store().pendingPairing().has_value());
    QVERIFY(!rig.prefs().isPaired());

    // Tab to "Pair" (the pressable that covers it) and press Space.
    bool reached = false;
    for (int i = 0; i < 10 && !reached; ++i) {
        d.key(Qt::Key_Tab);
        QQuickItem *f = d.window()->activeFocusItem();
        reached = f && f->parentItem() == pair;
    }
    QVERIFY(reached);
    d.key(Qt::Key_Space);
    QTRY_VERIFY(!rig.store().pendingPairing().has_value());
    QTRY_VERIFY(rig.prefs().isPaired());
}

QAccessibleInterface *interfaceNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> todo{root};
    while (!todo.isEmpty()) {
        QQuickItem *item = todo.takeFirst();
        if (item->isVisible()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            if (iface && iface->text(QAccessible::Name) == name && iface->actionInterface())
                return iface;
        }
        todo << item->childItems();
    }
    return nullptr;
}

// A screen reader's Press on the header's "Session" opens the drawer, on "Scroll to latest" asks to
// scroll.
void tst_OrloAccessibility::pressActionsDoWhatATapDoes() {
    StoreRig rig;
    QVERIFY(rig.ready());
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("ContentView"), {}, {390, 844}), qPrintable(d.errors()));
    QObject *ctl = d.view()->property("controller").value<QObject *>();
    QVERIFY(ctl);
    QVERIFY(!ctl->property("isDrawerOpen").toBool());
    QAccessibleInterface *session = interfaceNamed(d.window()->contentItem(), QStringLiteral("Session"));
    QVERIFY(session);
    QCOMPARE(session->role(), QAccessible::Button);
    session->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(ctl->property("isDrawerOpen").toBool());

    ViewDriver s;
    QVERIFY2(s.load(QStringLiteral("OrloScrollToLatestButton"), {}, {60, 60}), qPrintable(s.errors()));
    QSignalSpy pressed(s.view(), SIGNAL(pressed()));
    QAccessibleInterface *latest = interfaceNamed(s.view(), QStringLiteral("Scroll to latest"));
    QVERIFY(latest);
    latest->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(pressed.count(), 1);
}

// A settings switch has its checked state, and Space flips the setting it shows.
void tst_OrloAccessibility::switchesToggleByKey() {
    StoreRig rig;
    QVERIFY(rig.ready());
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("OrloSettingsSheetView"), {}, {390, 2400}), qPrintable(d.errors()));
    ViewDriver::wait(200);
    QQuickItem *track = d.find(QStringLiteral("switch_continuousVoice"));
    QVERIFY(track);
    QQuickItem *toggle = nullptr;
    for (QQuickItem *child : track->childItems()) {
        if (child->inherits("QQuickMouseArea"))
            toggle = child;
    }
    QVERIFY(toggle);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(toggle);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::CheckBox);
    QVERIFY(iface->state().checkable);
    const bool before = rig.prefs().continuousVoice();
    QCOMPARE(bool(iface->state().checked), before);
    toggle->forceActiveFocus(Qt::TabFocusReason);
    d.key(Qt::Key_Space);
    QTRY_COMPARE(rig.prefs().continuousVoice(), !before);
    QTRY_COMPARE(bool(iface->state().checked), !before);
    // And a screen reader's Toggle flips it back.
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QTRY_COMPARE(rig.prefs().continuousVoice(), before);
}

// Return on "Session" opens the drawer with the keyboard in it; Tab goes on inside; Escape closes it.
void tst_OrloAccessibility::drawerTakesTheKeyboard() {
    StoreRig rig;
    QVERIFY(rig.ready());
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("ContentView"), {}, {390, 844}), qPrintable(d.errors()));
    QObject *ctl = d.view()->property("controller").value<QObject *>();
    QQuickItem *button = d.find(QStringLiteral("drawerButton"));
    QVERIFY(ctl && button);
    startFocus(d.window());
    bool reached = false;
    for (int i = 0; i < 30 && !reached; ++i) {
        d.key(Qt::Key_Tab);
        QQuickItem *f = d.window()->activeFocusItem();
        reached = f && f->parentItem() == button;
    }
    QVERIFY(reached);
    d.key(Qt::Key_Return);
    QTRY_VERIFY(ctl->property("isDrawerOpen").toBool());
    QQuickItem *panel = d.find(QStringLiteral("drawerPanel"));
    QVERIFY(panel);
    d.key(Qt::Key_Tab);
    QTRY_VERIFY(d.window()->activeFocusItem() && panel->isAncestorOf(d.window()->activeFocusItem()));
    d.key(Qt::Key_Escape);
    QTRY_VERIFY(!ctl->property("isDrawerOpen").toBool());
}

// Typed, then Send reached by Tab and pressed by Return: the PC gets the message.
void tst_OrloAccessibility::sendByKeyboard() {
    StoreRig rig;
    QVERIFY(rig.ready());
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("ContentView"), {}, {390, 844}), qPrintable(d.errors()));
    QVERIFY(d.click(QStringLiteral("voiceCenterSurface")));
    QVERIFY(d.focus(QStringLiteral("composerTextEdit")));
    d.type(QStringLiteral("Sent by keys"));
    QQuickItem *send = d.find(QStringLiteral("capsuleButton_send"));
    QTRY_VERIFY(send && send->isVisible());
    // The Tab order is the table's business; here the press. Focus leaving the field keeps the draft
    // and the Send button.
    QQuickItem *pressable = nullptr;
    for (QQuickItem *child : send->childItems()) {
        if (child->inherits("QQuickMouseArea"))
            pressable = child;
    }
    QVERIFY(pressable);
    pressable->forceActiveFocus(Qt::TabFocusReason);
    d.settle();
    QVERIFY(send->isVisible());
    QVERIFY(pressable->hasActiveFocus());
    const int before = int(rig.pc().requestsTo(QStringLiteral("/api/orlo/text")).size());
    d.key(Qt::Key_Return);
    QTRY_VERIFY(rig.pc().requestsTo(QStringLiteral("/api/orlo/text")).size() > before);
}

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    tst_OrloAccessibility test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloAccessibility.moc"
