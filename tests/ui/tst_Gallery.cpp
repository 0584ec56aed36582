// The gallery: every kit screen drawn in the light and dark theme, in English and Japanese, written to
// <build>/gallery/<screen>-<light|dark>-<en|ja>.png at twice the size. A blank picture fails.
//
// Adding a screen is one row in screens() below:
//
//     {"segment-bar", "OrloLiquidSegmentBar", [](GalleryScene &s) {
//          s.props["options"] = ...;            // properties of the view besides store, palette, lang
//          s.props["selectedId"] = "b";
//          s.size = {390, 0};                   // window size; 0 takes the view's implicit size
//      }},
//
// - component: a type of module Ovalin by name, or a whole QML document (starting with "import") that
//   puts several views or states side by side.
// - setup (optional) runs once per screen and language, before its two pictures, on a fresh real
//   OrloAppStore paired with a fake PC (s.rig: connected, conversation list loaded;
//   s.rig.conversation() scripts the PC, s.rig.store() stages attachments and so on; call
//   s.rig.reloadConversations() after changing the PC's list). Ask for the richer conversation seed
//   with s.options.projects before anything else (s.options is read before the rig exists: set it in
//   the row's `options` lambda, see below).
// - options (optional): StoreRig options for the screen (unpaired, projects, ...).
// - s.afterLoad (optional) drives the loaded view before each picture (open a menu, type a draft).
// - s.done (optional) undoes what setup installed for the whole program (a clock for views, ...).
//
// Each picture language gets its own store, made in that language (setup runs once per language); the
// view gets palette and lang.
// Run a single screen with: tst_Gallery render:<screen>.

#include "FakeRemoteAddon.h"
#include "PairingQuestionScene.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "intents/OrloIntentWindow.h"
#include "intents/OrloSiriBridge.h"
#include "platform/OrloCameraAccess.h"
#include "platform/OrloCameraCapture.h"
#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakeCameraAccess.h"
#include "platform/OrloFakeCameraCapture.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"
#include "records/OrloQrPayload.h"
#include "remote/OrloRemoteSessionController.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"
#include "ui/kit/OrloKit.h"
#include "ui/media/ImagePreviewCropSheetController.h"
#include "ui/media/ManualPairingSheetController.h"
#include "ui/media/QrScannerSheetController.h"
#include "ui/media/StudioGeometry.h"
#include "ui/remote/OrloRemoteDesktopModel.h"
#include "ui/settings/OrloSettingsSheetController.h"
#include "ui/voice/OrloPersonalVoiceSheetController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

struct GalleryScene {
    StoreRig &rig;
    QVariantMap props;
    QSize size{390, 0};
    std::function<void(ViewDriver &)> afterLoad;
    // Runs once the language's pictures are taken (or given up), to undo what setup installed.
    std::function<void()> done = {};
};

struct GalleryScreen {
    QString name;
    QString component;
    std::function<void(GalleryScene &)> setup = {};
    std::function<void(StoreRig::Options &)> options = {};
    QStringList langs = {}; // the picture languages; English and Japanese when empty
};

namespace {

// The eleven named glass surfaces over a striped backdrop that their blur shows through.
const char *const kGlassShowcase = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property string lang
    implicitWidth: 390
    implicitHeight: column.height + 32
    Item {
        id: stripes
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: root.palette.bgPrimary }
        Repeater {
            model: 12
            Rectangle {
                required property int index
                x: -40; y: index * 52; width: 480; height: 18; rotation: -12; opacity: 0.55
                color: [root.palette.accentBlue, root.palette.accentGreen, root.palette.accentRed][index % 3]
            }
        }
    }
    Column {
        id: column
        x: 18; y: 16; spacing: 12
        Repeater {
            model: ["toast", "liveTaskStrip", "headerCircleButton", "titleCapsule", "connectionChip",
                    "statusPill", "composerInput", "attachmentMenuButton", "replyQuoteBanner",
                    "stagedAttachmentsStrip", "voiceListCard"]
            Row {
                required property string modelData
                spacing: 12
                OrloGlassModifier {
                    id: glass
                    preset: modelData
                    palette: root.palette
                    backdrop: stripes
                    width: shape === "circle" ? 46 : 230
                    height: shape === "circle" ? 46 : (shape === "capsule" ? 38 : 50)
                    Text {
                        anchors.centerIn: parent
                        text: glass.shape === "circle" ? OrloKit.symbol("plus") : OrloKit.t("New conversation", root.lang)
                        font: glass.shape === "circle" ? OrloKit.font("symbol", 22) : OrloKit.font("system", 14, Font.Medium)
                        color: root.palette.textPrimary
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    font: OrloKit.font("system", 11)
                    color: root.palette.textSecondary
                }
            }
        }
    }
}
)";

// The ask action's window state over a bridge of its own (settings and secrets beside the rig's),
// reaching the rig's fake PC; lives as long as the rig's store.
struct IntentScene : QObject {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    OrloMemorySecureStore secure;
    OrloSiriBridge bridge{&settings, &secure};
    OrloIntentWindow *intent = nullptr;

    IntentScene(StoreRig &rig, std::optional<QString> prompt) : QObject(&rig.store()) {
        settings.setValue(QLatin1String(OrloPrefs::kLanUrl), rig.pc().baseUrl());
        settings.setValue(QLatin1String(OrloPrefs::kLangOverride), QStringLiteral("en"));
        secure.setItem(QLatin1String(OrloPrefs::kAuthToken), rig.prefs().authToken());
        intent = new OrloIntentWindow(OrloIntentCommand::Kind::Ask, &bridge, std::move(prompt), this);
        intent->start();
    }
};
// ---- Header bar and composer ----

QImage galleryPicture(QColor a, QColor b) {
    QImage img(240, 180, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 240, 180);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 255, 255, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(150, 70), 34, 34);
    return img;
}

// Everything the composer can carry: a quote, three pictures, a file and a video.
void stageEverything(StoreRig &rig) {
    OrloAppStore &s = rig.store();
    s.setActiveReplyQuote(
        OrloMessage(3, 1, QStringLiteral("assistant"), QString(),
                    QStringLiteral("Here is the <orlo>plan</orlo> for tomorrow's trip,\nwith "
                                   "three stops and a late lunch"),
                    0, {}, {}, {}, {}, {}, std::nullopt, {}));
    s.addPendingImage(galleryPicture(QColor("#F2994A"), QColor("#EB5757")));
    s.addPendingImage(galleryPicture(QColor("#56CCF2"), QColor("#2F80ED")));
    s.addPendingImage(galleryPicture(QColor("#6FCF97"), QColor("#219653")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarterly-report.pdf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(1048576, 'x'));
    f.close();
    s.stagePendingFile(QUrl::fromLocalFile(path));
    PendingVideoAttachment video;
    video.id = QUuid::createUuid();
    video.fileName = QStringLiteral("beach.mov");
    video.originalBytes = 24 * 1048576;
    video.thumbnail = galleryPicture(QColor("#2D9CDB"), QColor("#F2C94C"));
    s.setPendingVideo(video);
}

void openCapsuleTyping(ViewDriver &d, const QString &text) {
    d.click(QStringLiteral("voiceCenterSurface"));
    d.type(text);
}

// Segment bars (plain, tinted, long titles, no known selection) and chip bars (symbols, scrolling).
const char *const kSelectorsShowcase = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property string lang
    implicitWidth: 390
    implicitHeight: column.height + 32
    Column {
        id: column
        x: 16; y: 16; width: parent.width - 32; spacing: 14
        OrloLiquidSegmentBar {
            width: parent.width
            palette: root.palette
            options: [{id: "system", title: OrloKit.t("System", root.lang)},
                      {id: "light", title: OrloKit.t("Light", root.lang)},
                      {id: "dark", title: OrloKit.t("Dark", root.lang)}]
            selectedId: "dark"
        }
        OrloLiquidSegmentBar {
            width: parent.width
            palette: root.palette
            accentTinted: true
            options: [{id: "orlo", title: "Orlo"}, {id: "ide", title: "IDE"}]
            selectedId: "orlo"
        }
        OrloLiquidSegmentBar {
            width: parent.width
            palette: root.palette
            options: [{id: "a", title: OrloKit.t("New conversation", root.lang)},
                      {id: "b", title: "Conversations"},
                      {id: "c", title: "A title far too long for one segment"}]
            selectedId: "b"
        }
        OrloLiquidSegmentBar {
            width: parent.width
            palette: root.palette
            options: [{id: "a", title: OrloKit.t("Pinned", root.lang)}, {id: "b", title: OrloKit.t("Recent", root.lang)}]
            selectedId: "no such option"
        }
        OrloLiquidHorizontalChipBar {
            width: parent.width + 32; x: -16
            palette: root.palette
            options: [{id: "ALL", title: OrloKit.t("project_filter_all", root.lang)},
                      {id: "ovalin-core", title: "ovalin-core", icon: "folder.fill"},
                      {id: "website", title: "website", icon: "folder.fill"},
                      {id: "__OUTSIDE_PROJECT__", title: OrloKit.t("project_filter_outside", root.lang), icon: "tray"}]
            selectedId: "ovalin-core"
        }
        OrloLiquidHorizontalChipBar {
            width: parent.width + 32; x: -16
            palette: root.palette
            options: [{id: "en", title: "English"}, {id: "vi", title: "Tiếng Việt"}, {id: "fr", title: "Français"},
                      {id: "de", title: "Deutsch"}, {id: "ja", title: "日本語"}, {id: "ko", title: "한국어"},
                      {id: "zh", title: "中文"}]
            selectedId: root.lang
        }
    }
}
)";

// The wordmark in every jewel state, each on the title capsule's glass.
const char *const kWordmarkShowcase = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property string lang
    implicitWidth: 390
    implicitHeight: column.height + 32
    Column {
        id: column
        x: 20; y: 16; spacing: 14
        Repeater {
            model: [{label: "connected, idle", connected: true, state: "idle", rec: false, speak: false},
                    {label: "thinking", connected: true, state: "Thinking", rec: false, speak: false},
                    {label: "speaking", connected: true, state: "idle", rec: false, speak: true},
                    {label: "listening", connected: true, state: "speaking", rec: true, speak: false},
                    {label: "not connected", connected: false, state: "idle", rec: false, speak: false}]
            Row {
                required property var modelData
                spacing: 14
                OrloGlassModifier {
                    preset: "titleCapsule"
                    palette: root.palette
                    width: mark.implicitWidth + 24
                    height: mark.implicitHeight + 12
                    OrloBrandWordmarkView {
                        id: mark
                        anchors.centerIn: parent
                        palette: root.palette
                        connected: modelData.connected
                        serverState: modelData.state
                        isRecording: modelData.rec
                        isSpeaking: modelData.speak
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    font: OrloKit.font("system", 12)
                    color: root.palette.textSecondary
                }
            }
        }
    }
}
)";
// A status line as the PC sends it, in the language the picture's store was made in (the PC speaks the
// user's language too).
QString pcStatus(StoreRig &rig, const char *english, const char *japanese) {
    return QString::fromUtf8(rig.store().effectiveLang() == QLatin1String("ja") ? japanese : english);
}

// Whether the chat screen's feed still holds its end in view after opening (it jumps back when moved).
bool feedHoldsItsEnd(ViewDriver &d) {
    QObject *controller = d.view()->property("controller").value<QObject *>();
    return controller && controller->property("isHoldingEnd").toBool();
}

// An empty conversation of the fake PC, made the active one.
bool openEmptyConversation(StoreRig &rig) {
    rig.conversation().putMessages(QStringLiteral("empty"), QStringLiteral("Empty"), {});
    rig.store().selectConversation(QStringLiteral("empty"));
    return QTest::qWaitFor([&] {
        return rig.store().activeCid() == QLatin1String("empty") && rig.store().messages().isEmpty();
    });
}

// The personal-voice sheet: the PC's list, the set handed out for an enrolment and a fake microphone.
const char *kPvList = R"({"ok":true,"voices":[{"id":"a","name":"Anna","lang":"en","takes_fused":5},
    {"id":"b","name":"Bảo","lang":"vi","takes_fused":5}],"active_assistant_voice":"pv:b","limit":3})";
const char *kPvChallenge =
    R"({"ok":true,"challenge_id":"ch1","total_steps":5,"otp_digits":"4821","expires_in_sec":300,
    "steps":[{"step_index":1,"kind":"consent_otp","text":"I confirm this is my voice: 4 8 2 1","otp_digits":"4821"},
             {"step_index":2,"text":"The morning light fell softly on the quiet river."}]})";

std::shared_ptr<OrloFakeAudioInput> pvMic() {
    static auto input = std::make_shared<OrloFakeAudioInput>();
    return input;
}

// Seconds of a spoken-like tone into the fake microphone; the meter polls between blocks.
void pvSpeak(double seconds, bool metered) {
    for (int k = 0; k < int(seconds / 0.05); ++k) {
        pvMic()->deliver(OrloFakeAudioInput::tone(180 + 40 * (k % 5), 0.05 + 0.04 * (k % 7), 2400));
        if (metered)
            ViewDriver::wait(55);
    }
}

void pvScript(StoreRig &rig, const char *list, bool withKey) {
    rig.pc().setReply("GET", "/api/personal-voices",
                      FakePc::Reply::json(QJsonDocument::fromJson(list).object()));
    rig.pc().setReply("POST", "/api/personal-voices/challenge",
                      FakePc::Reply::json(QJsonDocument::fromJson(kPvChallenge).object()));
    if (withKey) {
        const QString key = QString::fromLatin1(QByteArray(32, 'g').toBase64());
        rig.pc().setE2eeKey(key.toLatin1());
        rig.prefs().setE2eeKeyB64(key);
    }
    OrloPersonalVoiceSheetController::setAudioForViews(pvMic(),
                                                       std::make_shared<OrloFakeAudioPlayerFactory>());
}

OrloPersonalVoiceSheetController *pvController(ViewDriver &d) {
    return qobject_cast<OrloPersonalVoiceSheetController *>(
        d.view()->property("controller").value<QObject *>());
}

// Consents given and the set received: the record screen.
void pvToRecord(ViewDriver &d) {
    auto *c = pvController(d);
    QVERIFY(c);
    c->startCreate();
    c->setConsentOwner(true);
    c->setConsentNoImpersonation(true);
    c->setConsentResponsibility(true);
    c->requestChallengeAndEnterRecordStep();
    QVERIFY(QTest::qWaitFor([c] { return c->step() == OrloPersonalVoiceSheetController::Record; }, 10000));
}

// The drawer's painted pieces at a fixed clock: halos in four states, spectrum rows, the Google badge.
const char *const kHaloShowcase = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property string lang
    implicitWidth: 330
    implicitHeight: 340
    Grid {
        anchors.centerIn: parent
        columns: 2
        spacing: 12
        Repeater {
            model: [["listening", 0.9], ["thinking", 0.6], ["speaking", 0.4], ["idle", 0.0]]
            Column {
                required property var modelData
                spacing: 2
                OrloParticleHaloCanvas {
                    width: 144; height: 144
                    state: parent.modelData[0]
                    intensity: parent.modelData[1]
                    palette: root.palette
                    clockRunning: false
                    clock: 1000
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: parent.modelData[0]
                    font: OrloKit.font("system", 11)
                    color: root.palette.textMuted
                }
            }
        }
    }
}
)";

const char *const kSpectrumShowcase = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property string lang
    implicitWidth: 240
    implicitHeight: 200
    readonly property var weights: [0.46, 0.68, 0.88, 1.0, 0.94, 1.0, 0.86, 0.66, 0.44]
    Column {
        anchors.centerIn: parent
        spacing: 14
        OrloVoiceSpectrumView {
            levels: [0, 0, 0, 0, 0, 0, 0, 0, 0]; weights: root.weights; active: false
            barColor: root.palette.textMuted; clockRunning: false; clock: 3.1
        }
        OrloVoiceSpectrumView {
            levels: [0.2, 0.5, 0.8, 1.0, 0.7, 0.9, 0.6, 0.3, 0.1]; weights: root.weights; active: true
            barColor: root.palette.accentRed; clockRunning: false; clock: 3.1
        }
        OrloVoiceSpectrumView {
            levels: [0.35, 0.35]; weights: root.weights; active: true
            barColor: root.palette.accentBlue; clockRunning: false; clock: 7.4
        }
        Row {
            spacing: 16
            OrloGoogleBadgeView { }
            OrloGoogleBadgeView { scale: 3; transformOrigin: Item.TopLeft }
        }
    }
}
)";

// The in-window file picker over a folder of pictures, two of them picked.
const char *const kFilePickerPanel = R"qml(
import QtQuick
import Ovalin
Item {
    id: root
    property QtObject store
    property var palette
    property string lang
    property url folder
    implicitWidth: 390
    implicitHeight: 640
    Rectangle { anchors.fill: parent; color: root.palette.bgPrimary }
    OrloFilePickerPanel {
        id: panel
        colors: root.palette
        lang: root.lang
        title: OrloKit.t("Photo Library", root.lang)
        startFolder: root.folder
        nameFilters: ["Images (*.jpg *.png)"]
        maxCount: 6
    }
    // A popup opens once the view is in its window.
    Timer {
        running: true
        interval: 10
        onTriggered: panel.open()
    }
}
)qml";

// The save panel over a Downloads folder, once with the file's name offered and once asking before an
// existing file is replaced.
const char *const kFileSavePanel = R"qml(
import QtQuick
import Ovalin
Item {
    id: root
    property QtObject store
    property var palette
    property string lang
    property url folder
    property bool replace: false
    implicitWidth: 390
    implicitHeight: 640
    Rectangle { anchors.fill: parent; color: root.palette.bgPrimary }
    OrloFilePickerPanel {
        id: panel
        colors: root.palette
        lang: root.lang
        title: OrloKit.t("share_sheet_save", root.lang)
        startFolder: root.folder
        saveMode: true
        suggestedName: root.replace ? "Trip report.pdf" : "Quarterly figures 2026.xlsx"
    }
    Timer {
        running: true
        interval: 10
        onTriggered: {
            panel.open()
            if (root.replace)
                panel.save()
        }
    }
}
)qml";

// A folder of a few pictures and a subfolder, made once under the build folder.
QUrl galleryPictureFolder() {
    const QString path = QStringLiteral(OVALIN_BINARY_DIR "/gallery-files/Pictures");
    QDir dir(path);
    dir.mkpath(QStringLiteral("Holiday"));
    const QList<QColor> colors{QColor("#e07a3a"), QColor("#3a8ee0"), QColor("#59b36b"), QColor("#b35995")};
    for (int i = 0; i < colors.size(); ++i) {
        const QString file = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(2041 + i));
        if (QFileInfo::exists(file))
            continue;
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(colors.at(i));
        image.save(file);
    }
    return QUrl::fromLocalFile(path);
}

// A Downloads folder with two folders and a few files, made once under the build folder.
QUrl galleryDownloadsFolder() {
    const QString path = QStringLiteral(OVALIN_BINARY_DIR "/gallery-files/Downloads");
    QDir dir(path);
    for (const char *folder : {"Invoices", "Receipts"})
        dir.mkpath(QString::fromLatin1(folder));
    for (const char *file : {"Trip report.pdf", "notes.txt", "boarding pass.pdf"}) {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("gallery");
    }
    return QUrl::fromLocalFile(path);
}

OrloQrPayload galleryPairingLink(bool encrypted) {
    OrloQrPayload p;
    p.app = QStringLiteral("ovalin");
    p.name = QStringLiteral("Studio PC");
    p.lan = QStringLiteral("http://127.0.0.1:8765");
    p.ts = QStringLiteral("http://127.0.0.2:8765");
    p.tok = QStringLiteral("gallery-token");
    p.pcId = QStringLiteral("studio-pc-7f3a");
    if (encrypted)
        p.ek = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    return p;
}

const char *const kScopeBarAlone = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property QtObject store
    property var palette
    property string lang
    implicitWidth: 360
    implicitHeight: 60
    OrloDrawerScopeBar {
        anchors.centerIn: parent
        width: parent.width - 32
        store: root.store
        palette: root.palette
        lang: root.lang
    }
}
)";

SavedPcProfile spareProfile() {
    SavedPcProfile p;
    p.pcId = QStringLiteral("spare-pc");
    p.name = QStringLiteral("Spare laptop");
    p.lan = QStringLiteral("http://127.0.0.1:9");
    p.token = QStringLiteral("spare-token");
    return p;
}

// Opens one of the drawer's dialogs on the conversation with this cid.
std::function<void(ViewDriver &)> openDrawerDialog(StoreRig &rig, const QString &action, const QString &cid) {
    return [&rig, action, cid](ViewDriver &d) {
        for (const OrloConversation &c : rig.store().conversations()) {
            if (c.cid == cid) {
                QMetaObject::invokeMethod(d.view(), "runRowAction", Q_ARG(QVariant, action),
                                          Q_ARG(QVariant, QVariant::fromValue(c)), Q_ARG(QVariant, c.title));
            }
        }
        ViewDriver::wait(300);
    };
}

// The remote desktop against a fake remote-screen add-on on the rig's PC: `streaming` sends the
// test picture; `silent` leaves the session connecting. `arrange` sets the screen up once the state
// wanted is reached (a picture on screen, or the failure text).
std::function<void(GalleryScene &)> remoteScene(bool streaming, bool silent,
                                                std::function<void(OrloRemoteDesktopModel &)> arrange = {},
                                                bool waitForFailure = false) {
    return [=](GalleryScene &s) {
        s.size = {844, 390};
        std::shared_ptr<FakeRemoteAddon> addon;
        if (streaming || silent) {
            FakeRemoteAddon::Options o;
            o.streamVideo = streaming;
            o.streamAudio = false;
            o.size = QSize(1280, 720);
            addon = std::make_shared<FakeRemoteAddon>(o);
            QVERIFY2(addon->start(), qPrintable(addon->clipError()));
            addon->setSilent(silent);
            addon->installOn(&s.rig.pc());
        }
        s.afterLoad = [addon, streaming, arrange, waitForFailure](ViewDriver &d) {
            auto *screen =
                qobject_cast<OrloRemoteDesktopModel *>(d.view()->property("screen").value<QObject *>());
            QVERIFY(screen);
            OrloRemoteSessionController *c = screen->controller();
            if (streaming) {
                QVERIFY(QTest::qWaitFor(
                    [d = &d] {
                        return d->find(QStringLiteral("remoteCanvas"))->property("hasPicture").toBool();
                    },
                    10000));
                QVERIFY(QTest::qWaitFor([c] { return c->liveFps() > 0; }, 3000));
                c->setRttMs(14);
            }
            if (waitForFailure) {
                QVERIFY(QTest::qWaitFor([c] { return !c->isConnecting() && c->errorMessage(); }, 15000));
            }
            if (arrange) {
                arrange(*screen);
            }
        };
    };
}

// The settings sheet opened on a hub tab, signed out or signed in with two linked PCs, with a second
// saved PC. The account has no session token here, so the sync on opening asks only the fake PC.
std::function<void(GalleryScene &)> settingsScene(int tab, bool signedIn,
                                                  std::function<void(ViewDriver &)> arrange = {}) {
    return [tab, signedIn, arrange](GalleryScene &s) {
        s.size = {390, 844};
        OrloPrefs &prefs = s.rig.prefs();
        SavedPcProfile laptop;
        laptop.pcId = QStringLiteral("laptop-7f3a9c2e51d04b86");
        laptop.name = QStringLiteral("Travel Laptop");
        laptop.lan = QStringLiteral("http://127.0.0.1:9");
        laptop.token = QStringLiteral("tok-laptop");
        prefs.setSavedPcs(prefs.savedPcs() << laptop);
        if (signedIn) {
            prefs.setAccountEmail(QStringLiteral("ann.lee@example.test"));
            prefs.setAccountDisplayName(QStringLiteral("Ann Lee"));
            CloudLinkedPc studio;
            studio.pcId = QStringLiteral("studio-pc");
            studio.name = QStringLiteral("Studio PC");
            CloudLinkedPc office;
            office.pcId = QStringLiteral("office-desktop-2c41d0a7e9");
            office.name = QStringLiteral("Office Desktop");
            prefs.setSavedCloudLinkedPcs({studio, office});
        }
        s.afterLoad = [tab, arrange](ViewDriver &d) {
            auto *ctl = d.view()->property("controller").value<OrloSettingsSheetController *>();
            QVERIFY(ctl);
            ctl->setShowAccountHubExpanded(true);
            ctl->setActiveHubTab(tab);
            if (arrange)
                arrange(d);
        };
    };
}

// The pairing sheets: the camera the QR sheet finds (none, as on this machine, unless a row gives
// one) and its controllers.
std::function<void(GalleryScene &)> qrScene(bool hasCamera, OrloCameraAccess::Status status,
                                            std::function<void(ViewDriver &)> then = {}) {
    return [hasCamera, status, then](GalleryScene &s) {
        if (hasCamera) {
            auto access = std::make_shared<OrloFakeCameraAccess>();
            access->hasDevice = true;
            access->status = status;
            OrloCameraAccess::setCurrent(access);
        } else {
            OrloCameraAccess::setCurrent(nullptr);
        }
        // Every picture opens the sheet anew, and with it a new camera.
        struct Cameras {
            QMutex mutex;
            std::shared_ptr<OrloFakeCameraCapture> latest;
        };
        auto cameras = std::make_shared<Cameras>();
        OrloCameraCapture::setFactory([cameras]() -> std::shared_ptr<OrloCameraCapture> {
            auto camera = std::make_shared<OrloFakeCameraCapture>();
            QMutexLocker lock(&cameras->mutex);
            cameras->latest = camera;
            return camera;
        });
        s.size = {390, 760};
        s.afterLoad = [cameras, then](ViewDriver &d) {
            if (then)
                then(d);
            // A live card shows the camera's picture.
            if (d.find(QStringLiteral("qrLiveCamera"))) {
                std::shared_ptr<OrloFakeCameraCapture> camera;
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        QMutexLocker lock(&cameras->mutex);
                        camera = cameras->latest;
                        return camera && camera->isRunning();
                    },
                    5000));
                // A desk seen by the camera: wood, and a sheet of paper under the reticle.
                QImage desk(QSize(720, 540), QImage::Format_RGB32);
                {
                    QPainter p(&desk);
                    QLinearGradient wood(0, 0, 720, 540);
                    wood.setColorAt(0, QColor(0x6b, 0x4f, 0x3a));
                    wood.setColorAt(1, QColor(0x3d, 0x2b, 0x20));
                    p.fillRect(desk.rect(), wood);
                    p.setBrush(QColor(0xf2, 0xef, 0xe8));
                    p.setPen(Qt::NoPen);
                    p.drawRoundedRect(QRectF(230, 110, 280, 320), 6, 6);
                }
                camera->pushFrame(desk);
                QVERIFY(QTest::qWaitFor(
                    [&] { return d.find(QStringLiteral("qrCamera"))->property("hasPicture").toBool(); },
                    5000));
                QVERIFY(
                    QTest::qWaitFor([&] { return d.find(QStringLiteral("qrTorch"))->isVisible(); }, 5000));
            }
        };
    };
}

// A photo for the image studio: sky, sun, hills and a lake, with straight lines to judge crops by.
QImage studioPicture() {
    QImage img(1600, 1200, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor("#2F80ED"));
    sky.setColorAt(1, QColor("#F2C94C"));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFF4D6"));
    p.drawEllipse(QPointF(1120, 380), 120, 120);
    p.setBrush(QColor("#27AE60"));
    p.drawEllipse(QPointF(300, 900), 700, 330);
    p.setBrush(QColor("#219653"));
    p.drawEllipse(QPointF(1300, 950), 640, 300);
    p.setBrush(QColor("#56CCF2"));
    p.drawRect(0, 1000, 1600, 200);
    return img;
}

ImagePreviewCropSheetController *studioOf(ViewDriver &d) {
    return d.view()->property("studio").value<ImagePreviewCropSheetController *>();
}

// The studio on a staged photo (attach mode), driven by `arrange` before each picture.
std::function<void(GalleryScene &)>
studioScene(std::function<void(ImagePreviewCropSheetController &)> arrange) {
    return [arrange](GalleryScene &s) {
        s.rig.store().addPendingImage(studioPicture());
        s.props["attachmentId"] = s.rig.store().pendingAttachments().last().id.toString(QUuid::WithoutBraces);
        s.size = {390, 760};
        s.afterLoad = [arrange](ViewDriver &d) {
            ImagePreviewCropSheetController *studio = studioOf(d);
            QVERIFY(studio && studio->hasImage());
            d.settle();
            arrange(*studio);
            d.settle();
        };
    };
}

QrScannerSheetController *qrController(ViewDriver &d) {
    return qobject_cast<QrScannerSheetController *>(d.findObject(QStringLiteral("qrController")));
}

// Draws with the studio's own drag handling, in canvas points of a 390 x 760 studio.
void studioDrag(ImagePreviewCropSheetController &studio, ViewDriver &d, QPointF from, QPointF to,
                int steps = 10) {
    QQuickItem *canvas = d.find(QStringLiteral("studioCanvas"));
    const QSizeF size(canvas->width(), canvas->height());
    for (int i = 0; i <= steps; ++i)
        studio.canvasDragChanged(from, from + (to - from) * (double(i) / steps), size);
    studio.canvasDragEnded(from, to, size);
}

// The chat mode card over the about-and-legal card, as the settings sheet stacks them.
const char *const kChatModeAndLegalCards = R"(
import QtQuick
import Ovalin
Rectangle {
    id: root
    property var store
    property var palette
    property string lang
    implicitWidth: 390
    implicitHeight: column.implicitHeight + 32
    color: root.palette.bgPrimary
    Column {
        id: column
        x: 16; y: 16; width: parent.width - 32; spacing: 14
        OrloChatModeCard { width: parent.width; store: root.store; palette: root.palette; lang: root.lang }
        OrloCommunityAndLegalCard { width: parent.width; store: root.store; palette: root.palette; lang: root.lang }
    }
}
)";

// Four phones of the PC: this one (locked), a revoked one, a locked one and a plain one.
FakePc::Reply galleryDevices(const QString &mine) {
    auto phone = [](const QString &id, const QString &name, const QString &platform, bool locked,
                    bool revoked) {
        return QJsonObject{{"device_id", id},
                           {"device_name", name},
                           {"platform", platform},
                           {"locked", locked},
                           {"revoked", revoked}};
    };
    return FakePc::Reply::json(QJsonObject{
        {"ok", true},
        {"devices",
         QJsonArray{phone(mine, "Anna's phone", "ios", true, false),
                    phone("8c1d2b7e-55aa-4f0e-9e61-0d3c7a9b1f20", "Old iPad", "ios", true, true),
                    phone("b4e0f6a2-2c9d-4a57-8f13-6e2d9c0a7b55", "Pixel 8", "android", true, false),
                    phone("a0b1c2d3e4", "Desk tablet", "unknown", false, false)}},
    });
}

// Loads the PC's voice list into the store, so the voice card shows the active voice and its quota.
bool awaitPersonalVoices(StoreRig &rig) {
    // Shared with the fetch, which may still finish after a wait that gave up.
    const auto done = std::make_shared<bool>(false);
    [](OrloAppStore *store, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await store->fetchPersonalVoices();
        *flag = true;
    }(&rig.store(), done);
    return QTest::qWaitFor([&done] { return *done; }, 5000);
}

QList<GalleryScreen> screens() {
    return {
        // Rows are added here, one per screen (see the top of this file).
        // The side drawer and its pieces.
        {"drawer-projects", "OrloDrawerAndFlipView",
         [](GalleryScene &s) {
             s.props["isOpen"] = true;
             s.size = {390, 844};
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"drawer-project-chosen", "OrloDrawerAndFlipView",
         [](GalleryScene &s) {
             s.props["isOpen"] = true;
             s.props["selectedProjectFilter"] = QStringLiteral("ovalin-core");
             s.size = {390, 700};
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"drawer-empty", "OrloDrawerAndFlipView",
         [](GalleryScene &s) {
             s.props["isOpen"] = true;
             s.size = {390, 600};
         },
         [](StoreRig::Options &o) {
             o.paired = false;
         }},
        {"drawer-empty-pinned", "OrloDrawerAndFlipView",
         [](GalleryScene &s) {
             s.props["isOpen"] = true;
             s.props["pinnedOnlyFilter"] = true;
             s.props["selectedProjectFilter"] = QStringLiteral("website");
             s.size = {390, 600};
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"drawer-row-menu", "OrloDrawerAndFlipView",
         [](GalleryScene &s) {
             s.props["isOpen"] = true;
             s.size = {390, 700};
             s.afterLoad = [](ViewDriver &d) {
                 QQuickItem *row = d.find(QStringLiteral("conversationRow"));
                 QVERIFY(row);
                 d.longPressAt(ViewDriver::centerOf(row));
                 ViewDriver::wait(300);
             };
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"drawer-rename", "OrloDrawerAndFlipView",
         [](GalleryScene &s) {
             s.props["isOpen"] = true;
             s.size = {390, 700};
             s.afterLoad = openDrawerDialog(s.rig, QStringLiteral("rename"), QStringLiteral("p3"));
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"drawer-delete", "OrloDrawerAndFlipView",
         [](GalleryScene &s) {
             s.props["isOpen"] = true;
             s.size = {390, 700};
             s.afterLoad = openDrawerDialog(s.rig, QStringLiteral("delete"), QStringLiteral("p3"));
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"scope-bar-none",
         kScopeBarAlone,
         {},
         [](StoreRig::Options &o) {
             o.paired = false;
         }},
        {"scope-bar-one", kScopeBarAlone},
        {"scope-bar-two", kScopeBarAlone,
         [](GalleryScene &s) {
             QList<SavedPcProfile> saved = s.rig.prefs().savedPcs();
             saved.append(spareProfile());
             s.rig.prefs().setSavedPcs(saved);
         }},
        {"halo", kHaloShowcase},
        {"spectrum-and-badge", kSpectrumShowcase},
        {"pv-list",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, false);
             s.size = {390, 640};
             s.afterLoad = [](ViewDriver &d) {
                 auto *c = pvController(d);
                 QVERIFY(c && QTest::qWaitFor([c] { return !c->isLoadingList(); }, 10000));
             };
         },
         {},
         {"en", "vi"}},
        {"pv-list-quota-error",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(
                 s.rig,
                 R"({"ok":true,"voices":[{"id":"a","name":"Anna"}],"active_assistant_voice":"default","limit":1})",
                 false);
             s.size = {390, 520};
             s.afterLoad = [](ViewDriver &d) {
                 auto *c = pvController(d);
                 QVERIFY(c && QTest::qWaitFor([c] { return !c->isLoadingList(); }, 10000));
                 c->performSelectVoice("pv:missing"); // no reply scripted: the error banner
                 QVERIFY(QTest::qWaitFor([c] { return c->hasStatusBannerError(); }, 10000));
             };
         },
         {},
         {"en", "vi"}},
        {"pv-unpaired",
         "OrloPersonalVoiceSheet",
         {},
         [](StoreRig::Options &o) {
             o.paired = false;
             o.connect = false;
         },
         {"en", "vi"}},
        {"pv-consent-error",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, false);
             s.size = {390, 760};
             s.afterLoad = [](ViewDriver &d) {
                 auto *c = pvController(d);
                 c->startCreate();
                 c->setDisplayNameDraft("Anna");
                 c->setConsentOwner(true);
                 c->setConsentNoImpersonation(true);
                 c->setConsentResponsibility(true);
                 c->requestChallengeAndEnterRecordStep(); // no pairing key: refused with the reason
             };
         },
         {},
         {"en", "vi"}},
        {"pv-record",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             s.size = {390, 700};
             s.afterLoad = [](ViewDriver &d) {
                 pvToRecord(d);
             };
         },
         {},
         {"en", "vi"}},
        {"pv-record-recording",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             s.size = {390, 700};
             s.afterLoad = [](ViewDriver &d) {
                 pvToRecord(d);
                 auto *c = pvController(d);
                 c->beginLiveRecording();
                 QVERIFY(c->recorder()->isRecording());
                 pvSpeak(1.3, true);
             };
         },
         {},
         {"en", "vi"}},
        {"pv-record-enrolling",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             FakePc::Reply held = FakePc::Reply::json(QJsonObject{{"ok", true}});
             held.hold = true;
             s.rig.pc().setReply("POST", "/api/personal-voices/enroll-step", held);
             s.size = {390, 700};
             s.afterLoad = [](ViewDriver &d) {
                 pvToRecord(d);
                 auto *c = pvController(d);
                 c->beginLiveRecording();
                 pvSpeak(2.6, false);
                 c->stopAndSubmitRecording();
                 QVERIFY(c->isEnrolling());
             };
         },
         {},
         {"en", "vi"}},
        {"pv-record-blocked",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             s.rig.pc().setReply(
                 "POST", "/api/personal-voices/enroll-step",
                 FakePc::Reply::json(
                     QJsonDocument::fromJson(
                         R"({"ok":false,"error":"challenge_expired","transcript":"I confirm"})")
                         .object(),
                     410));
             s.size = {390, 780};
             s.afterLoad = [](ViewDriver &d) {
                 pvToRecord(d);
                 auto *c = pvController(d);
                 c->beginLiveRecording();
                 pvSpeak(2.6, false);
                 c->stopAndSubmitRecording();
                 QVERIFY(QTest::qWaitFor([c] { return c->challengeRequiresReset(); }, 10000));
             };
         },
         {},
         {"en", "vi"}},
        // The first sentence accepted: the banner under the progress card, the chip counting, the
        // reading sentence with its label.
        {"pv-record-accepted",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             s.rig.pc().setReply(
                 "POST", "/api/personal-voices/enroll-step",
                 FakePc::Reply::json(
                     QJsonDocument::fromJson(
                         R"({"ok":true,"completed":false,"completed_steps":1,"total_steps":5})")
                         .object()));
             s.size = {390, 720};
             s.afterLoad = [](ViewDriver &d) {
                 pvToRecord(d);
                 auto *c = pvController(d);
                 c->beginLiveRecording();
                 pvSpeak(2.6, false);
                 c->stopAndSubmitRecording();
                 QVERIFY(
                     QTest::qWaitFor([c] { return c->completedSteps() == 1 && !c->isEnrolling(); }, 10000));
             };
         },
         {},
         {"en", "vi"}},
        {"pv-record-recording-past-minimum",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             s.size = {390, 700};
             s.afterLoad = [](ViewDriver &d) {
                 pvToRecord(d);
                 auto *c = pvController(d);
                 c->beginLiveRecording();
                 QVERIFY(c->recorder()->isRecording());
                 pvSpeak(3.0, true);
                 QVERIFY(QTest::qWaitFor([c] { return c->recordStatus() == QLatin1String("pastMinimum"); },
                                         5000));
             };
         },
         {},
         {"en", "vi"}},
        // A refused set, and a new one on its way: both refresh buttons spin.
        {"pv-record-requesting",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             s.rig.pc().setReply(
                 "POST", "/api/personal-voices/enroll-step",
                 FakePc::Reply::json(
                     QJsonDocument::fromJson(R"({"ok":false,"error":"challenge_expired"})").object(), 410));
             s.size = {390, 700};
             s.afterLoad = [&rig = s.rig](ViewDriver &d) {
                 rig.pc().setReply("POST", "/api/personal-voices/challenge",
                                   FakePc::Reply::json(QJsonDocument::fromJson(kPvChallenge).object()));
                 pvToRecord(d);
                 auto *c = pvController(d);
                 c->beginLiveRecording();
                 pvSpeak(2.6, false);
                 c->stopAndSubmitRecording();
                 QVERIFY(QTest::qWaitFor([c] { return c->challengeRequiresReset(); }, 10000));
                 FakePc::Reply held = FakePc::Reply::json(QJsonDocument::fromJson(kPvChallenge).object());
                 held.hold = true;
                 rig.pc().setReply("POST", "/api/personal-voices/challenge", held);
                 c->refreshChallengePrompt();
                 QVERIFY(c->isRequestingChallenge());
             };
         },
         {},
         {"en", "vi"}},
        // The set runs out while a take records: the badge and grey tiles appear, Stop stays. A clock
        // of its own lets the set's 30 seconds pass at once.
        {"pv-record-expired-during-take",
         "OrloPersonalVoiceSheet",
         [](GalleryScene &s) {
             pvScript(s.rig, kPvList, true);
             QJsonObject shortSet = QJsonDocument::fromJson(kPvChallenge).object();
             shortSet.insert("expires_in_sec", 30);
             s.rig.pc().setReply("POST", "/api/personal-voices/challenge", FakePc::Reply::json(shortSet));
             auto clock = std::make_shared<OrloFakeTimerSource>();
             OrloTimerSource::setForViews(clock);
             s.done = [] {
                 OrloTimerSource::setForViews(nullptr);
             };
             s.size = {390, 760};
             s.afterLoad = [clock](ViewDriver &d) {
                 pvToRecord(d);
                 auto *c = pvController(d);
                 clock->advance(25.0);
                 c->beginLiveRecording();
                 QVERIFY(c->recorder()->isRecording());
                 for (int k = 0; k < 110; ++k) { // 5.5 s of speech, metered
                     pvMic()->deliver(
                         OrloFakeAudioInput::tone(180 + 40 * (k % 5), 0.05 + 0.04 * (k % 7), 2400));
                     clock->advance(0.05);
                 }
                 QVERIFY(c->recorder()->isRecording());
                 QVERIFY(c->showExpiredBadge());
             };
         },
         {},
         {"en", "vi"}},
        {"glass-surfaces", kGlassShowcase},
        {"selectors", kSelectorsShowcase},
        {"wordmark", kWordmarkShowcase},
        // The chat screen. A phone-sized window unless the row needs the whole conversation in view.
        {"chat-hero-unpaired", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
         },
         [](StoreRig::Options &o) {
             o.paired = false;
         }},
        {"chat-hero-paired", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             QVERIFY(openEmptyConversation(s.rig));
         }},
        {"chat-hero-ide-listening", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             s.rig.store().updateServerSettings(
                 QJsonObject{{QStringLiteral("chat_target_mode"), QStringLiteral("ide")}});
             QVERIFY(QTest::qWaitFor(
                 [&] { return s.rig.store().serverSettings().chatTargetMode == QLatin1String("ide"); }));
             QVERIFY(openEmptyConversation(s.rig));
             s.rig.store().startOrStopVoiceForQml(QVariant());
             QVERIFY(QTest::qWaitFor([&] { return s.rig.voice().isRecording(); }));
         }},
        {"chat-bubbles", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 1760};
             QVERIFY(s.rig.openConversation(QStringLiteral("media")));
             // Every picture fetched before the shots, so no tile shows its spinner.
             for (const char *id : {"img-sunrise", "img-lake", "img-town", "img-forest"})
                 s.rig.store().fetchImageIfNeeded(QString::fromLatin1(id));
             QVERIFY(QTest::qWaitFor([&] { return s.rig.store().imageCacheIds().size() >= 4; }));
         },
         [](StoreRig::Options &o) {
             o.media = true;
         }},
        {"chat-table-wide", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             const QString table = QStringLiteral(
                 "Compared side by side:\n\n| Phone | Screen | Battery | Camera | Weight | Price |\n"
                 "|---|:-:|--:|---|--:|--:|\n| Model A | 6.1 inch OLED | 3,300 mAh | 48 MP wide, 12 MP ultra "
                 "wide | 171 g | 799 |\n| Model B | 6.7 inch OLED | 4,400 mAh | 50 MP<br>with zoom | 201 g | "
                 "999 "
                 "|\n| Model C | 5.4 inch LCD | 2,400 mAh | 12 MP | 138 g | 429 |\n\nThe second one lasts "
                 "longest.");
             FakePcConversation::MessageSeed ask;
             ask.role = QStringLiteral("user");
             ask.text = QStringLiteral("| a | b |\n|---|---|\n| my own | table |\nCompare the three phones?");
             FakePcConversation::MessageSeed answer;
             answer.text = table;
             s.rig.conversation().putMessages(QStringLiteral("tables"), QStringLiteral("Phones"),
                                              {ask, answer});
             QVERIFY(s.rig.openConversation(QStringLiteral("tables")));
         }},
        {"chat-live-toast-unread", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             QList<FakePcConversation::MessageSeed> many;
             for (int i = 0; i < 24; ++i) {
                 FakePcConversation::MessageSeed m;
                 m.role = i % 2 ? QStringLiteral("orlo") : QStringLiteral("user");
                 m.text =
                     QStringLiteral("Message %1 of a long conversation, long enough to wrap.").arg(i + 1);
                 many << m;
             }
             s.rig.conversation().putMessages(QStringLiteral("long"), QStringLiteral("Long"), many);
             QVERIFY(s.rig.openConversation(QStringLiteral("long")));
             s.rig.prefs().setShowLiveTasks(true);
             s.afterLoad = [&rig = s.rig](ViewDriver &d) {
                 ViewDriver::wait(500);
                 QQuickItem *feed = d.find(QStringLiteral("messageFeed"));
                 QVERIFY(feed);
                 // The feed holds its end while it opens; move it once that is over.
                 QVERIFY(QTest::qWaitFor([&] { return !feedHoldsItsEnd(d); }));
                 QMetaObject::invokeMethod(feed, "positionViewAtIndex", Q_ARG(int, 12), Q_ARG(int, 1));
                 QVERIFY(QTest::qWaitFor(
                     [&] { return d.find(QStringLiteral("scrollToLatestButton"))->isVisible(); }));
                 FakePcConversation::MessageSeed m;
                 m.text = QStringLiteral("One more reply arrived below.");
                 rig.conversation().appendMessage(QStringLiteral("long"), m);
                 QVERIFY(QTest::qWaitFor([&] { return d.find(QStringLiteral("unreadBadge"))->isVisible(); }));
                 rig.store().setStatusText(pcStatus(rig, "Looking at the open windows on the PC",
                                                    "PCで開いているウィンドウを確認しています"));
                 rig.store().setServerBusy(true);
                 rig.store().showToast(OrloKit::t(QStringLiteral("Copied"), rig.store().effectiveLang()));
             };
         }},
        {"chat-lit-span", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             QVERIFY(s.rig.openConversation(QStringLiteral("media")));
             // The first reply speaks sentence by sentence; play it and move on to its second sentence.
             OrloMessage spoken;
             for (const OrloMessage &m : s.rig.store().messages()) {
                 if (m.containsTtsId(101))
                     spoken = m;
             }
             QVERIFY(spoken.id != 0);
             s.rig.store().replayTts(spoken);
             QVERIFY(QTest::qWaitFor([&] { return s.rig.voice().activeTtsId() == 101; }));
             s.rig.players().last()->finish(true);
             QVERIFY(QTest::qWaitFor(
                 [&] { return s.rig.voice().isPlayingTts() && s.rig.voice().activeTtsId() == 102; }));
             s.afterLoad = [](ViewDriver &d) {
                 // The spoken reply in view.
                 QQuickItem *feed = d.find(QStringLiteral("messageFeed"));
                 QVERIFY(feed);
                 QVERIFY(QTest::qWaitFor([&] { return !feedHoldsItsEnd(d); }));
                 QMetaObject::invokeMethod(feed, "positionViewAtIndex", Q_ARG(int, 1), Q_ARG(int, 1));
                 ViewDriver::wait(500); // the cross-fade ends
             };
         },
         [](StoreRig::Options &o) {
             o.media = true;
         }},
        // The whole chat screen with the kit's header, composer and drawer in place.
        {"chat-feed", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
         }},
        {"chat-drawer-open", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             s.afterLoad = [](ViewDriver &d) {
                 QVERIFY(d.click(QStringLiteral("drawerButton")));
                 ViewDriver::wait(500); // the panel comes to rest
             };
         },
         [](StoreRig::Options &o) {
             o.projects = true;
         }},
        {"chat-composer-typing", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             s.afterLoad = [](ViewDriver &d) {
                 QVERIFY(d.click(QStringLiteral("voiceCenterSurface")));
                 QVERIFY(d.focus(QStringLiteral("composerTextEdit")));
                 d.type(QStringLiteral("Can you summarise the last three messages for me?"));
             };
         }},
        {"chat-composer-staged", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             stageEverything(s.rig);
         }},
        {"chat-header-menu", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             s.afterLoad = [](ViewDriver &d) {
                 QVERIFY(d.click(QStringLiteral("connectionChip")));
                 ViewDriver::wait(300); // the menu's opening transition
             };
         }},
        {"chat-sheet-pending", "ContentView",
         [](GalleryScene &s) {
             s.size = {390, 844};
             s.afterLoad = [](ViewDriver &d) {
                 QObject *ctl = d.view()->property("controller").value<QObject *>();
                 // A sheet whose screen is not in this version yet.
                 QVERIFY(ctl && QMetaObject::invokeMethod(ctl, "presentSheetNamed",
                                                          Q_ARG(QString, QStringLiteral("feedback"))));
                 ViewDriver::wait(400); // the card rises
             };
         }},
        {"intent-ask", "IntentPanel",
         [](GalleryScene &s) {
             auto *scene = new IntentScene(s.rig, std::nullopt);
             s.props["intent"] = QVariant::fromValue<QObject *>(scene->intent);
             s.size = {420, 0};
         }},
        {"intent-answer", "IntentPanel",
         [](GalleryScene &s) {
             auto *scene = new IntentScene(s.rig, QStringLiteral("What is on my calendar today?"));
             QVERIFY(QTest::qWaitFor([scene] { return scene->intent->answered(); }, 10000));
             s.props["intent"] = QVariant::fromValue<QObject *>(scene->intent);
             s.size = {420, 0};
         }},

        {"header-unpaired", "OrloHeaderBar",
         [](GalleryScene &s) {
             s.size = {390, 96};
         },
         [](StoreRig::Options &o) {
             o.paired = false;
         }},
        {"header-keyring-locked", "OrloHeaderBar",
         [](GalleryScene &s) {
             s.size = {390, 96};
         },
         [](StoreRig::Options &o) {
             o.paired = false;
             o.connect = false;
             o.keyringLocked = true;
         }},
        {"header-offline", "OrloHeaderBar",
         [](GalleryScene &s) {
             s.size = {390, 96};
         },
         [](StoreRig::Options &o) {
             o.connect = false;
         }},
        {"header-connected", "OrloHeaderBar",
         [](GalleryScene &s) {
             s.size = {390, 96};
             s.rig.store().setActiveTitle(
                 QStringLiteral("Weekend trip plans with a rather long title that gets cut"));
             s.rig.store().setServerBusy(true);
         }},
        {"header-cellular-menu", "OrloHeaderBar",
         [](GalleryScene &s) {
             s.size = {390, 300};
             s.rig.store().setConnectionKind(OrloConnectionKind::cellular);
             s.afterLoad = [](ViewDriver &d) {
                 d.click(QStringLiteral("connectionChip"));
             };
         }},
        {"composer-voice", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 90};
         }},
        {"composer-typing", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 150};
             s.afterLoad = [](ViewDriver &d) {
                 openCapsuleTyping(d, QStringLiteral("Could you check whether the build on the studio PC "
                                                     "finished, and read me the failing tests?"));
             };
         }},
        {"composer-working", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 90};
             s.rig.store().setServerBusy(true);
             s.rig.store().setStatusText(
                 pcStatus(s.rig, "Reading the build log...", "ビルドログを読んでいます..."));
         }},
        {"composer-speaking", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 90};
             s.rig.store().setServerState(QStringLiteral("speaking"));
         }},
        {"composer-recording", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 90};
             s.afterLoad = [&rig = s.rig](ViewDriver &d) {
                 if (!rig.voice().isRecording())
                     d.longPress(QStringLiteral("capsuleButton_voiceMic"), 600);
                 QVERIFY(QTest::qWaitFor([&] { return rig.voice().isRecording(); }, 2000));
             };
         }},
        {"composer-staged", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 420};
             stageEverything(s.rig);
             s.afterLoad = [](ViewDriver &d) {
                 d.focus(QStringLiteral("composerTextEdit"));
                 d.type(QStringLiteral("Which of these is best?"));
             };
         }},
        {"composer-uploads", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 170};
             s.rig.store().setVideoUploadProgress(0.426);
             s.rig.store().setFileUploadProgress(0.125);
         }},
        {"composer-compressing", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 140};
             s.rig.store().setIsCompressingVideo(true);
         }},
        {"composer-menu", "OrloLiquidCapsuleView",
         [](GalleryScene &s) {
             s.size = {390, 300};
             s.afterLoad = [](ViewDriver &d) {
                 d.click(QStringLiteral("attachmentMenuButton"));
             };
         }},
        // The settings sheet: the hub on both tabs, signed out and in, and the assistant brain's panel.
        {"settings-hub-account-signed-out", "OrloSettingsSheetView", settingsScene(1, false)},
        {"settings-hub-account-signed-in", "OrloSettingsSheetView", settingsScene(1, true)},
        {"settings-hub-pc-signed-out", "OrloSettingsSheetView", settingsScene(2, false)},
        {"settings-hub-pc-signed-in", "OrloSettingsSheetView", settingsScene(2, true)},
        {"settings-brain-panel", "OrloSettingsSheetView",
         settingsScene(
             1, false,
             [](ViewDriver &d) {
                 auto *ctl = d.view()->property("controller").value<OrloSettingsSheetController *>();
                 ctl->setShowAccountHubExpanded(false);
                 ctl->chooseBrainApi();
                 ctl->changeProvider(QStringLiteral("anthropic"));
                 ctl->setApiKeyDraft(QStringLiteral("sk-ant-example-key"));
                 d.settle();
                 // The brain card at the top of the picture.
                 QQuickItem *brain = d.find(QStringLiteral("aiBrainSourceCard"));
                 QQuickItem *scroll = d.find(QStringLiteral("settingsScroll"));
                 if (brain && scroll)
                     scroll->setProperty(
                         "contentY",
                         brain->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), {0, 0}).y() -
                             16);
             })},
        // The remote desktop, in English and Vietnamese.
        {"remote-connecting", "OrloRemoteDesktopView", remoteScene(false, true), {}, {"en", "vi"}},
        {"remote-failed", "OrloRemoteDesktopView", remoteScene(false, false, {}, true), {}, {"en", "vi"}},
        {"remote-live-touch", "OrloRemoteDesktopView", remoteScene(true, false), {}, {"en", "vi"}},
        {"remote-live-trackpad",
         "OrloRemoteDesktopView",
         remoteScene(true, false,
                     [](OrloRemoteDesktopModel &m) {
                         m.controller()->setTrackpadMode(true);
                         m.controller()->setCursorNx(0.62);
                         m.controller()->setCursorNy(0.4);
                     }),
         {},
         {"en", "vi"}},
        {"remote-ribbon",
         "OrloRemoteDesktopView",
         remoteScene(true, false, [](OrloRemoteDesktopModel &m) { m.setShowShortcuts(true); }),
         {},
         {"en", "vi"}},
        {"remote-collapsed",
         "OrloRemoteDesktopView",
         remoteScene(true, false, [](OrloRemoteDesktopModel &m) { m.setHudCollapsed(true); }),
         {},
         {"en", "vi"}},
        {"remote-settings",
         "OrloRemoteDesktopView",
         [](GalleryScene &s) {
             remoteScene(true, false, [](OrloRemoteDesktopModel &m) {
                 m.controller()->chooseBitrate(25);
                 m.setShowSettings(true);
             })(s);
             s.size = {390, 844};
         },
         {},
         {"en", "vi"}},
        // The pairing sheets.
        {"file-picker-panel", kFilePickerPanel,
         [](GalleryScene &s) {
             s.props[QStringLiteral("folder")] = galleryPictureFolder();
             s.size = {390, 640};
             s.afterLoad = [](ViewDriver &d) {
                 for (const char *name : {"filePickerRow_IMG_2043.jpg", "filePickerRow_IMG_2041.jpg"}) {
                     QQuickItem *row = nullptr;
                     QVERIFY(QTest::qWaitFor([&] { return (row = d.find(QString::fromLatin1(name))); }));
                     QVERIFY(d.click(row));
                 }
                 ViewDriver::wait(300); // the thumbnails
             };
         }},
        {"file-save-panel", kFileSavePanel,
         [](GalleryScene &s) {
             s.props[QStringLiteral("folder")] = galleryDownloadsFolder();
             s.size = {390, 640};
             s.afterLoad = [](ViewDriver &d) {
                 QVERIFY(QTest::qWaitFor([&] { return d.find(QStringLiteral("filePickerRow_notes.txt")); }));
             };
         }},
        {"file-save-replace", kFileSavePanel,
         [](GalleryScene &s) {
             s.props[QStringLiteral("folder")] = galleryDownloadsFolder();
             s.props[QStringLiteral("replace")] = true;
             s.size = {390, 640};
             s.afterLoad = [](ViewDriver &d) {
                 QQuickItem *confirm = nullptr;
                 QVERIFY(QTest::qWaitFor([&] {
                     confirm = d.find(QStringLiteral("filePickerReplaceConfirm"));
                     return confirm && confirm->isVisible();
                 }));
             };
         }},
        {"pairing-link-confirm", kPairingQuestionScene,
         [](GalleryScene &s) {
             s.rig.store().offerPendingPairing(galleryPairingLink(true));
             s.size = {390, 640};
         },
         [](StoreRig::Options &o) {
             o.paired = false;
             o.connect = false;
         }},
        {"pairing-link-confirm-unencrypted", kPairingQuestionScene,
         [](GalleryScene &s) {
             s.rig.store().offerPendingPairing(galleryPairingLink(false));
             s.size = {390, 640};
         },
         [](StoreRig::Options &o) {
             o.paired = false;
             o.connect = false;
         }},
        {"qr-no-camera", "QrScannerSheetView", qrScene(false, OrloCameraAccess::Status::Restricted),
         [](StoreRig::Options &o) {
             o.paired = false;
             o.connect = false;
         }},
        {"qr-waiting", "QrScannerSheetView", qrScene(true, OrloCameraAccess::Status::NotDetermined)},
        {"qr-refused", "QrScannerSheetView", qrScene(true, OrloCameraAccess::Status::Denied)},
        {"qr-live", "QrScannerSheetView", qrScene(true, OrloCameraAccess::Status::Authorized)},
        {"qr-invalid-banner", "QrScannerSheetView",
         qrScene(false, OrloCameraAccess::Status::Restricted,
                 [](ViewDriver &d) {
                     qrController(d)->handleScannedString(QStringLiteral("https://example.invalid/menu"));
                 })},
        {"qr-decoding", "QrScannerSheetView",
         qrScene(false, OrloCameraAccess::Status::Restricted,
                 [](ViewDriver &d) {
                     // A slow photo: the picture is taken while it is read.
                     qrController(d)->setPhotoDecoder([](const QUrl &) {
                         QThread::msleep(1500);
                         return std::optional<QStringList>();
                     });
                     qrController(d)->photoPicked(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.jpg")));
                 })},
        {"manual-unpaired", "ManualPairingSheetView",
         [](GalleryScene &s) {
             s.size = {390, 780};
         },
         [](StoreRig::Options &o) {
             o.paired = false;
             o.connect = false;
         }},
        {"manual-connected-tested", "ManualPairingSheetView",
         [](GalleryScene &s) {
             s.size = {390, 780};
             s.afterLoad = [](ViewDriver &d) {
                 auto *c = qobject_cast<ManualPairingSheetController *>(
                     d.findObject(QStringLiteral("manualController")));
                 QVERIFY(c);
                 QSignalSpy done(c, &ManualPairingSheetController::testFinished);
                 c->tapTest();
                 QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 10000));
             };
         }},
        // The image studio and the camera picker.
        {"studio-crop", "ImagePreviewCropSheet", studioScene([](ImagePreviewCropSheetController &studio) {
             studio.applyAspectRatio(QStringLiteral("square"));
         })},
        {"studio-pen", "ImagePreviewCropSheet",
         [](GalleryScene &s) {
             studioScene([](ImagePreviewCropSheetController &) {})(s);
             s.afterLoad = [](ViewDriver &d) {
                 ImagePreviewCropSheetController &studio = *studioOf(d);
                 d.settle();
                 studio.selectTool(QStringLiteral("pen"));
                 studio.selectColor(1);
                 QQuickItem *canvas = d.find(QStringLiteral("studioCanvas"));
                 const double cx = canvas->width() / 2, cy = canvas->height() / 2;
                 QList<QPointF> wave;
                 for (int i = 0; i <= 24; ++i)
                     wave << QPointF(cx - 120 + 10 * i, cy - 40 + 18 * std::sin(i / 2.0));
                 QSizeF size(canvas->width(), canvas->height());
                 for (const QPointF &p : wave)
                     studio.canvasDragChanged(wave.first(), p, size);
                 studio.canvasDragEnded(wave.first(), wave.last(), size);
                 studio.selectTool(QStringLiteral("arrow"));
                 studio.selectColor(0);
                 studioDrag(studio, d, QPointF(cx - 100, cy + 70), QPointF(cx + 40, cy + 10));
                 studio.selectTool(QStringLiteral("circle"));
                 studio.selectColor(3);
                 studioDrag(studio, d, QPointF(cx + 60, cy - 90), QPointF(cx + 150, cy - 20));
                 studio.selectTool(QStringLiteral("rect"));
                 studio.selectColor(4);
                 studioDrag(studio, d, QPointF(cx - 150, cy + 40), QPointF(cx - 90, cy + 95));
                 studio.selectTool(QStringLiteral("pen"));
                 studio.selectColor(2);
                 d.settle();
             };
         }},
        {"studio-preview", "ImagePreviewCropSheet",
         [](GalleryScene &s) {
             s.rig.store().fetchImageIfNeeded(QStringLiteral("img-sunrise"));
             QTRY_VERIFY(s.rig.store().imageCache().contains(QStringLiteral("img-sunrise")));
             s.props["imageId"] = QStringLiteral("img-sunrise");
             s.size = {390, 760};
             s.afterLoad = [](ViewDriver &d) {
                 d.settle();
                 QQuickItem *canvas = d.find(QStringLiteral("studioCanvas"));
                 ImagePreviewCropSheetController &studio = *studioOf(d);
                 const QRectF fit = StudioGeometry::fittedImageRect(QSizeF(canvas->width(), canvas->height()),
                                                                    studio.rotatedImageDimensions());
                 studioDrag(studio, d, fit.topLeft() + QPointF(2, 2), fit.topLeft() + QPointF(40, 30));
             };
         },
         [](StoreRig::Options &o) {
             o.media = true;
         }},
        {"studio-pill", "ImagePreviewCropSheet", studioScene([](ImagePreviewCropSheetController &studio) {
             studio.rotateClockwise();
             studio.showTransientFeedback(OrloKit::t(QStringLiteral("crop_save_photo"), studio.lang()));
         })},
        {"camera-unavailable", "CameraUnavailableViewController",
         [](GalleryScene &s) {
             s.size = {390, 420};
         }},
        // Settings cards and the sheets they open: devices, feedback, legal.
        {"settings-chat-mode-and-legal", kChatModeAndLegalCards},
        {"settings-appearance", "OrloAppearanceAndLanguageCard"},
        {"settings-voice-card", "OrloVoiceAndBehaviorTogglesCard",
         [](GalleryScene &s) {
             s.rig.pc().setReply("GET", "/api/personal-voices",
                                 FakePc::Reply::json(QJsonDocument::fromJson(kPvList).object()));
             QVERIFY(awaitPersonalVoices(s.rig));
         }},
        {"devices-loading", "OrloDevicesSheetView",
         [](GalleryScene &s) {
             FakePc::Reply held = FakePc::Reply::json(QJsonObject{{"ok", true}, {"devices", QJsonArray{}}});
             held.hold = true;
             s.rig.pc().setReply("GET", "/api/devices", held);
             s.size = {390, 420};
         }},
        {"devices-empty", "OrloDevicesSheetView",
         [](GalleryScene &s) {
             s.rig.pc().setReply("GET", "/api/devices",
                                 FakePc::Reply::json(QJsonObject{{"ok", true}, {"devices", QJsonArray{}}}));
             s.size = {390, 420};
             s.afterLoad = [&rig = s.rig](ViewDriver &) {
                 QVERIFY(QTest::qWaitFor([&rig] { return !rig.store().isDevicesBusy(); }, 5000));
             };
         }},
        {"devices-list", "OrloDevicesSheetView",
         [](GalleryScene &s) {
             const QString mine = s.rig.prefs().deviceId();
             s.rig.pc().setReply("GET", "/api/devices", galleryDevices(mine));
             s.size = {390, 520};
             s.afterLoad = [&rig = s.rig](ViewDriver &) {
                 QVERIFY(QTest::qWaitFor(
                     [&rig] { return !rig.store().isDevicesBusy() && rig.store().devicesList().size() == 4; },
                     5000));
             };
         }},
        {"feedback", "OrloFeedbackSheetView",
         [](GalleryScene &s) {
             s.size = {390, 720};
             s.afterLoad = [](ViewDriver &d) {
                 d.click(QStringLiteral("topicChip_bug"));
                 d.focus(QStringLiteral("feedbackContact"));
                 d.type(QStringLiteral("anna@example.test"));
                 d.focus(QStringLiteral("textAreaEdit"));
                 d.type(QStringLiteral("The reply froze after the photo upload."));
             };
         }},
        {"legal-privacy", "OrloLegalSheetView",
         [](GalleryScene &s) {
             s.props["mode"] = QStringLiteral("privacy");
             s.size = {390, 760};
         }},
    };
}

// Blank means (nearly) one flat colour: count distinct colours on a grid.
int distinctColours(const QImage &image) {
    QSet<QRgb> colours;
    const int step = qMax(1, int(image.devicePixelRatio()));
    for (int y = 0; y < image.height(); y += step) {
        for (int x = 0; x < image.width(); x += step)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace

class tst_Gallery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void render_data();
    void render();

private:
    QDir m_out;
};

void tst_Gallery::initTestCase() {
    QVERIFY(QDir().mkpath(QStringLiteral(OVALIN_BINARY_DIR "/gallery")));
    m_out = QDir(QStringLiteral(OVALIN_BINARY_DIR "/gallery"));
    if (screens().isEmpty())
        QSKIP("no screens yet");
}

void tst_Gallery::render_data() {
    QTest::addColumn<int>("index");
    const QList<GalleryScreen> all = screens();
    QSet<QString> names;
    for (int i = 0; i < all.size(); ++i) {
        QVERIFY2(!names.contains(all[i].name),
                 qPrintable(QStringLiteral("two screens named ") + all[i].name));
        names.insert(all[i].name);
        QTest::newRow(qPrintable(all[i].name)) << i;
    }
}

void tst_Gallery::render() {
    QFETCH(int, index);
    const GalleryScreen screen = screens().at(index);
    const QStringList langs =
        screen.langs.isEmpty() ? QStringList{QStringLiteral("en"), QStringLiteral("ja")} : screen.langs;
    // One store per language, made in that language: the texts a store makes as it starts and as the
    // setup drives it (titles, statuses, toasts) are in the picture's language, as for a user whose
    // phone was set to it.
    for (const QString &lang : langs) {
        StoreRig::Options options;
        if (screen.options)
            screen.options(options);
        options.lang = lang;
        StoreRig rig(options);
        QVERIFY2(rig.ready(), "the store did not reach the fake PC");
        GalleryScene scene{rig, {}, {390, 0}, {}};
        const auto undo = qScopeGuard([&scene] {
            if (scene.done)
                scene.done();
        });
        if (screen.setup)
            screen.setup(scene);
        if (QTest::currentTestFailed())
            return;

        for (const bool dark : {false, true}) {
            ViewDriver d(&rig.store());
            d.setDark(dark);
            d.setLang(lang);
            const bool loaded = screen.component.trimmed().startsWith(QLatin1String("import"))
                                    ? d.loadSource(screen.component.toUtf8(), scene.props, scene.size)
                                    : d.load(screen.component, scene.props, scene.size);
            QVERIFY2(loaded, qPrintable(d.errors()));
            if (scene.afterLoad)
                scene.afterLoad(d);
            ViewDriver::wait(250); // springs and fades come to rest
            const QImage picture = d.grab();
            const QString file =
                QStringLiteral("%1-%2-%3.png")
                    .arg(screen.name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            QVERIFY2(picture.save(m_out.filePath(file)), qPrintable(file));
            QVERIFY2(distinctColours(picture) > 6, qPrintable(file + QStringLiteral(" is blank")));
            QVERIFY2(!d.errors().contains(QStringLiteral("Error")) &&
                         !d.errors().contains(QStringLiteral("rror:")),
                     qPrintable(d.errors()));
        }
    }
}

int main(int argc, char *argv[]) {
    // Pictures at twice the size, so thin rims can be judged.
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    tst_Gallery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Gallery.moc"
