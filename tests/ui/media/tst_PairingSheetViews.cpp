// The pairing sheets driven like a finger would: a ZXing-made code shown to the (fake) camera pairs
// with the fake PC; the camera card's states; the torch; manual entry from the scanner; typing an
// address and token, testing and saving in the manual sheet; a refused key; and the chat screen's
// sheet routing to both.

#include "FakePcConversation.h"
#include "QrTestImage.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloCameraAccess.h"
#include "platform/OrloCameraCapture.h"
#include "platform/OrloFakeCameraAccess.h"
#include "platform/OrloFakeCameraCapture.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloTimerSource.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/media/ManualPairingSheetController.h"
#include "ui/media/QrScannerSheetController.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Impact = OrloHaptics::Impact;

namespace {
// The pairing tests expect this token in the prefs once the fake PC's code was accepted, and the
// manual sheet's test types it by hand. Both ways of pairing must end with the same stored value.
const QString kToken = QStringLiteral("tok-view-rig");
// This key is stored before the manual sheet opens in refusedKeyShowsItsReason and must still be
// there after the refused save.
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

// Expected texts come from the translation table and not from copies here, so rewording a string
// does not break a test. The comparisons hold only while the views themselves run in English.
QString t(const char *key) {
    return OrloI18n::t(QString::fromLatin1(key), QStringLiteral("en"));
}
} // namespace

// The fakes reach the code under test through static hooks, not through constructors, so init()
// has to install them before a test builds its view. The helpers look items and controllers up by
// object name, which makes the names in the QML part of what these tests rely on.
class tst_PairingSheetViews : public QObject {
    Q_OBJECT

    std::shared_ptr<OrloFakeCameraAccess> m_access;
    // Shared with the factory that hands it out, so a test can push frames into the camera the
    // sheet has opened and read its torch.
    std::shared_ptr<OrloFakeCameraCapture> m_camera;

    // Looked up anew on each call and not kept, because a sheet can be destroyed in the middle of
    // a test. The result is then null, so it must not be used after the sheet has closed.
    QrScannerSheetController *qr(ViewDriver &d) {
        return qobject_cast<QrScannerSheetController *>(d.findObject(QStringLiteral("qrController")));
    }
    ManualPairingSheetController *manual(ViewDriver &d) {
        return qobject_cast<ManualPairingSheetController *>(d.findObject(QStringLiteral("manualController")));
    }
    // False for an item that is hidden, that sits in a hidden parent, or that does not exist at
    // all. A negative check therefore also passes when no item has that name.
    bool visible(ViewDriver &d, const char *name) {
        QQuickItem *item = d.find(QString::fromLatin1(name));
        return item && item->isVisible();
    }

private slots:
    // Qt Test calls this before every test function, so request counts, permission and torch state
    // start fresh each time.
    void init() {
        m_access = std::make_shared<OrloFakeCameraAccess>();
        m_camera = std::make_shared<OrloFakeCameraCapture>();
        OrloCameraAccess::setCurrent(m_access);
        OrloCameraCapture::setFactory(OrloFakeCameraCapture::factoryFor(m_camera));
    }
    // Qt Test calls this after every test function, even one that a failed check ended early, so
    // no fake leaks into the next test. The timer source is reset here for that reason too,
    // although only manualEntryFromTheScanner sets it.
    void cleanup() {
        OrloCameraAccess::setCurrent(nullptr);
        OrloCameraCapture::setFactory(nullptr);
        OrloTimerSource::setForViews(nullptr);
    }

    void cameraCodePairsWithThePc();
    void cardStates();
    void photoWithCodePairs();
    void photoReadAfterTheSheetClosedStillPairs();
    void manualEntryFromTheScanner();
    void typedAddressTestsAndSaves();
    void refusedKeyShowsItsReason();
    void chatScreenRoutesToBothSheets();
};

void tst_PairingSheetViews::cameraCodePairsWithThePc() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    // Device and permission are set before the view loads, so the sheet opens directly on the live
    // camera and asks for nothing.
    m_access->hasDevice = true;
    m_access->status = OrloCameraAccess::Status::Authorized;
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("QrScannerSheetView"), {}, QSize(390, 760)), qPrintable(d.errors()));
    QSignalSpy closed(d.view(), SIGNAL(closeRequested()));
    QVERIFY(visible(d, "qrLiveCamera"));
    QTRY_VERIFY(m_camera->isRunning());

    // The torch button shows once the camera reported its torch; a tap lights it.
    QTRY_VERIFY(visible(d, "qrTorch"));
    // This tap is the first thing that may vibrate, which is why the count of light impacts below
    // is exactly one.
    QVERIFY(d.click(QStringLiteral("qrTorch")));
    QTRY_VERIFY(m_camera->torchLit());
    QCOMPARE(d.haptics().count(Impact::Light), 1);

    // A code of something else: the banner.
    QVERIFY(m_camera->pushFrame(QrTestImage::frame(QStringLiteral("https://example.invalid/menu"))));
    QTRY_VERIFY(visible(d, "qrBanner"));
    QCOMPARE(d.find(QStringLiteral("qrBannerText"))->property("text").toString(), t("qr_invalid"));

    // The PC's own pairing code: stored, connected, announced, closed.
    const QString link = rig.conversation().pairingLink(rig.pc().baseUrl());
    // The frame is pushed again on every polling round, because the capture coordinator drops a
    // frame that arrives while another is being decoded, and a single push could be lost. The same
    // code may thus be read several times, yet the sheet has to ask for closing exactly once.
    QTRY_VERIFY(m_camera->pushFrame(QrTestImage::frame(link)) && closed.size() == 1);
    QCOMPARE(rig.prefs().authToken(), kToken);
    QCOMPARE(rig.prefs().lanUrl(), rig.pc().baseUrl());
    QCOMPARE(rig.store().toastText(), QStringLiteral("Studio PC"));
    QCOMPARE(d.haptics().count(Impact::Medium), 1);
    QTRY_VERIFY(!m_camera->torchLit()); // accepting puts the torch out
    // Connecting talks to the fake PC, so it gets 10 seconds and not the usual 5 of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(rig.store().connected(), 10000);
    QVERIFY(rig.pc().waitForRequest(QStringLiteral("/api/devices/register"), 10000));

    // Closing the sheet stops the camera.
    d.load(QStringLiteral("OrloPendingScreenPage"));
    QTRY_VERIFY(!m_camera->isRunning());
}

// Each block has its own driver, so the sheet of one state is destroyed before the next one loads.
// The access fake lives on through all three, and its request count goes 0, 1, 1.
void tst_PairingSheetViews::cardStates() {
    StoreRig rig({.paired = false, .connect = false});
    {
        // This machine: no camera; no settings button and no request.
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("QrScannerSheetView")), qPrintable(d.errors()));
        QVERIFY(visible(d, "qrNoCamera"));
        QVERIFY(!visible(d, "qrOpenSettings"));
        QCOMPARE(m_access->requestCount, 0);
        QVERIFY(visible(d, "qrImportPhoto"));
        QVERIFY(visible(d, "qrManualEntry"));
        QVERIFY(!visible(d, "qrBanner"));
    }
    {
        // Undecided: waiting with one request; granting shows the live camera.
        m_access->hasDevice = true;
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("QrScannerSheetView")), qPrintable(d.errors()));
        QVERIFY(visible(d, "qrWaiting"));
        // The request goes out on loading, without a tap.
        QCOMPARE(m_access->requestCount, 1);
        m_access->answer(true);
        QTRY_VERIFY(visible(d, "qrLiveCamera"));
    }
    {
        // Refused: the settings button.
        m_access->status = OrloCameraAccess::Status::Denied;
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("QrScannerSheetView")), qPrintable(d.errors()));
        QVERIFY(visible(d, "qrRefused"));
        QVERIFY(visible(d, "qrOpenSettings"));
        // Still the one request from the block before: access that was already refused is not
        // asked for again.
        QCOMPARE(m_access->requestCount, 1);
    }
}

// The access fake keeps its default of no camera device here, so this also shows that importing a
// photo does not depend on one.
void tst_PairingSheetViews::photoWithCodePairs() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("menu.png"));
    QVERIFY(QrTestImage::frame(QStringLiteral("https://example.invalid/menu")).save(other));
    const QString good = dir.filePath(QStringLiteral("pairing.jpg"));
    // A larger picture saved with lossy compression is closer to a real photo than the exact PNG
    // above, and the code has to survive it.
    QVERIFY(QrTestImage::frame(rig.conversation().pairingLink(rig.pc().baseUrl()), QSize(1200, 900))
                .save(good, "JPG", 90));

    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("QrScannerSheetView"), {}, QSize(390, 760)), qPrintable(d.errors()));
    QSignalSpy closed(d.view(), SIGNAL(closeRequested()));
    // The picker's answers, as it hands them over.
    qr(d)->photoPicked(QUrl::fromLocalFile(other));
    // Checked without running the event loop in between: the flag must be up when photoPicked()
    // returns, while the result comes later.
    QVERIFY(qr(d)->isDecodingPhoto());
    QTRY_VERIFY(visible(d, "qrBanner"));
    QVERIFY(!qr(d)->isDecodingPhoto());
    QCOMPARE(d.haptics().count(Impact::Light), 1);

    qr(d)->photoPicked(QUrl::fromLocalFile(good));
    // The spy has counted since the sheet was loaded, so a total of one also proves that the wrong
    // photo did not close it.
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(rig.prefs().authToken(), kToken);
    QCOMPARE(rig.store().toastText(), QStringLiteral("Studio PC"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.store().connected(), 10000);
}

void tst_PairingSheetViews::photoReadAfterTheSheetClosedStillPairs() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("ContentView"), {}, QSize(430, 932)), qPrintable(d.errors()));
    auto *controller = d.view()->property("controller").value<ContentViewController *>();
    QVERIFY(controller);
    QQuickItem *card = d.find(QStringLiteral("sheetCard"));
    QVERIFY(controller->presentSheetNamed(QStringLiteral("qrScanner")));
    // The view is 932 high, so the card's lower edge rests on the bottom once it has slid in; a
    // card 700 high would stop at y = 232. Waiting for that keeps the click below from aiming at a
    // moving button.
    QTRY_COMPARE(card->y(), 932 - card->height());

    // The photo is still being read when the user closes the sheet.
    QSemaphore entered;
    // The first semaphore tells the test that decoding has begun, the second holds the decoder
    // until the sheet is gone. This works only because decoding runs off the GUI thread; on it,
    // the decoder would wait for a release that could never come.
    QSemaphore release;
    const QString link = rig.conversation().pairingLink(rig.pc().baseUrl());
    // The decoder borrows both semaphores and the link by reference, so it has to finish before
    // this function returns.
    qr(d)->setPhotoDecoder([&](const QUrl &) {
        entered.release();
        release.acquire();
        return QStringList{link};
    });
    // No such file is needed, since the decoder above ignores the address and returns the prepared
    // link.
    qr(d)->photoPicked(QUrl::fromLocalFile(QStringLiteral("/nowhere/pairing.jpg")));
    QVERIFY(entered.tryAcquire(1, 5000));
    QVERIFY(d.click(QStringLiteral("qrClose")));
    QCOMPARE(controller->activeSheetId(), QString());
    // Waits for the controller object itself to be destroyed, not just for the sheet to be
    // inactive. Only then is the decoder let go, so its result finds no sheet to return to.
    QTRY_VERIFY(!d.findObject(QStringLiteral("qrController")));
    release.release();

    // What it found is still stored, connected and announced.
    QTRY_COMPARE(rig.prefs().authToken(), kToken);
    // Toast and impact are checked without waiting, so they have to come in the same step as the
    // stored token.
    QCOMPARE(rig.store().toastText(), QStringLiteral("Studio PC"));
    QCOMPARE(d.haptics().count(Impact::Medium), 1);
    QCOMPARE(controller->activeSheetId(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(rig.store().connected(), 10000);
}

void tst_PairingSheetViews::manualEntryFromTheScanner() {
    auto clock = std::make_shared<OrloFakeTimerSource>();
    // Installed before the sheet loads, so the delay after a tap on manual entry runs on this
    // clock and time moves only through advance().
    OrloTimerSource::setForViews(clock);
    StoreRig rig({.paired = true, .connect = false});
    // The rig starts paired because the mark refers to the current PC. Closing the scanner without
    // a new pairing has to clear it again.
    rig.prefs().markPendingReplaceOfCurrentPc();
    ViewDriver d(&rig.store());
    // The holder plays the chat screen's part: it destroys the sheet as soon as closing is
    // requested and counts how often the manual sheet would open. The callback belongs to the
    // holder, so it stays callable after the Loader has dropped the sheet.
    const QByteArray wrapper = R"(
import QtQuick
import Ovalin
Item {
    id: holder
    property var store
    property var palette
    property string lang
    property int opened: 0
    property int closed: 0
    // Made here, like the chat screen's route, so that it outlives the sheet.
    property var openManual: null
    Component.onCompleted: openManual = function() { holder.opened++ }
    implicitWidth: 390
    implicitHeight: 760
    Loader {
        id: loader
        objectName: "sheetLoader"
        anchors.fill: parent
        sourceComponent: QrScannerSheetView {
            store: holder.store
            palette: holder.palette
            lang: holder.lang
            openManualCallback: holder.openManual
            onCloseRequested: { holder.closed++; loader.active = false }
        }
    }
})";
    QVERIFY2(d.loadSource(wrapper), qPrintable(d.errors()));
    QVERIFY(d.click(QStringLiteral("qrManualEntry")));
    QCOMPARE(d.view()->property("closed").toInt(), 1);
    QCOMPARE(d.haptics().count(Impact::Light), 1);
    // Lets the Loader finish destroying the sheet before its absence is checked.
    d.settle();
    QVERIFY(!d.find(QStringLiteral("qrScannerSheet"))); // gone, and the mark with it
    QVERIFY(!rig.prefs().pendingReplacePcId().has_value());
    // The waiting timer has outlived the sheet that started it.
    QCOMPARE(clock->pendingCount(), 1);
    // The delay is 0.25 s: at 0.2 nothing may open yet, and 0.2 + 0.051 = 0.251 is just past it.
    // The extra millisecond keeps the check clear of rounding at the limit. One more second must
    // not open the sheet again.
    clock->advance(0.2);
    QCOMPARE(d.view()->property("opened").toInt(), 0);
    clock->advance(0.051);
    QCOMPARE(d.view()->property("opened").toInt(), 1);
    clock->advance(1);
    QCOMPARE(d.view()->property("opened").toInt(), 1);
}

void tst_PairingSheetViews::typedAddressTestsAndSaves() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("ManualPairingSheetView"), {}, QSize(390, 800)), qPrintable(d.errors()));
    QSignalSpy closed(d.view(), SIGNAL(closeRequested()));
    QCOMPARE(d.find(QStringLiteral("manualCardTitle"))->property("text").toString(), t("manual_pair_title"));
    QVERIFY(!visible(d, "manualUnpair"));
    QVERIFY(!visible(d, "manualResult"));

    // Cuts the scheme off, so the test types host and port as a person would. The blanks typed
    // around them and the missing scheme are what normalizedCandidateUrls() has to put right
    // below.
    const QString hostPort = rig.pc().baseUrl().mid(QStringLiteral("http://").size());
    QVERIFY(d.focus(QStringLiteral("manualName")));
    d.type(QStringLiteral("Desk"));
    QVERIFY(d.focus(QStringLiteral("manualLan")));
    d.type(QStringLiteral(" ") + hostPort + QStringLiteral(" "));
    QVERIFY(d.focus(QStringLiteral("manualToken")));
    d.type(kToken);
    QCOMPARE(manual(d)->tokenInput(), kToken);
    // 2 is TextInput.Password and 0 is TextInput.Normal, which the reveal button switches to.
    QCOMPARE(d.find(QStringLiteral("manualToken"))->property("echoMode").toInt(), 2); // masked
    QVERIFY(d.click(QStringLiteral("manualTokenReveal")));
    QCOMPARE(d.find(QStringLiteral("manualToken"))->property("echoMode").toInt(), 0);

    QSignalSpy tested(manual(d), &ManualPairingSheetController::testFinished);
    QCOMPARE(manual(d)->normalizedCandidateUrls(), QStringList{rig.pc().baseUrl()});
    QVERIFY(d.click(QStringLiteral("manualTest")));
    // Against a local PC the test may already be over when the click returns, so either state is
    // accepted.
    QVERIFY(manual(d)->isTesting() || tested.size() == 1);
    QTRY_COMPARE_WITH_TIMEOUT(tested.size(), 1, 15000);
    d.settle();
    QVERIFY(visible(d, "manualResult"));
    QCOMPARE(d.find(QStringLiteral("manualResultText"))->property("text").toString(),
             t("manual_test_ok") + QStringLiteral(" (") + rig.pc().baseUrl() + QStringLiteral(")"));
    // One candidate address gives exactly one ping.
    QCOMPARE(rig.pc().requestsTo(QStringLiteral("/api/ping")).size(), 1);

    QVERIFY(d.click(QStringLiteral("manualSave")));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(rig.prefs().serverName(), QStringLiteral("Desk"));
    QCOMPARE(rig.prefs().lanUrl(), rig.pc().baseUrl());
    QCOMPARE(rig.prefs().authToken(), kToken);
    QCOMPARE(rig.store().toastText(), QStringLiteral("Desk"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.store().connected(), 10000);
    // The whole list is compared, so an additional impact or a different order fails as well.
    QCOMPARE(d.haptics().impacts, (QList<Impact>{Impact::Light, Impact::Medium, Impact::Medium}));
}

void tst_PairingSheetViews::refusedKeyShowsItsReason() {
    StoreRig rig({.paired = true, .connect = false});
    // Stored before the sheet loads, so there is an older key that a refused save could damage.
    rig.prefs().setE2eeKeyB64(kKey);
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("ManualPairingSheetView"), {}, QSize(390, 800)), qPrintable(d.errors()));
    QSignalSpy closed(d.view(), SIGNAL(closeRequested()));
    QCOMPARE(d.find(QStringLiteral("manualCardTitle"))->property("text").toString(),
             QStringLiteral("Studio PC"));
    QVERIFY(visible(d, "manualUnpair"));
    QVERIFY(d.focus(QStringLiteral("manualKey")));
    d.type(QStringLiteral("too-short"));
    QVERIFY(d.click(QStringLiteral("manualSave")));
    d.settle();
    // A refused save must leave the sheet open, so that the reason can be read and the input
    // corrected.
    QCOMPARE(closed.size(), 0);
    QCOMPARE(d.find(QStringLiteral("manualResultText"))->property("text").toString(),
             t("manual_key_invalid"));
    QCOMPARE(rig.prefs().e2eeKeyB64(), kKey); // nothing changed

    // Emptying the token stops the save too, with its own reason.
    manual(d)->setKeyInput(QString());
    manual(d)->setTokenInput(QStringLiteral("  "));
    d.settle();
    QVERIFY(d.click(QStringLiteral("manualSave")));
    d.settle();
    QCOMPARE(d.find(QStringLiteral("manualResultText"))->property("text").toString(),
             t("manual_token_missing"));
    QCOMPARE(rig.prefs().authToken(), kToken);
    QCOMPARE(closed.size(), 0);
}

void tst_PairingSheetViews::chatScreenRoutesToBothSheets() {
    StoreRig rig({.paired = false, .connect = false});
    ViewDriver d(&rig.store());
    QVERIFY2(d.load(QStringLiteral("ContentView"), {}, QSize(430, 932)), qPrintable(d.errors()));
    auto *controller = d.view()->property("controller").value<ContentViewController *>();
    QVERIFY(controller);
    QQuickItem *host = d.find(QStringLiteral("sheetHost"));
    QQuickItem *card = d.find(QStringLiteral("sheetCard"));
    QVERIFY(controller->presentSheetNamed(QStringLiteral("qrScanner")));
    QTRY_COMPARE(card->y(), 932 - card->height());
    QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("QrScannerSheetView"));
    QVERIFY(d.find(QStringLiteral("qrScannerSheet")));

    // Manual entry: the scanner closes, the manual sheet opens 0.25 s later.
    QVERIFY(d.click(QStringLiteral("qrManualEntry")));
    // Between the two sheets no sheet is active. The delay runs in real time here, without the
    // fake clock, so the next sheet is polled for.
    QCOMPARE(controller->activeSheetId(), QString());
    QTRY_COMPARE(controller->activeSheetId(), QStringLiteral("manualPairing"));
    QTRY_COMPARE(card->y(), 932 - card->height());
    QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("ManualPairingSheetView"));
    QVERIFY(d.find(QStringLiteral("manualPairingSheet")));

    // Its close button closes the sheet.
    QVERIFY(d.click(QStringLiteral("manualClose")));
    QCOMPARE(controller->activeSheetId(), QString());
}

// The views need a GUI application, which this macro creates. The .moc include has to follow
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_PairingSheetViews)
#include "tst_PairingSheetViews.moc"
