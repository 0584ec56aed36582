// The header bar's decisions: badge, chip, menu, title capsule, status pill and the taps.

#include "../../store/OrloStoreTestEnv.h"
#include "FakePc.h"

#include "platform/OrloFakeHaptics.h"
#include "records/OrloI18n.h"
#include "ui/kit/OrloHeaderBarController.h"

#include <QtTest>

using Impact = OrloHaptics::Impact;
using Chip = OrloHeaderBarController::Chip;
using Badge = OrloHeaderBarController::Badge;

// Needed to carry the connection kind through the table of chip_data and the QFETCH in chip.
Q_DECLARE_METATYPE(OrloConnectionKind)

namespace {

// The badge looks at the unread count; the title just repeats the id.
OrloConversation conv(const QString &cid, qint64 unread) {
    OrloConversation c;
    c.cid = cid;
    c.title = cid;
    c.unread = unread;
    return c;
}

} // namespace

// The static functions are checked as plain rules from their arguments alone; then a controller
// with a store shows that its answers follow when the store, the pairing or the language changes.
// Taps return the name of what the screen is to open, or an empty string when the controller has
// dealt with the tap itself through the store. Each test gets fresh haptics, a fresh FakePc and a
// fresh store environment from init().
class tst_OrloHeaderBarController : public QObject {
    Q_OBJECT

    std::shared_ptr<OrloFakeHaptics> haptics;
    std::unique_ptr<FakePc> pc;
    std::unique_ptr<OrloStoreTestEnv> env;

private slots:
    void init() {
        haptics = std::make_shared<OrloFakeHaptics>();
        // Set before a test makes its controller, so that the impacts of its taps are recorded in
        // this object.
        OrloHaptics::setCurrent(haptics);
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        env = std::make_unique<OrloStoreTestEnv>();
    }
    void cleanup() {
        // The environment goes before the server, so that its store is not left talking to a
        // FakePc that is gone.
        env.reset();
        pc.reset();
        OrloHaptics::setCurrent(nullptr);
    }

    // The connection comes first for the title's action, then the pairing, then the lock. The menu
    // looks at the pairing and the lock alone, so it stays the same whether connected or not. The
    // kind of path changes the chip only while connected.
    void chip_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<OrloConnectionKind>("kind");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("locked"); // the keyring holding the pairing is locked
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("titleAction");
        QTest::addColumn<QStringList>("menu");
        const QStringList all{"remoteDesktop", "reconnect", "scanQr", "manualPair"};
        const QStringList two{"scanQr", "manualPair"};
        const QStringList unlock{"unlockKeyring"};
        using K = OrloConnectionKind;
        QTest::newRow("wifi, paired") << true << K::wifi << true << false << "accentGreen"
                                      << "wifi"
                                      << ""
                                      << "openDrawer" << all;
        // Connected without a pairing: the dot and symbol show the live path, the word still
        // invites to pair, and a tap on the title opens the drawer, not the pairing.
        QTest::newRow("wifi, not paired") << true << K::wifi << false << false << "accentGreen"
                                          << "wifi"
                                          << "Pair"
                                          << "openDrawer" << two;
        QTest::newRow("cellular") << true << K::cellular << true << false << "accentCyan"
                                  << "antenna.radiowaves.left.and.right"
                                  << ""
                                  << "openDrawer" << all;
        // The link is up although the path says offline: a warning in amber, but no word, and the
        // title still opens the drawer because the connection is what counts for it.
        QTest::newRow("connected, path offline") << true << K::offline << true << false << "accentAmber"
                                                 << "exclamationmark.triangle"
                                                 << ""
                                                 << "openDrawer" << all;
        QTest::newRow("paired, not connected") << false << K::wifi << true << false << "accentAmber"
                                               << "arrow.triangle.2.circlepath"
                                               << "Offline"
                                               << "reconnect" << all;
        // The same answers as on wifi: without a connection the kind of path makes no difference.
        QTest::newRow("paired, offline path") << false << K::offline << true << false << "accentAmber"
                                              << "arrow.triangle.2.circlepath"
                                              << "Offline"
                                              << "reconnect" << all;
        QTest::newRow("not paired") << false << K::cellular << false << false << "accentRed"
                                    << "qrcode.viewfinder"
                                    << "Pair"
                                    << "openQrPair" << two;
        // The pairing is unknown, not absent: the lock is shown, never an invitation to pair.
        QTest::newRow("pairing locked") << false << K::wifi << false << true << "accentAmber"
                                        << "lock.fill"
                                        << "header_keyring_locked"
                                        << "unlockKeyring" << unlock;
        QTest::newRow("pairing locked, offline path") << false << K::offline << false << true << "accentAmber"
                                                      << "lock.fill"
                                                      << "header_keyring_locked"
                                                      << "unlockKeyring" << unlock;
        // A pairing that could be read is used, whatever else the locked keyring holds.
        QTest::newRow("paired, another secret locked") << false << K::wifi << true << true << "accentAmber"
                                                       << "arrow.triangle.2.circlepath"
                                                       << "Offline"
                                                       << "reconnect" << all;
        QTest::newRow("connected, another secret locked") << true << K::wifi << true << true << "accentGreen"
                                                          << "wifi"
                                                          << ""
                                                          << "openDrawer" << all;
    }
    void chip() {
        QFETCH(bool, connected);
        QFETCH(OrloConnectionKind, kind);
        QFETCH(bool, paired);
        QFETCH(bool, locked);
        QFETCH(QString, dot);
        QFETCH(QString, symbol);
        QFETCH(QString, word);
        // The lock counts only where no pairing is known, as the controller computes it.
        const bool pairingLocked = locked && !paired;
        QCOMPARE(OrloHeaderBarController::chipFor(connected, kind, paired, pairingLocked),
                 (Chip{dot, symbol, word}));
        // QTEST compares with the column of that name in the current row, so these two need no
        // QFETCH.
        QTEST(OrloHeaderBarController::titleActionFor(connected, paired, pairingLocked), "titleAction");
        QTEST(OrloHeaderBarController::menuActionsFor(paired, pairingLocked), "menu");
        if (!word.isEmpty()) {
            // Every word is a text of the translations, in English and Vietnamese.
            QVERIFY(OrloI18n::t(word, QStringLiteral("vi")) != OrloI18n::t(word, QStringLiteral("en")));
        }
    }

    // The store's pairing locked in the keyring: the chip, the menu and the title capsule follow the lock
    // as it comes and goes, and the capsule and the menu ask for the keyring's prompt, not for pairing.
    void followsTheLockedKeyring() {
        // This test needs its own environment, because the token has to be in the secure store and
        // locked before make() builds the app store. The token is written before the lock is
        // switched on: it is there, but cannot be read.
        OrloStoreTestEnv locked([](OrloMemorySecureStore &secure) {
            secure.setItem(QLatin1String(OrloPrefs::kAuthToken), QStringLiteral("tok-1"));
            secure.setLockedReads(true);
        });
        locked.prefs->setLanUrl(pc->baseUrl()); // the settings store reads the file only when made
        OrloAppStore &s = locked.make();
        QVERIFY(s.prefs()->secureStoreLocked());
        // Locked and unpaired at once: the unread token leaves isPaired() false, and
        // secureStoreLocked() is what tells this from having no pairing.
        QVERIFY(!s.prefs()->isPaired());
        OrloHeaderBarController h;
        h.setPalette(OrloPalette::lightPalette());
        h.setStore(&s);
        const OrloPalette &p = OrloPalette::lightPalette();
        QCOMPARE(h.chipDotColor(), p.accentAmber);
        QCOMPARE(h.chipSymbol(), QStringLiteral("lock.fill"));
        QCOMPARE(h.chipWord(), OrloI18n::t(QStringLiteral("header_keyring_locked"), QStringLiteral("en")));
        QCOMPARE(h.menuItems().size(), 1);
        QCOMPARE(h.menuItems().at(0).toMap().value("text").toString(),
                 OrloI18n::t(QStringLiteral("secure_store_unlock"), QStringLiteral("en")));
        QCOMPARE(h.menuItems().at(0).toMap().value("action").toString(), QStringLiteral("unlockKeyring"));
        h.setLang(QStringLiteral("vi"));
        QCOMPARE(h.chipWord(), OrloI18n::t(QStringLiteral("header_keyring_locked"), QStringLiteral("vi")));
        QCOMPARE(h.menuItems().at(0).toMap().value("text").toString(),
                 OrloI18n::t(QStringLiteral("secure_store_unlock"), QStringLiteral("vi")));

        // The capsule asks for the prompt once; while it is open the menu asks for no second one.
        QCOMPARE(h.titleTapped(), QString());
        QCOMPARE(locked.secure->unlockRequestCount(), 1);
        QCOMPARE(h.menuItemChosen(QStringLiteral("unlockKeyring")), QString());
        // Still 1: the first prompt has not been answered yet, so the menu's request does not open
        // another.
        QCOMPARE(locked.secure->unlockRequestCount(), 1);
        // Both taps are felt, the soft one of the title and the light one of the menu, though the
        // second opened nothing.
        QCOMPARE(haptics->impacts, (QList<Impact>{Impact::Soft, Impact::Light}));

        // Dismissed: still locked. Unlocked: the pairing is read and the bar shows it.
        QSignalSpy menu(&h, &OrloHeaderBarController::menuItemsChanged);
        locked.secure->answerUnlock(false);
        QCOMPARE(h.chipSymbol(), QStringLiteral("lock.fill"));
        locked.secure->unlockElsewhere();
        // Waited for, as the token may be read again only once events run; the chip, checked right
        // after, must already have followed.
        QTRY_VERIFY(s.prefs()->isPaired());
        QCOMPARE(h.chipSymbol(), QStringLiteral("arrow.triangle.2.circlepath"));
        // The token can be read now and there is no connection, so the chip is that of a paired PC
        // offline, still in Vietnamese from setLang() above.
        QCOMPARE(h.chipWord(), OrloI18n::t(QStringLiteral("Offline"), QStringLiteral("vi")));
        QCOMPARE(h.menuItems().size(), 4);
        QVERIFY(!menu.isEmpty());
    }

    void badgeTitleAndPill() {
        // Busy outranks unread: the last of these checks has 3 unread and still gives Busy. Among
        // the conversations one with a count above 0 is enough, and a negative count is treated as
        // none.
        QCOMPARE(OrloHeaderBarController::badgeFor(true, {}), Badge::Busy);
        QCOMPARE(OrloHeaderBarController::badgeFor(false, {}), Badge::None);
        QCOMPARE(OrloHeaderBarController::badgeFor(false, {conv("a", 0), conv("b", 0)}), Badge::None);
        QCOMPARE(OrloHeaderBarController::badgeFor(false, {conv("a", 0), conv("b", 2)}), Badge::Unread);
        QCOMPARE(OrloHeaderBarController::badgeFor(false, {conv("a", -1)}), Badge::None);
        QCOMPARE(OrloHeaderBarController::badgeFor(true, {conv("a", 3)}), Badge::Busy);

        QCOMPARE(OrloHeaderBarController::titleTextFor(QStringLiteral(" \n\t")), QString());
        QCOMPARE(OrloHeaderBarController::titleTextFor(QString()), QString());
        // The tag pair goes and so do the spaces round it; the text within is the title.
        QCOMPARE(OrloHeaderBarController::titleTextFor(QStringLiteral(" <orlo x=1>Plans</orlo> ")),
                 QStringLiteral("Plans"));

        QVERIFY(OrloHeaderBarController::statusPillVisibleFor(QStringLiteral("Offline"), false));
        QVERIFY(!OrloHeaderBarController::statusPillVisibleFor(QStringLiteral("  "), false));
        // A text that is not blank is still hidden when the second argument is true, which is how
        // the pill goes away on connecting in followsTheStore.
        QVERIFY(!OrloHeaderBarController::statusPillVisibleFor(QStringLiteral("Ready"), true));

        QCOMPARE(OrloHeaderBarController::remoteDesktopLabelFor(QStringLiteral("vi")),
                 QStringLiteral("Điều khiển màn hình PC"));
        // The code is matched whole: vi-VN is not vi, and gets the English label.
        QCOMPARE(OrloHeaderBarController::remoteDesktopLabelFor(QStringLiteral("vi-VN")),
                 QStringLiteral("Remote Desktop"));
        QCOMPARE(OrloHeaderBarController::remoteDesktopLabelFor(QStringLiteral("en")),
                 QStringLiteral("Remote Desktop"));
    }

    void followsTheStore() {
        OrloAppStore &s = env->make();
        OrloHeaderBarController h;
        h.setPalette(OrloPalette::lightPalette());
        h.setStore(&s);
        const OrloPalette &p = OrloPalette::lightPalette();

        // Not paired.
        QCOMPARE(h.chipDotColor(), p.accentRed);
        QCOMPARE(h.chipSymbol(), QStringLiteral("qrcode.viewfinder"));
        QCOMPARE(h.chipWord(), OrloI18n::t(QStringLiteral("Pair"), QStringLiteral("en")));
        QCOMPARE(h.menuItems().size(), 2);
        QVERIFY(!h.remoteButtonVisible());
        s.setStatusText(QStringLiteral("Not paired"));
        QVERIFY(h.statusPillVisible());
        QCOMPARE(h.statusPillText(), QStringLiteral("Not paired"));
        QVERIFY(!h.badgeVisible());

        // Busy, then unread.
        QSignalSpy derived(&h, &OrloHeaderBarController::derivedChanged);
        s.setServerBusy(true);
        QVERIFY(!derived.isEmpty());
        QCOMPARE(h.badgeColor(), p.accentAmber);
        // Busy is taken off first because it would hide the unread badge, as badgeFor puts it
        // before the counts.
        s.setServerBusy(false);
        s.setConversations({conv("a", 0), conv("b", 1)});
        QCOMPARE(h.badgeColor(), p.accentRed);
        s.setConversations({conv("a", 0)});
        QVERIFY(!h.badgeVisible());

        // The wordmark's inputs.
        QCOMPARE(h.serverState(), QStringLiteral("idle"));
        s.setServerState(QStringLiteral("Thinking"));
        QCOMPARE(h.serverState(), QStringLiteral("Thinking"));
        QVERIFY(!h.isRecording() && !h.isSpeaking()); // no speech controller here

        // Title.
        s.setActiveTitle(QStringLiteral("   "));
        QCOMPARE(h.titleText(), QString());
        s.setActiveTitle(QStringLiteral("Trip plans"));
        QCOMPARE(h.titleText(), QStringLiteral("Trip plans"));

        // Paired, then connected.
        env->pair(pc->baseUrl());
        // The test does not touch the controller when it pairs; the new word shows that the
        // controller heard of it through the store.
        QCOMPARE(h.chipWord(), OrloI18n::t(QStringLiteral("Offline"), QStringLiteral("en")));
        QCOMPARE(h.menuItems().size(), 4);
        // From here the connection decides: the word goes, the dot turns green, the remote desktop
        // button appears and the pill hides.
        s.setConnected(true);
        QCOMPARE(h.chipWord(), QString());
        QCOMPARE(h.chipDotColor(), p.accentGreen);
        QVERIFY(h.remoteButtonVisible());
        QVERIFY(!h.statusPillVisible());
        s.setConnectionKind(OrloConnectionKind::cellular);
        QCOMPARE(h.chipDotColor(), p.accentCyan);

        // Menu texts in order, and the Vietnamese twin.
        h.setLang(QStringLiteral("vi"));
        // Taken after setLang(), so that it holds the Vietnamese texts. Places 0 to 3 are remote
        // desktop, reconnect, QR scan and manual pairing, the same order as in chip_data.
        const QVariantList items = h.menuItems();
        QCOMPARE(items.at(0).toMap().value("text").toString(), QStringLiteral("Điều khiển màn hình PC"));
        QCOMPARE(items.at(0).toMap().value("symbol").toString(), QStringLiteral("display"));
        QCOMPARE(items.at(1).toMap().value("text").toString(),
                 OrloI18n::t(QStringLiteral("Reconnect"), QStringLiteral("vi")));
        QCOMPARE(items.at(1).toMap().value("symbol").toString(), QStringLiteral("arrow.clockwise"));
        QCOMPARE(items.at(2).toMap().value("symbol").toString(), QStringLiteral("qrcode.viewfinder"));
        QCOMPARE(items.at(3).toMap().value("text").toString(),
                 OrloI18n::t(QStringLiteral("Manual IP / Server URL"), QStringLiteral("vi")));
        QCOMPARE(items.at(3).toMap().value("symbol").toString(), QStringLiteral("link"));
        QCOMPARE(h.remoteDesktopLabel(), QStringLiteral("Điều khiển màn hình PC"));
        QCOMPARE(h.drawerLabel(), OrloI18n::t(QStringLiteral("Session"), QStringLiteral("vi")));

        // Once the store is taken away, its changes are not heard any more; given back, they are.
        h.setStore(nullptr);
        // Taking the store away may itself announce a change, so the spy is emptied before the
        // store is touched.
        derived.clear();
        s.setServerBusy(true);
        s.setActiveTitle(QStringLiteral("Elsewhere"));
        QVERIFY(derived.isEmpty());
        h.setStore(&s);
        // Emptied again so that only the busy change below counts. It is a real change, as the
        // store was left busy while it was detached.
        derived.clear();
        s.setServerBusy(false);
        QVERIFY(!derived.isEmpty());
    }

    void taps() {
        OrloAppStore &s = env->make();
        OrloHeaderBarController h;
        h.setStore(&s);
        QCOMPARE(h.drawerTapped(), QStringLiteral("openDrawer"));
        QCOMPARE(h.titleTapped(), QStringLiteral("openQrPair")); // not paired
        QCOMPARE(h.remoteDesktopTapped(), QStringLiteral("openRemoteDesktop"));
        QCOMPARE(h.menuItemChosen(QStringLiteral("remoteDesktop")), QStringLiteral("openRemoteDesktop"));
        QCOMPARE(h.menuItemChosen(QStringLiteral("scanQr")), QStringLiteral("openQrPair"));
        QCOMPARE(h.menuItemChosen(QStringLiteral("manualPair")), QStringLiteral("openManualPair"));
        // One impact for each tap, in order: drawer light, title soft, remote desktop medium both
        // from its button and from the menu, the two pairing items light.
        QCOMPARE(haptics->impacts, (QList<Impact>{Impact::Light, Impact::Soft, Impact::Medium, Impact::Medium,
                                                  Impact::Light, Impact::Light}));

        // Paired but not connected: the title capsule and the menu ask the store to reconnect.
        env->pair(pc->baseUrl());
        // Set before the tap, so that the requests of the reconnect find an answer whatever they
        // ask for.
        pc->setReply(QStringLiteral("*"), QStringLiteral("*"),
                     FakePc::Reply::json({{QStringLiteral("ok"), true}}));
        // Empty, because the controller has sent the store to reconnect; the two requests below
        // are the proof that it did.
        QCOMPARE(h.titleTapped(), QString());
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/devices/register")));
        // Without this the wait below could be met by the state request of the first tap.
        pc->clearRequests();
        QCOMPARE(h.menuItemChosen(QStringLiteral("reconnect")), QString());
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        s.setConnected(true);
        // The same tap, now connected, opens the drawer: the action is worked out at each tap, not
        // once.
        QCOMPARE(h.titleTapped(), QStringLiteral("openDrawer"));
    }
};

QTEST_MAIN(tst_OrloHeaderBarController)
#include "tst_OrloHeaderBarController.moc"
