// The manual pairing sheet's decisions without a scene: candidate addresses, the status card, the
// connection test against the fake PC, saving with its checks (token, key, kept key and id) and
// forgetting the pairing.

#include "StoreRig.h"

#include "platform/OrloFakeHaptics.h"
#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/media/ManualPairingSheetController.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Has to match the token a paired StoreRig puts in the settings. The seeding test expects to read
// it back from the token field, and the refused-save test expects to find it still stored.
const QString kToken = QStringLiteral("tok-view-rig");
// Stands in both for a key already stored and for one typed in. It has to stay a key that
// OrloCrypto::isValidKeyB64 accepts, or typedKeyIsStored fails at the save.
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="); // 32 bytes

// Looks texts up in English whatever the language of the machine, so the comparisons below hold
// when the controller resolves its own texts in English too.
QString t(const char *key) {
    return OrloI18n::t(QString::fromLatin1(key), QStringLiteral("en"));
}
} // namespace

// QtTest runs the private slots as tests and feeds a slot from the _data slot of the same name.
// Where a test needs a store, it declares the rig before the controller, so the controller, which
// was handed a pointer to that store, is destroyed first. Keep that order in new tests.
class tst_ManualPairingSheetController : public QObject {
    Q_OBJECT
    std::shared_ptr<OrloFakeHaptics> m_haptics;

private slots:
    // Runs before each test function and again before each data row, so impact counts start from
    // zero. The member keeps a reference to the fake, which lets a test read the counts after the
    // controller has used it through OrloHaptics.
    void init() {
        m_haptics = std::make_shared<OrloFakeHaptics>();
        OrloHaptics::setCurrent(m_haptics);
    }
    // Takes the fake out of the global slot, so nothing recorded in one test can reach the next
    // one through it.
    void cleanup() { OrloHaptics::setCurrent(nullptr); }

    void candidateUrls_data();
    void candidateUrls();
    void addressLines_data();
    void addressLines();
    void cardWhileUnpairedAndPaired();
    void seedsOnceFromTheSettings();
    void testFindsThePcAndShowsTheAddress();
    void testWithNothingToTryOrNoAnswer();
    void saveStopsOnMissingInput_data();
    void saveStopsOnMissingInput();
    void saveStoresNormalisedAndConnects();
    void sameTokenKeepsKeyAndPcId();
    void typedKeyIsStored();
    void unpairForgetsAndCloses();
    void closingClearsTheReplaceMark();
};

void tst_ManualPairingSheetController::candidateUrls_data() {
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("bare host") << "192.168.1.20"
                               << "" << QStringList{"http://192.168.1.20:18788"};
    QTest::newRow("blanks around") << "  192.168.1.20:18788/ \n"
                                   << "\t100.64.0.7 "
                                   << QStringList{"http://192.168.1.20:18788", "http://100.64.0.7:18788"};
    QTest::newRow("same after normalising")
        << "192.168.1.20"
        << "http://192.168.1.20:18788/" << QStringList{"http://192.168.1.20:18788"};
    QTest::newRow("case differs: kept")
        << "http://PC.local:18788"
        << "http://pc.local:18788" << QStringList{"http://PC.local:18788", "http://pc.local:18788"};
    QTest::newRow("external only") << "   "
                                   << "https://pc.example.net" << QStringList{"https://pc.example.net"};
    QTest::newRow("both blank") << " "
                                << "\n"
                                << QStringList{};
}

void tst_ManualPairingSheetController::candidateUrls() {
    QFETCH(QString, lan);
    QFETCH(QString, ext);
    QFETCH(QStringList, expected);
    QCOMPARE(ManualPairingSheetController::candidateUrlsFor(lan, ext), expected);
    // The same input goes through the fields of a controller that has no store, so this list must
    // depend on the two inputs alone and agree with the static function.
    ManualPairingSheetController c;
    c.setLanInput(lan);
    c.setExtInput(ext);
    QCOMPARE(c.normalizedCandidateUrls(), expected);
}

// An empty address shows as a dash. The second line has room for one address: the external one
// comes first, and the overlay one is used when there is no external one.
void tst_ManualPairingSheetController::addressLines_data() {
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("ts");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "LAN: -\nTailscale/Ext: -";
    QTest::newRow("lan only") << "http://192.168.1.20:18788"
                              << ""
                              << ""
                              << "LAN: http://192.168.1.20:18788\nTailscale/Ext: -";
    QTest::newRow("overlay when no external") << ""
                                              << "http://100.64.0.7:18788"
                                              << ""
                                              << "LAN: -\nTailscale/Ext: http://100.64.0.7:18788";
    QTest::newRow("external wins") << ""
                                   << "http://100.64.0.7:18788"
                                   << "https://pc.example.net"
                                   << "LAN: -\nTailscale/Ext: https://pc.example.net";
}

void tst_ManualPairingSheetController::addressLines() {
    QFETCH(QString, lan);
    QFETCH(QString, ts);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QCOMPARE(ManualPairingSheetController::addressLinesFor(lan, ts, ext), expected);
}

void tst_ManualPairingSheetController::cardWhileUnpairedAndPaired() {
    {
        // The rig starts without a connection, so this block sees the unpaired state and the next
        // one can step from "paired" to "connected" at a moment of its choosing.
        StoreRig rig({.paired = false, .connect = false});
        ManualPairingSheetController c;
        c.setStore(&rig.store());
        QCOMPARE(c.dotTone(), QStringLiteral("none"));
        QCOMPARE(c.cardTitle(), t("manual_pair_title"));
        QCOMPARE(c.addressLines(), QStringLiteral("LAN: -\nTailscale/Ext: -"));
        QVERIFY(!c.isPaired());
        QVERIFY(c.endpointLabel().isEmpty());
    }
    {
        StoreRig rig({.paired = true, .connect = false});
        ManualPairingSheetController c;
        c.setStore(&rig.store());
        QCOMPARE(c.dotTone(), QStringLiteral("paired"));
        QCOMPARE(c.cardTitle(), QStringLiteral("Studio PC"));
        QVERIFY(c.isPaired());
        // Created after setStore, so the signals it counts come from connecting and loading and
        // not from attaching the store. The number is left open; the card just has to hear of the
        // change.
        QSignalSpy card(&c, &ManualPairingSheetController::cardChanged);
        QVERIFY(rig.connectAndLoad());
        QVERIFY(!card.isEmpty());
        QCOMPARE(c.dotTone(), QStringLiteral("connected"));
        QCOMPARE(c.endpointLabel(), rig.pc().baseUrl().mid(QStringLiteral("http://").size()));
        // With the stored name emptied while connected, the title falls back to "Ovalin-PC", the
        // same text that a save with a blank name stores.
        rig.prefs().setServerName(QString());
        QCOMPARE(c.cardTitle(), QStringLiteral("Ovalin-PC"));
    }
}

void tst_ManualPairingSheetController::seedsOnceFromTheSettings() {
    StoreRig rig({.paired = true, .connect = false});
    rig.prefs().setExtUrl(QString());
    rig.prefs().setTsUrl(QStringLiteral("http://100.64.0.7:18788"));
    // A key has to be stored here, otherwise the empty key field checked below would prove nothing
    // about hiding it.
    rig.prefs().setE2eeKeyB64(kKey);
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    c.appear();
    QVERIFY(c.didSeedFields());
    QCOMPARE(c.nameInput(), QStringLiteral("Studio PC"));
    QCOMPARE(c.lanInput(), rig.pc().baseUrl());
    QCOMPARE(c.extInput(),
             QStringLiteral("http://100.64.0.7:18788")); // the overlay address when no external one
    QCOMPARE(c.tokenInput(), kToken);
    QVERIFY(c.keyInput().isEmpty()); // a stored key is never shown
    // The second appear() stands for the sheet being shown again. If it seeded the fields a second
    // time, "Edited" would turn back into "Studio PC" and the user would lose what was typed.
    c.setNameInput(QStringLiteral("Edited"));
    c.appear();
    QCOMPARE(c.nameInput(), QStringLiteral("Edited"));
}

void tst_ManualPairingSheetController::testFindsThePcAndShowsTheAddress() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    c.appear();
    // A dead address first, then the PC: the one that answered is shown.
    c.setLanInput(QStringLiteral("127.0.0.1:1"));
    // The LAN field is tried before the external one, so putting the live PC here makes the test
    // pass through a failure first.
    c.setExtInput(rig.pc().baseUrl());
    QSignalSpy finished(&c, &ManualPairingSheetController::testFinished);
    c.tapTest();
    // The testing state and its message must be set before tapTest() returns, as no event loop has
    // run yet at this point.
    QVERIFY(c.isTesting());
    QCOMPARE(c.statusMessage(), t("manual_testing"));
    c.tapTest(); // the button is disabled while testing: no second test
    QVERIFY(finished.wait(15000));
    QVERIFY(!c.isTesting());
    QVERIFY(c.statusIsSuccess());
    QCOMPARE(c.statusMessage(),
             t("manual_test_ok") + QStringLiteral(" (") + rig.pc().baseUrl() + QStringLiteral(")"));
    // Two taps were made, yet there is one light impact and, below, one ping: the second tap was
    // ignored completely. The medium impact belongs to success, since the failing test further
    // down expects none.
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Light), 1);
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 1);
    QCOMPARE(rig.pc().requestsTo(QStringLiteral("/api/ping")).size(), 1);
    // The typed token plays no part in the test.
    QVERIFY(rig.pc().requestsTo(QStringLiteral("/api/ping")).first().header("x-orlo-token").isEmpty());
}

void tst_ManualPairingSheetController::testWithNothingToTryOrNoAnswer() {
    StoreRig rig({.paired = false, .connect = false});
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    // With no candidate left after trimming, the failure is reported inside tapTest() itself. That
    // is why this half checks the status at once, without waiting for testFinished.
    c.setLanInput(QStringLiteral("   "));
    c.tapTest();
    QVERIFY(!c.isTesting());
    QVERIFY(!c.statusIsSuccess());
    QCOMPARE(c.statusMessage(), t("manual_test_fail"));

    c.setLanInput(QStringLiteral("127.0.0.1:1"));
    // The spy has to exist before the tap, or a quick refusal of the connection could be missed
    // and the wait would run its full 15 seconds.
    QSignalSpy finished(&c, &ManualPairingSheetController::testFinished);
    c.tapTest();
    QVERIFY(finished.wait(15000));
    QVERIFY(!c.statusIsSuccess());
    QCOMPARE(c.statusMessage(), t("manual_test_fail"));
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 0);
}

// The message column holds text keys, which the test translates. Each row breaks one input and
// leaves the others usable, so the message shows which check stopped the save. The two key rows
// separate base64 of the wrong length from text that is not base64.
void tst_ManualPairingSheetController::saveStopsOnMissingInput_data() {
    QTest::addColumn<QString>("lan");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("no address") << "  " << kToken << ""
                                << "manual_test_fail";
    QTest::newRow("no token") << "127.0.0.1:18788"
                              << "   "
                              << ""
                              << "manual_token_missing";
    QTest::newRow("short key") << "127.0.0.1:18788" << kToken << "c2hvcnQ="
                               << "manual_key_invalid";
    QTest::newRow("not base64") << "127.0.0.1:18788" << kToken << "not a key at all!"
                                << "manual_key_invalid";
}

void tst_ManualPairingSheetController::saveStopsOnMissingInput() {
    QFETCH(QString, lan);
    QFETCH(QString, token);
    QFETCH(QString, key);
    QFETCH(QString, message);
    // Starts from a working pairing so that the checks at the end can show that a refused save
    // writes nothing over it.
    StoreRig rig({.paired = true, .connect = false});
    const QString lanBefore = rig.prefs().lanUrl();
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    c.appear();
    c.setLanInput(lan);
    // appear() may have seeded this field from the settings. Left filled, it would give the "no
    // address" row a usable candidate and the save would not stop there.
    c.setExtInput(QString());
    c.setTokenInput(token);
    c.setKeyInput(key);
    QSignalSpy closed(&c, &ManualPairingSheetController::closeRequested);
    c.tapSave();
    // The impact answers the tap, not the outcome: it is felt once even though the save is
    // refused.
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 1);
    QCOMPARE(c.statusMessage(), t(message.toLatin1().constData()));
    QVERIFY(!c.statusIsSuccess());
    QCOMPARE(closed.size(), 0);
    // The working pairing is left as it was.
    QCOMPARE(rig.prefs().lanUrl(), lanBefore);
    QCOMPARE(rig.prefs().authToken(), kToken);
    QVERIFY(rig.store().toastText().isEmpty());
}

void tst_ManualPairingSheetController::saveStoresNormalisedAndConnects() {
    StoreRig rig({.paired = false, .connect = false});
    QVERIFY(rig.ready());
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    c.appear();
    const QString base = rig.pc().baseUrl();
    // A name of blanks counts as no name, so "Ovalin-PC" is stored and shown in the toast.
    c.setNameInput(QStringLiteral("   "));
    // Host and port are typed without the scheme, with blanks around and a slash behind. What is
    // stored must equal the PC's base address exactly.
    c.setLanInput(QStringLiteral("  ") + base.mid(QStringLiteral("http://").size()) + QStringLiteral("/ "));
    c.setTokenInput(QStringLiteral(" ") + kToken + QStringLiteral(" "));
    QSignalSpy closed(&c, &ManualPairingSheetController::closeRequested);
    QVERIFY(c.saveAndConnect());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(rig.prefs().serverName(), QStringLiteral("Ovalin-PC"));
    QCOMPARE(rig.prefs().lanUrl(), base);
    QCOMPARE(rig.prefs().authToken(), kToken);
    QVERIFY(rig.prefs().e2eeKeyB64().isEmpty());
    QCOMPARE(rig.store().toastText(), QStringLiteral("Ovalin-PC"));
    // The settings checked above are in place as soon as saveAndConnect() returns true. The
    // connection comes later, so this polls while events are processed, for up to ten seconds,
    // before the device registration is looked for.
    QTRY_VERIFY_WITH_TIMEOUT(rig.store().connected(), 10000);
    QVERIFY(rig.pc().waitForRequest(QStringLiteral("/api/devices/register"), 10000));
}

void tst_ManualPairingSheetController::sameTokenKeepsKeyAndPcId() {
    StoreRig rig({.paired = true, .connect = false});
    rig.prefs().setE2eeKeyB64(kKey);
    QCOMPARE(rig.prefs().pairedPcId(), QStringLiteral("studio-pc"));
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    c.appear();
    c.setNameInput(QStringLiteral("Renamed"));
    // The token field still holds the seeded token and the key field is empty, since a stored key
    // is not seeded. An empty key with an unchanged token therefore means "keep the key", not
    // "remove it".
    QVERIFY(c.saveAndConnect());
    QCOMPARE(rig.prefs().serverName(), QStringLiteral("Renamed"));
    QCOMPARE(rig.prefs().e2eeKeyB64(), kKey);
    QCOMPARE(rig.prefs().pairedPcId(), QStringLiteral("studio-pc"));

    // Another token is another PC: neither the old key nor the old id go with it.
    ManualPairingSheetController d;
    // A new controller is needed because the first one has already seeded its fields. This one
    // seeds from the settings just saved, in which the key and the id are still present, so their
    // loss below comes from the changed token alone.
    d.setStore(&rig.store());
    d.appear();
    d.setTokenInput(QStringLiteral("another-token"));
    QVERIFY(d.saveAndConnect());
    QVERIFY(rig.prefs().e2eeKeyB64().isEmpty());
    QVERIFY(rig.prefs().pairedPcId().isEmpty());
}

void tst_ManualPairingSheetController::typedKeyIsStored() {
    StoreRig rig({.paired = false, .connect = false});
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    c.appear();
    c.setLanInput(rig.pc().baseUrl());
    c.setTokenInput(kToken);
    // Blanks around a pasted key are cut off before it is checked and stored, hence the comparison
    // with the bare key.
    c.setKeyInput(QStringLiteral("  ") + kKey + QStringLiteral(" "));
    QVERIFY(c.saveAndConnect());
    QCOMPARE(rig.prefs().e2eeKeyB64(), kKey);
    QVERIFY(OrloCrypto::isValidKeyB64(rig.prefs().e2eeKeyB64()));
}

void tst_ManualPairingSheetController::unpairForgetsAndCloses() {
    StoreRig rig;
    QVERIFY(rig.ready());
    ManualPairingSheetController c;
    c.setStore(&rig.store());
    c.appear();
    QVERIFY(c.isPaired());
    QSignalSpy closed(&c, &ManualPairingSheetController::closeRequested);
    // Forgetting takes effect before the call returns: settings, connection and the controller's
    // own state are all checked without waiting.
    c.tapUnpair();
    QCOMPARE(m_haptics->count(OrloHaptics::Impact::Medium), 1);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!rig.prefs().isPaired());
    QVERIFY(rig.prefs().authToken().isEmpty());
    QVERIFY(!rig.store().connected());
    QVERIFY(!c.isPaired());
}

void tst_ManualPairingSheetController::closingClearsTheReplaceMark() {
    StoreRig rig({.paired = true, .connect = false});
    rig.prefs().markPendingReplaceOfCurrentPc();
    {
        ManualPairingSheetController c;
        c.setStore(&rig.store());
        c.appear();
        QSignalSpy closed(&c, &ManualPairingSheetController::closeRequested);
        c.close();
        QCOMPARE(closed.size(), 1);
        // The whole list is checked, not one strength, so closing must give no impact of any kind.
        QCOMPARE(m_haptics->impacts.size(), 0);
        // close() asks the owner to hide the sheet, and disappear() follows once it is gone. The
        // mark is read after both calls, so the test fixes their joint result: the id and the time
        // that make up the mark are both cleared.
        c.disappear();
        QVERIFY(!rig.prefs().pendingReplacePcId().has_value());
        QVERIFY(!rig.prefs().pendingReplaceSetAt().has_value());
    }
}

// Gives the tests an application object, which the waits for signals and for network answers need
// to process events.
QTEST_MAIN(tst_ManualPairingSheetController)
#include "tst_ManualPairingSheetController.moc"
