// The QR scanner sheet's decisions without a scene: camera card states and the access request, the
// invalid-code banner and its throttle, the accepted pairing against the fake PC, manual entry, the
// photo path and closing.

#include "StoreRig.h"

#include "platform/OrloAppSettingsOpener.h"
#include "platform/OrloFakeAppSettingsOpener.h"
#include "platform/OrloFakeCameraAccess.h"
#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeTimerSource.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/media/QrScannerSheetController.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kToken = QStringLiteral("tok-view-rig"); // what the rig's fake PC accepts

// Builds the payload a pairing QR code carries, always with kToken and the id qr-pc. The object is
// left open after pc_id so that the optional ek can still be appended, and the closing brace comes
// last. name and base go in without JSON escaping, so a quote or backslash in either would break
// the payload. Blanks in name are kept, which the trimming tests rely on.
QString pairingJson(const QString &base, const QString &name, const QString &ek = QString()) {
    QString json =
        QStringLiteral(R"({"app":"ovalin","v":1,"name":"%1","lan":"%2","tok":"%3","pc_id":"qr-pc")")
            .arg(name, base, kToken);
    // Without a key the ek field is absent altogether, not present with an empty value.
    if (!ek.isEmpty())
        json += QStringLiteral(R"(,"ek":"%1")").arg(ek);
    return json + QLatin1Char('}');
}

} // namespace

// Each test drives a controller directly and reads its state, the haptics it played and, where a
// pairing matters, the preferences and toast of a StoreRig. Tests that need no pairing pass a null
// store.
class tst_QrScannerSheetController : public QObject {
    Q_OBJECT

    std::shared_ptr<OrloFakeHaptics> m_haptics;
    // Time moves when a test calls advance(), so the 2 s throttle and the 0.25 s delay are checked
    // to the hundredth without waiting.
    std::shared_ptr<OrloFakeTimerSource> m_clock;
    std::shared_ptr<OrloFakeCameraAccess> m_access;

    // Hands the fakes over before the caller's appear(), which already reads the camera status and
    // may ask for access. The caller owns the controller, and several tests destroy it early on
    // purpose.
    std::unique_ptr<QrScannerSheetController> makeController(OrloAppStore *store) {
        auto c = std::make_unique<QrScannerSheetController>();
        c->setTimerSource(m_clock);
        c->setCameraAccess(m_access);
        c->setStore(store);
        return c;
    }

private slots:
    // QtTest runs this before each test function and again for each data row, so haptic and
    // request counts start from zero every time.
    void init() {
        m_haptics = std::make_shared<OrloFakeHaptics>();
        OrloHaptics::setCurrent(m_haptics);
        m_clock = std::make_shared<OrloFakeTimerSource>();
        m_access = std::make_shared<OrloFakeCameraAccess>();
    }
    // Runs after a failed test too, so the haptics object installed through the static
    // setCurrent() does not carry over into the next one.
    void cleanup() { OrloHaptics::setCurrent(nullptr); }

    void cameraCardFollowsDeviceAndStatus_data();
    void cameraCardFollowsDeviceAndStatus();
    void undecidedAccessIsAskedOnceAndAnswered_data();
    void undecidedAccessIsAskedOnceAndAnswered();
    void noCameraOrRefusedIsNeverAsked_data();
    void noCameraOrRefusedIsNeverAsked();
    void invalidBannerAtMostEveryTwoSeconds();
    void badKeyShowsItsReason();
    void validCodePairsAndConnects();
    void blankNameToastsDefault();
    void manualEntryOpensAfterTheSheetIsGone();
    void closingPutsTorchOutAndClearsTheMark();
    void photoPathAcceptsFirstPayloadWithoutThrottle();
    void cancelledPhotoChangesNothing();
    void photoReadAfterClosingStillPairs();
    void torchAndSettingsTaps();
};

void tst_QrScannerSheetController::cameraCardFollowsDeviceAndStatus_data() {
    QTest::addColumn<bool>("device");
    // The status travels as an int and is cast back in the test. A new row has to write
    // int(S::...), because QtTest insists that the streamed type matches the column.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("card");
    using S = OrloCameraAccess::Status;
    // A missing device outranks the permission: even an authorised app gets the noCamera card.
    QTest::newRow("no camera, authorised") << false << int(S::Authorized) << "noCamera";
    QTest::newRow("no camera, undecided") << false << int(S::NotDetermined) << "noCamera";
    QTest::newRow("authorised") << true << int(S::Authorized) << "live";
    QTest::newRow("undecided") << true << int(S::NotDetermined) << "waiting";
    QTest::newRow("denied") << true << int(S::Denied) << "refused";
    QTest::newRow("restricted") << true << int(S::Restricted) << "refused";
}

void tst_QrScannerSheetController::cameraCardFollowsDeviceAndStatus() {
    QFETCH(bool, device);
    QFETCH(int, status);
    QFETCH(QString, card);
    QCOMPARE(QrScannerSheetController::cameraCardFor(device, OrloCameraAccess::Status(status)), card);
}

void tst_QrScannerSheetController::undecidedAccessIsAskedOnceAndAnswered_data() {
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("card");
    QTest::newRow("granted") << true << "live";
    QTest::newRow("refused") << false << "refused";
}

// Follows one request from the waiting card to its answer, then appears a second time to show that
// a decided status is not asked about again.
void tst_QrScannerSheetController::undecidedAccessIsAskedOnceAndAnswered() {
    QFETCH(bool, granted);
    QFETCH(QString, card);
    // Only the device is set. The fake's own starting status has to be undecided, or neither the
    // waiting card nor the request would come.
    m_access->hasDevice = true;
    auto c = makeController(nullptr);
    c->appear();
    QCOMPARE(c->cameraCard(), QStringLiteral("waiting"));
    QCOMPARE(m_access->requestCount, 1);
    // The answer comes from another thread and reaches the card without reopening.
    m_access->answer(granted);
    // A plain compare could run before the answer has arrived; this one keeps processing events
    // and retries until the card changes or time runs out.
    QTRY_COMPARE(c->cameraCard(), card);
    // Appearing again reads the decided status and asks nothing.
    c->appear();
    QCOMPARE(c->cameraCard(), card);
    QCOMPARE(m_access->requestCount, 1);
}

void tst_QrScannerSheetController::noCameraOrRefusedIsNeverAsked_data() {
    QTest::addColumn<bool>("device");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("card");
    using S = OrloCameraAccess::Status;
    QTest::newRow("no camera") << false << int(S::NotDetermined) << "noCamera";
    QTest::newRow("denied") << true << int(S::Denied) << "refused";
    QTest::newRow("restricted") << true << int(S::Restricted) << "refused";
    QTest::newRow("authorised") << true << int(S::Authorized) << "live";
}

// Covers the authorised case as well: access already granted needs no request either.
void tst_QrScannerSheetController::noCameraOrRefusedIsNeverAsked() {
    QFETCH(bool, device);
    QFETCH(int, status);
    QFETCH(QString, card);
    m_access->hasDevice = device;
    m_access->status = OrloCameraAccess::Status(status);
    auto c = makeController(nullptr);
    c->appear();
    QCOMPARE(c->cameraCard(), card);
    QCOMPARE(c->hasCameraDevice(), device);
    // The "no camera" row has an undecided status, so this count stays 0 only if the device is
    // checked before access is asked for.
    QCOMPARE(m_access->requestCount, 0);
}

// Timeline on the fake clock: banner at 0 s, a second invalid code at 1.9 s that is swallowed, a
// third at 2.0 s that counts, a valid one at 2.3 s. The banner text is the same each time, so the
// number of light haptics tells whether a code was announced or throttled.
void tst_QrScannerSheetController::invalidBannerAtMostEveryTwoSeconds() {
    // The rig starts unpaired, so a server name found in the preferences at the end can only come
    // from the scanned code.
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    auto c = makeController(&rig.store());
    c->appear();
    const QString invalid = OrloI18n::t(QStringLiteral("qr_invalid"), QStringLiteral("en"));

    c->handleScannedString(QStringLiteral("https://example.invalid/menu"));
    QCOMPARE(c->statusBanner(), invalid);
    QVERIFY(c->statusIsError());
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 1);

    m_clock->advance(1.9);
    c->handleScannedString(QStringLiteral("still not a pairing code"));
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 1);

    // The limit is inclusive: exactly 2.0 s is already enough.
    m_clock->advance(0.1); // 2.0 s after the first banner
    c->handleScannedString(QStringLiteral("still not a pairing code"));
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 2);
    QCOMPARE(c->statusBanner(), invalid);

    // The language of the banner follows the sheet's.
    c->setLang(QStringLiteral("ja"));
    // No code is read between setLang() and this check, so the banner already on show has to
    // change its language by itself.
    QCOMPARE(c->statusBanner(), OrloI18n::t(QStringLiteral("qr_invalid"), QStringLiteral("ja")));

    // A valid code right after an invalid one is taken at once: the throttle is for invalid codes.
    m_clock->advance(0.3);
    c->handleScannedString(pairingJson(rig.pc().baseUrl(), QStringLiteral("Desk")));
    QVERIFY(c->scanHandled());
    QCOMPARE(rig.prefs().serverName(), QStringLiteral("Desk"));
}

// A payload that is a pairing code but carries an unusable ek is refused with a message of its
// own, while the other refusals checked here share the general one.
void tst_QrScannerSheetController::badKeyShowsItsReason() {
    StoreRig rig({.paired = false, .connect = false});
    auto c = makeController(&rig.store());
    c->appear();
    c->handleScannedString(
        pairingJson(rig.pc().baseUrl(), QStringLiteral("Desk"), QStringLiteral("c2hvcnQ=")));
    QVERIFY(!c->scanHandled());
    QVERIFY(!rig.prefs().isPaired());
    // Compared with the bare result of refusalMessageKey(), with no OrloI18n::t() around it as in
    // the qr_invalid checks.
    QCOMPARE(c->statusBanner(), OrloQrPayload::refusalMessageKey(OrloQrRefusal::InvalidKey));
    QCOMPARE(QrScannerSheetController::invalidBannerKey(OrloQrRefusal::MissingToken),
             QStringLiteral("qr_invalid"));
    QCOMPARE(QrScannerSheetController::invalidBannerKey(OrloQrRefusal::NotPairing),
             QStringLiteral("qr_invalid"));
}

// Follows an accepted code all the way. Preferences, toast, haptic, torch and close request are
// checked straight after handleScannedString(), so they have to be done before it returns; only
// the connection and the registration are waited for.
void tst_QrScannerSheetController::validCodePairsAndConnects() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    auto c = makeController(&rig.store());
    c->appear();
    // Lit beforehand so that the check after the scan proves that accepting a code puts it out.
    c->setTorchEnabled(true);
    QSignalSpy closed(c.get(), &QrScannerSheetController::closeRequested);

    const QString base = rig.pc().baseUrl();
    // Blanks sit in two places, around the whole payload and inside the name. Both have to go: the
    // toast and the stored name read "Studio PC".
    c->handleScannedString(QStringLiteral("  ") + pairingJson(base, QStringLiteral("  Studio PC  ")) +
                           QStringLiteral("\n"));
    QVERIFY(c->scanHandled());
    QVERIFY(!c->torchEnabled());
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 1);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(rig.prefs().lanUrl(), base);
    QCOMPARE(rig.prefs().authToken(), kToken);
    QCOMPARE(rig.prefs().pairedPcId(), QStringLiteral("qr-pc"));
    QCOMPARE(rig.store().toastText(), QStringLiteral("Studio PC"));

    // The link restarts and the phone registers with the new PC without anyone waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT(rig.store().connected(), 10000);
    QVERIFY(rig.pc().waitForRequest(QStringLiteral("/api/devices/register"), 10000));

    // Later reports of the same code are ignored.
    c->handleScannedString(pairingJson(base, QStringLiteral("Other")));
    // The second payload is valid too. It is dropped because a scan was already accepted, so there
    // is no second close request, no second haptic and no change of name.
    QCOMPARE(closed.size(), 1);
    QCOMPARE(rig.prefs().serverName(), QStringLiteral("Studio PC"));
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 1);
}

// A name of nothing but blanks is empty once trimmed, and the toast then falls back to the default
// name.
void tst_QrScannerSheetController::blankNameToastsDefault() {
    StoreRig rig({.paired = false, .connect = false});
    auto c = makeController(&rig.store());
    c->appear();
    c->handleScannedString(pairingJson(rig.pc().baseUrl(), QStringLiteral("   ")));
    QCOMPARE(rig.store().toastText(), QStringLiteral("Ovalin-PC"));
}

void tst_QrScannerSheetController::manualEntryOpensAfterTheSheetIsGone() {
    int opened = 0;
    auto c = makeController(nullptr);
    // This callback runs after the controller is gone, so it may capture only what outlives the
    // controller, here the local counter.
    c->setOnOpenManual([&] { ++opened; });
    QSignalSpy closed(c.get(), &QrScannerSheetController::closeRequested);
    c->appear();
    c->openManualEntry();
    // The close request goes out at once; the callback waits for the clock.
    QCOMPARE(closed.size(), 1);
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 1);
    // The sheet is destroyed as soon as it closed; the call still comes, once, 0.25 s later.
    c.reset();
    // 0.24 s is just short of the delay and the next 0.01 s completes it. The later jump of 5 s
    // shows that the timer does not repeat.
    m_clock->advance(0.24);
    QCOMPARE(opened, 0);
    m_clock->advance(0.01);
    QCOMPARE(opened, 1);
    m_clock->advance(5);
    QCOMPARE(opened, 1);
}

void tst_QrScannerSheetController::closingPutsTorchOutAndClearsTheMark() {
    // Left at its defaults, unlike the rigs for pairing, because the replace mark needs a current
    // PC to refer to.
    StoreRig rig;
    QVERIFY(rig.ready());
    rig.prefs().markPendingReplaceOfCurrentPc();
    QVERIFY(rig.prefs().pendingReplacePcId().has_value());
    auto c = makeController(&rig.store());
    c->appear();
    c->setTorchEnabled(true);
    QSignalSpy closed(c.get(), &QrScannerSheetController::closeRequested);
    // close() asks for the sheet to be closed. The torch and the mark are checked after
    // disappear(), which stands for the view having gone.
    c->close();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(m_haptics->impacts.size(), 0); // the close button has no haptic
    c->disappear();
    QVERIFY(!c->torchEnabled());
    QVERIFY(!rig.prefs().pendingReplacePcId().has_value());
    QVERIFY(!rig.prefs().pendingReplaceSetAt().has_value());

    // A sheet torn down without its view's last word clears the mark too.
    rig.prefs().markPendingReplaceOfCurrentPc();
    {
        // This controller leaves the scope without close() or disappear(), so its destructor has
        // to clear the mark.
        auto other = makeController(&rig.store());
        other->appear();
    }
    QVERIFY(!rig.prefs().pendingReplacePcId().has_value());
}

// The clock is not advanced anywhere in this test, so the second light haptic shows that photos
// are exempt from the 2 s throttle that camera codes obey.
void tst_QrScannerSheetController::photoPathAcceptsFirstPayloadWithoutThrottle() {
    StoreRig rig({.paired = false, .connect = false});
    auto c = makeController(&rig.store());
    QStringList texts;
    // The decoder ignores its URL, so the photo paths need not exist. It reads texts by reference
    // from another thread, which is why each batch is set before photoPicked() and the loop waits
    // for the decoding to end before changing it.
    c->setPhotoDecoder([&texts](const QUrl &) { return texts; });
    c->appear();
    QSignalSpy closed(c.get(), &QrScannerSheetController::closeRequested);

    // No code at all, then a code that is no pairing: the banner and a haptic each time, however soon.
    for (const QStringList &batch : {QStringList{}, QStringList{QStringLiteral("hello")}}) {
        texts = batch;
        c->photoPicked(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.jpg")));
        // The decoder returns at once, yet this must still hold: the result comes back through the
        // event loop, which does not turn before the QTRY_VERIFY below.
        QVERIFY(c->isDecodingPhoto());
        QVERIFY(c->statusBanner().isEmpty()); // a new decoding takes the old banner away
        QTRY_VERIFY(!c->isDecodingPhoto());
        QCOMPARE(c->statusBanner(), OrloI18n::t(QStringLiteral("qr_invalid"), QStringLiteral("en")));
    }
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 2);

    // Two codes: the first no pairing, the second a valid one: the second is taken.
    texts = {QStringLiteral("menu"), pairingJson(rig.pc().baseUrl(), QStringLiteral("Photo PC")),
             pairingJson(rig.pc().baseUrl(), QStringLiteral("Later PC"))};
    // The third payload would pair as well, but the search stops at the first valid one in list
    // order, so "Photo PC" wins over "Later PC".
    c->photoPicked(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.jpg")));
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(rig.prefs().serverName(), QStringLiteral("Photo PC"));
    QCOMPARE(rig.store().toastText(), QStringLiteral("Photo PC"));
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 1);
}

void tst_QrScannerSheetController::cancelledPhotoChangesNothing() {
    auto c = makeController(nullptr);
    // std::nullopt and an empty list mean different things: an unreadable file leaves the sheet as
    // it was, while a picture without a code brings up the invalid banner, as the previous test
    // shows.
    c->setPhotoDecoder([](const QUrl &) { return std::nullopt; }); // the file is no picture
    c->appear();
    // Puts a banner up first, so that "unchanged" has something to be compared with.
    c->handleScannedString(QStringLiteral("nope"));
    const QString banner = c->statusBanner();
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 1);
    c->tapImportPhoto();
    QVERIFY(c->showPhotoPicker());
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 2);
    // An empty URL is how the picker reports a cancelled choice. It closes the picker and starts
    // no decoding.
    c->photoPicked(QUrl());
    QVERIFY(!c->showPhotoPicker());
    QVERIFY(!c->isDecodingPhoto());
    QCOMPARE(c->statusBanner(), banner);

    // A file that cannot be read as a picture: like a cancelled pick.
    c->photoPicked(QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")));
    QTRY_VERIFY(!c->isDecodingPhoto());
    // Starting to decode takes the banner away, so after an unreadable file the old one has to
    // come back.
    QCOMPARE(c->statusBanner(), banner);
    // One from the invalid code and one from the import tap; neither the cancelled pick nor the
    // unreadable file adds another.
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 2);
}

// Holds the decoder in the middle of its work while the sheet is closed or destroyed, then lets it
// finish. Three rounds share one rig, so the medium haptics add up from round to round.
void tst_QrScannerSheetController::photoReadAfterClosingStillPairs() {
    StoreRig rig({.paired = false, .connect = false});
    auto c = makeController(&rig.store());
    // entered tells the test that the decoder is running; release keeps it there until the test
    // has closed the sheet. Each round uses up one permit of both.
    QSemaphore entered;
    QSemaphore release;
    QString payload = pairingJson(rig.pc().baseUrl(), QStringLiteral("Late PC"));
    // Reads payload only after release is acquired. The test changes payload between rounds, once
    // the previous result has landed, so the two threads do not touch it together.
    const auto blocking = [&](const QUrl &) {
        entered.release();
        release.acquire();
        return QStringList{payload};
    };
    c->setPhotoDecoder(blocking);
    c->appear();
    QSignalSpy closed(c.get(), &QrScannerSheetController::closeRequested);
    c->photoPicked(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.jpg")));
    // Without this wait the sheet could close before the reading had begun, and the test would
    // cover a different case.
    QVERIFY(entered.tryAcquire(1, 3000));
    c->close();
    c->disappear();
    QCOMPARE(closed.size(), 1);
    release.release();
    // The pairing found after the close is stored and announced; the closed sheet is not closed again.
    QTRY_COMPARE(rig.prefs().serverName(), QStringLiteral("Late PC"));
    QCOMPARE(rig.store().toastText(), QStringLiteral("Late PC"));
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 1);
    QVERIFY(!c->isDecodingPhoto());
    QCOMPARE(closed.size(), 1);

    // Destroyed while reading: the pairing still lands, and nothing crashes.
    payload = pairingJson(rig.pc().baseUrl(), QStringLiteral("Gone PC"));
    auto d = makeController(&rig.store());
    d->setPhotoDecoder(blocking);
    d->appear();
    d->photoPicked(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.jpg")));
    QVERIFY(entered.tryAcquire(1, 3000));
    // Destroyed while its decoder is still blocked, so the result has to reach the store without
    // going through the controller.
    d.reset();
    release.release();
    QTRY_COMPARE(rig.prefs().serverName(), QStringLiteral("Gone PC"));
    QCOMPARE(rig.store().toastText(), QStringLiteral("Gone PC"));
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 2);

    // A photo without a pairing read after the sheet went: only the haptic, nothing stored.
    payload = QStringLiteral("menu");
    auto e = makeController(&rig.store());
    e->setPhotoDecoder(blocking);
    e->appear();
    e->photoPicked(QUrl::fromLocalFile(QStringLiteral("/tmp/photo.jpg")));
    QVERIFY(entered.tryAcquire(1, 3000));
    e.reset();
    release.release();
    // The haptic is the one visible sign that this round is over. Checking the name without
    // waiting for it would pass before the photo had been read.
    QTRY_COMPARE(m_haptics->count(OrloHaptics::Impact::Light), 1);
    QCOMPARE(rig.prefs().serverName(), QStringLiteral("Gone PC"));
}

void tst_QrScannerSheetController::torchAndSettingsTaps() {
    auto opener = std::make_shared<OrloFakeAppSettingsOpener>();
    OrloAppSettingsOpener::setCurrent(opener);
    auto c = makeController(nullptr);
    // Torch support starts out false and comes from the camera's report, not from the controller
    // itself.
    QVERIFY(!c->torchSupported());
    c->reportTorchAvailability(true);
    QVERIFY(c->torchSupported());
    c->toggleTorch();
    QVERIFY(c->torchEnabled());
    c->toggleTorch();
    QVERIFY(!c->torchEnabled());
    // toggleTorch() is the user's tap and gives a haptic each time. setTorchEnabled() gives none,
    // as the closing test shows with its count of 0.
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 2);
    c->openSettings();
    QCOMPARE(opener->opened, 1);
    QCOMPARE(m_haptics->impacts.size(), 2); // the settings button has no haptic
    // cleanup() resets only the haptics, so the opener is taken down here.
    OrloAppSettingsOpener::setCurrent(nullptr);
}

QTEST_MAIN(tst_QrScannerSheetController)
#include "tst_QrScannerSheetController.moc"
