// The settings sheet driven like a finger would, over the real store, the fake PC and a fake cloud
// service: the hub's tabs, sign-in refused and then accepted, saved PCs, the rows that leave the sheet,
// the security card, and the sheet inside the chat screen's sheet host.

#include "../../store/account/AccountTestEnv.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloFakeUrlOpener.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/settings/OrloSettingsSheetController.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

// Drives the settings sheet by tapping and typing into items found by name, then checks what the
// view shows, what the store and prefs hold, and what the two fake servers received. init() puts
// the fake cloud and the fake clock in place before a test builds its rig and loads a view over
// the rig's store. Delayed steps move only when a test advances the clock, while network replies
// and animations take real time and are polled or waited for. cleanup() then takes the view down
// before the store it reads.
class tst_OrloSettingsSheetView : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountSettingsScope> scope;
    // A second FakePc plays the account service. It is separate from the rig's own PC, so its
    // request list holds no PC traffic and can be checked for being empty.
    std::unique_ptr<FakePc> cloud;
    std::unique_ptr<StoreRig> rig;
    // Holds a pointer to the rig's store, so it must go before the rig. Being declared after it
    // gives that order on destruction too.
    std::unique_ptr<ViewDriver> d;
    // Shared with the views' timer source. Time on it stands still until a test calls advance(),
    // which is what lets a test stop just short of a delay.
    std::shared_ptr<OrloFakeTimerSource> clock;

    // Returns false with d still null when the rig does not come up, which is why callers look at
    // d before asking it for its errors. Tests that need another view or another height build the
    // rig and driver themselves.
    bool open(StoreRig::Options options = {}) {
        rig = std::make_unique<StoreRig>(options);
        if (!rig->ready())
            return false;
        d = std::make_unique<ViewDriver>(&rig->store());
        return d->load(QStringLiteral("OrloSettingsSheetView"), {}, QSize(390, 1400));
    }
    // Read from the view on each call, so no test keeps a controller pointer past its view. The
    // result is null if the property holds another type.
    OrloSettingsSheetController *ctl() const {
        return d->view()->property("controller").value<OrloSettingsSheetController *>();
    }
    // A missing item yields a marker with its name instead of an empty string, so a failed
    // comparison says which item was not found.
    QString textOf(const QString &name) const {
        QQuickItem *item = d->find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // isVisible() is the effective visibility, so an item inside a hidden parent counts as not
    // shown. So does an item that does not exist, which means a negative check alone cannot tell
    // hidden from absent.
    bool shown(const QString &name) const {
        QQuickItem *item = d->find(name);
        return item && item->isVisible();
    }
    // Types into the inner item, named after the field plus "_input". Text already there is not
    // removed first; use clearField() for that.
    bool typeInto(const QString &field, const QString &text) {
        if (!d->focus(field + QStringLiteral("_input")))
            return false;
        d->type(text);
        return true;
    }
    // Sets the text directly, without key events. A missing field is passed over here and shows up
    // in the typeInto() that follows.
    void clearField(const QString &field) {
        QQuickItem *input = d->find(field + QStringLiteral("_input"));
        if (input)
            input->setProperty("text", QString());
    }
    // The header is a toggle, so it is tapped only while the hub is collapsed; a second tap would
    // close it again. A QVERIFY that fails in here records the failure but leaves only this
    // helper, and the calling test runs on.
    void expandOnTab(const QString &tab) {
        if (!ctl()->showAccountHubExpanded())
            QVERIFY(d->click(QStringLiteral("hubHeader")));
        QVERIFY(d->click(QStringLiteral("segment_") + tab));
        d->settle();
    }

private slots:
    // One scope spans the whole run; init() clears it so that settings from one test do not reach
    // the next.
    void initTestCase() { scope = std::make_unique<AccountSettingsScope>(); }
    void cleanupTestCase() { scope.reset(); }
    void init() {
        AccountSettingsScope::clear();
        cloud = std::make_unique<FakePc>();
        QVERIFY(cloud->start());
        // Must come before a test builds its rig, so that account requests go to the fake service
        // from the start.
        AccountSettingsScope::setCloudBase(cloud->baseUrl());
        clock = std::make_shared<OrloFakeTimerSource>();
        // Installed before any view is loaded, so the views' delays run on this clock.
        OrloTimerSource::setForViews(clock);
    }
    // The view goes first because it uses the rig's store, and the timer source is withdrawn last,
    // when no view is left to use it.
    void cleanup() {
        d.reset();
        rig.reset();
        cloud.reset();
        OrloTimerSource::setForViews(nullptr);
    }

    // Walks the hub through collapsed, open on tab 1, tab 2, collapsed and open again, checking at
    // each stop which parts are there.
    void titleCardsAndTabs() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        QCOMPARE(textOf(QStringLiteral("settingsTitle")),
                 QStringLiteral("Settings · v") + OrloAppStore::appVersion());
        // The hub and security cards are there, in order, whatever else the module holds.
        QVERIFY(shown(QStringLiteral("unifiedAccountPlanPcCard")));
        QVERIFY(shown(QStringLiteral("securityAndDeviceLockCard")));
        // Compared in scene coordinates because y() is relative to each item's own parent and
        // would not show the order on screen.
        QVERIFY(d->find(QStringLiteral("unifiedAccountPlanPcCard"))->mapToScene({0, 0}).y() <
                d->find(QStringLiteral("securityAndDeviceLockCard"))->mapToScene({0, 0}).y());

        // Collapsed: the header with the PC's name only.
        QCOMPARE(textOf(QStringLiteral("hubPcBadge")), QStringLiteral("Studio PC"));
        QVERIFY(!shown(QStringLiteral("hubIdentity")));
        QVERIFY(d->click(QStringLiteral("hubHeader")));
        QVERIFY(shown(QStringLiteral("hubIdentity")));
        QCOMPARE(textOf(QStringLiteral("hubIdentityTitle")), t("hub_local_guest"));
        QCOMPARE(textOf(QStringLiteral("hubIdentitySubtitle")), QStringLiteral("Studio PC"));
        QVERIFY(shown(QStringLiteral("accountAndSyncCard")));
        QVERIFY(!shown(QStringLiteral("connectionAndPairingCard")));

        QVERIFY(d->click(QStringLiteral("segment_2")));
        QCOMPARE(ctl()->activeHubTab(), 2);
        QVERIFY(!shown(QStringLiteral("accountAndSyncCard")));
        QVERIFY(shown(QStringLiteral("connectionAndPairingCard")));
        QVERIFY(shown(QStringLiteral("remoteDesktopRow")));
        QVERIFY(shown(QStringLiteral("unpairRow")));
        QVERIFY(shown(QStringLiteral("wakeRow")));

        // Collapsing fades the open parts out: from the tap on they take no touch (a tap on the
        // fading tabs changes nothing), and they are gone once faded, however long that takes here.
        QVERIFY(d->click(QStringLiteral("hubHeader")));
        // The controller's flag turns at the tap, while the parts are still fading and may still
        // be visible. That is why the next check asks whether they are enabled, not whether they
        // are shown.
        QVERIFY(!ctl()->showAccountHubExpanded());
        for (const char *part : {"hubIdentity", "hubTabs", "connectionAndPairingCard"})
            QVERIFY2(!d->find(QString::fromLatin1(part))->isEnabled(), part);
        // The click's own result is left unchecked; what counts is that the tab stays 2.
        d->click(QStringLiteral("segment_1"));
        QCOMPARE(ctl()->activeHubTab(), 2);
        // Polled because the fade runs in real time. The two checks after it do not poll, so the
        // header parts must be gone no later than the card.
        QTRY_VERIFY(!shown(QStringLiteral("connectionAndPairingCard")));
        QVERIFY(!shown(QStringLiteral("hubIdentity")));
        QVERIFY(!shown(QStringLiteral("hubTabs")));
        // Opening again keeps the tab.
        QVERIFY(d->click(QStringLiteral("hubHeader")));
        QVERIFY(shown(QStringLiteral("connectionAndPairingCard")));
        QVERIFY(d->click(QStringLiteral("segment_1")));
        QVERIFY(shown(QStringLiteral("accountAndSyncCard")));
    }

    // One form, two attempts: the refusal must leave the typed password in place for correcting,
    // and the success must empty it and put the account's name in the hub header.
    void refusedThenAcceptedSignIn() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        expandOnTab(QStringLiteral("1"));
        QVERIFY(shown(QStringLiteral("accountSignedOut")));
        // Prepared before the tap so that the answer is ready when the request arrives. The error
        // string in the body is what the feedback line later shows, word for word.
        cloud->queueReply(
            "POST", "/api/account/login",
            FakePc::Reply::json(QJsonObject{{"ok", false}, {"error", "invalid_credentials"}}, 401));
        QVERIFY(typeInto(QStringLiteral("accountEmailField"), QStringLiteral("ann@example.test")));
        QVERIFY(typeInto(QStringLiteral("accountPasswordField"), QStringLiteral("wrong")));
        QCOMPARE(ctl()->accountPasswordDraft(), QStringLiteral("wrong"));
        // The password is masked and kept away from the input method's memory.
        QQuickItem *password = d->find(QStringLiteral("accountPasswordField_input"));
        QCOMPARE(password->property("echoMode").toInt(), 2); // TextInput.Password
        QVERIFY(password->property("inputMethodHints").toInt() & Qt::ImhSensitiveData);
        QVERIFY(d->click(QStringLiteral("accountLoginButton")));
        QVERIFY(cloud->waitForRequest("/api/account/login"));
        // Polled, because waitForRequest() ends when the request reaches the service, before the
        // sheet has handled the reply.
        QTRY_VERIFY(shown(QStringLiteral("accountFeedback")));
        QCOMPARE(textOf(QStringLiteral("accountFeedback")), QStringLiteral("invalid_credentials"));
        QCOMPARE(textOf(QStringLiteral("accountPasswordField_input")), QStringLiteral("wrong"));
        QCOMPARE(cloud->requestsTo("/api/account/login").last().json().value("password").toString(),
                 QStringLiteral("wrong"));

        // The eye shows the password as typed and back.
        QVERIFY(d->click(QStringLiteral("accountPasswordEye")));
        // 0 is TextInput.Normal, where the characters are readable.
        QCOMPARE(password->property("echoMode").toInt(), 0);
        QVERIFY(d->click(QStringLiteral("accountPasswordEye")));

        FakePc::Reply accepted =
            okReply({{"account", QJsonObject{{"email", "ann@example.test"}, {"display_name", "Ann"}}},
                     {"session_token", "s-1"}});
        // Holding the reply keeps the sign-in in flight. With an immediate answer, the old message
        // going away could not be told from the new one taking its place.
        accepted.hold = true;
        cloud->queueReply("POST", "/api/account/login", accepted);
        // The refusal left "wrong" in the field, and typing alone would add to it.
        clearField(QStringLiteral("accountPasswordField"));
        QVERIFY(typeInto(QStringLiteral("accountPasswordField"), QStringLiteral("right")));
        QVERIFY(d->click(QStringLiteral("accountLoginButton")));
        QVERIFY(!shown(QStringLiteral("accountFeedback"))); // the old message goes at once
        // Waits until the request has arrived and its reply is being held; releasing earlier would
        // find nothing to release.
        QTRY_COMPARE(cloud->heldCount(), 1);
        QVERIFY(!shown(QStringLiteral("accountFeedback")));
        cloud->releaseHeld();
        QTRY_VERIFY(shown(QStringLiteral("accountSignedIn")));
        QCOMPARE(textOf(QStringLiteral("accountEmail")), QStringLiteral("ann@example.test"));
        QCOMPARE(textOf(QStringLiteral("accountDisplayName")), QStringLiteral("Ann"));
        QCOMPARE(textOf(QStringLiteral("accountFeedback")), t("account_login_success"));
        // Unlike after the refusal, the password does not stay in the draft once it has been
        // accepted.
        QVERIFY(ctl()->accountPasswordDraft().isEmpty());
        QCOMPARE(textOf(QStringLiteral("hubIdentityTitle")), QStringLiteral("Ann"));
        QCOMPARE(textOf(QStringLiteral("hubIdentitySubtitle")), QStringLiteral("ann@example.test"));
        // A lower bound, since several taps in this test give a light haptic.
        QVERIFY(d->haptics().count(OrloHaptics::Impact::Light) >= 2);
    }

    // Google sign-in waits for the browser; the card offers to give it up meanwhile.
    void googleSignInWaitsAndCanBeCancelled() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        auto *opener = new OrloFakeUrlOpener(&rig->store());
        // Replaced before the tap, so the sign-in address ends up in the fake's list, where it can
        // be counted, and no browser opens.
        rig->store().setUrlOpener(opener);
        expandOnTab(QStringLiteral("1"));
        QVERIFY(!shown(QStringLiteral("accountGoogleWaiting")));
        QVERIFY(d->click(QStringLiteral("accountGoogleButton")));
        // The waiting state does not have to be there when the click returns, so it is polled
        // before the opened addresses are counted.
        QTRY_VERIFY(rig->store().isGoogleSignInWaiting());
        QCOMPARE(opener->openedUrls().size(), 1);
        QTRY_VERIFY(shown(QStringLiteral("accountGoogleWaiting")));
        // The sign-in keeps the account busy; the way out is not.
        QVERIFY(d->click(QStringLiteral("accountGoogleCancel")));
        QTRY_VERIFY(!rig->store().isGoogleSignInWaiting());
        QTRY_COMPARE(textOf(QStringLiteral("accountFeedback")), t("account_google_cancelled"));
        QVERIFY(!shown(QStringLiteral("accountGoogleWaiting")));
        // Giving up ends in the same signed-out state as before, with only the feedback line
        // added.
        QVERIFY(!ctl()->isSignedIn());
    }

    // The PC's reply is held so that the store stays busy long enough for a second tap, which must
    // not send a second request.
    void registerDeviceToastsAndWaitsForBusy() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        FakePc::Reply held = okReply();
        held.hold = true;
        rig->pc().setReply("POST", "/api/devices/register", held);
        QVERIFY(d->click(QStringLiteral("registerDeviceButton")));
        QVERIFY(rig->pc().waitForRequest("/api/devices/register"));
        QTRY_VERIFY(rig->store().isDevicesBusy());
        // The click still reports success on a disabled button: it tells that the tap was made,
        // not that anything acted on it.
        QVERIFY(d->click(QStringLiteral("registerDeviceButton"))); // disabled while busy
        // A request that should not come cannot be polled for, so a wrong one gets 50 ms to arrive
        // before the count.
        QTest::qWait(50);
        QCOMPARE(rig->pc().requestsTo("/api/devices/register").size(), 1);
        rig->pc().releaseHeld();
        QTRY_COMPARE(rig->store().toastText(), t("device_registered_toast"));
    }

    // Against the fake PC's own phone registry (nothing scripted): registering this phone as locked
    // is accepted, the badge turns on and stays on through later state polls, and the list shows the
    // phone as this one, locked.
    void registerDeviceWithThePcsRegistry() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        rig->prefs().setDeviceId(QStringLiteral("phone-under-test"));
        // Drops what opening the sheet sent, so that the first registration found below belongs to
        // the tap.
        rig->pc().clearRequests();
        QCOMPARE(textOf(QStringLiteral("deviceLockBadge")), t("device_lock_disabled_badge"));
        QVERIFY(d->click(QStringLiteral("registerDeviceButton")));
        QVERIFY(rig->pc().waitForRequest("/api/devices/register"));
        QTRY_COMPARE(rig->store().toastText(), t("device_registered_toast"));
        const QJsonObject sent = rig->pc().requestsTo("/api/devices/register").constFirst().json();
        QCOMPARE(sent.value("device_id").toString(), QStringLiteral("phone-under-test"));
        QCOMPARE(sent.value("platform").toString(), QStringLiteral("ios"));
        // Compared as a JSON value, so it must be the boolean true; 1 or "true" would fail, and so
        // would a missing key.
        QCOMPARE(sent.value("locked"), QJsonValue(true));
        QTRY_COMPARE(textOf(QStringLiteral("deviceLockBadge")), t("device_lock_enabled_badge"));
        QVERIFY(rig->prefs().deviceLocked());
        // The list is read only once the store is idle again, not halfway through the
        // registration.
        QTRY_VERIFY(!rig->store().isDevicesBusy());
        const QList<OrloDeviceEntry> phones = rig->store().devicesList();
        QCOMPARE(phones.size(), 1);
        QCOMPARE(phones.constFirst().id, QStringLiteral("phone-under-test"));
        QVERIFY(phones.constFirst().isCurrent && phones.constFirst().locked && !phones.constFirst().revoked);

        rig->pc().clearRequests();
        // Runs the event loop until this one state poll has finished. The badge must survive it,
        // because a state answer that did not know of the lock would turn it off again.
        QCoro::waitFor(rig->store().refreshStateOnce());
        QVERIFY(rig->pc().waitForRequest("/api/orlo/state"));
        QTest::qWait(100);
        QCOMPARE(textOf(QStringLiteral("deviceLockBadge")), t("device_lock_enabled_badge"));
    }

    // The assistant brain's card (built on this sheet's controller): choosing the custom API sends
    // nothing; a save is told only as the PC answers it.
    void brainSave_data() {
        // QtTest runs the test once for each row, with init() and cleanup() around each run, so
        // the refused save starts from a new rig.
        QTest::addColumn<bool>("accepted");
        QTest::newRow("confirmed") << true;
        QTest::newRow("refused") << false;
    }
    // Follows one key from the typed draft to the sealed request and the PC's answer. The toast,
    // the saved note and the success haptic must all agree with that answer.
    void brainSave() {
        QFETCH(bool, accepted);
        rig = std::make_unique<StoreRig>();
        QVERIFY(rig->ready());
        d = std::make_unique<ViewDriver>(&rig->store());
        // Built by hand because open() fixes the height at 1400 and this view is loaded 2200 high.
        QVERIFY2(d->load(QStringLiteral("OrloSettingsSheetView"), {}, QSize(390, 2200)),
                 qPrintable(d->errors()));
        // Without the card the row ends as skipped, not failed.
        if (!d->find(QStringLiteral("aiBrainSourceCard")))
            QSKIP("the assistant brain's card is not in this build");
        // The same 32-byte key, as Base64 text, goes to the PC and to the prefs. Both ends must
        // hold it for the request to arrive sealed and still be readable below.
        const QString key = QString::fromLatin1(QByteArray(32, 'b').toBase64());
        rig->pc().setE2eeKey(key.toLatin1());
        rig->prefs().setE2eeKeyB64(key);
        // Cleared before the custom API is chosen, so the count of one further down also proves
        // that choosing it sent nothing.
        rig->pc().clearRequests();
        rig->pc().setReply("POST", "/api/orlo/settings",
                           accepted ? okReply({{"orlo_api_key_set", true}})
                                    : FakePc::Reply::json(QJsonObject{{"ok", false}, {"error", "bad_key"}}));

        QVERIFY(d->click(QStringLiteral("brainOptionApi")));
        QVERIFY(shown(QStringLiteral("brainApiPanel")));
        QVERIFY(!shown(QStringLiteral("apiKeySavedNote")));
        QVERIFY(d->focus(QStringLiteral("apiKeyField")));
        d->type(QStringLiteral("sk-test-42"));
        QCOMPARE(ctl()->apiKeyDraft(), QStringLiteral("sk-test-42"));
        QVERIFY(d->click(QStringLiteral("brainSaveButton")));
        // The saving state is set by the tap itself, before any answer can have been handled.
        QVERIFY(ctl()->isSavingBrain());
        QVERIFY(rig->pc().waitForRequest("/api/orlo/settings"));
        const QList<FakePc::Request> sent = rig->pc().requestsTo("/api/orlo/settings");
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().wasSealed);
        QCOMPARE(sent.first().json().value("orlo_api_key").toString(), QStringLiteral("sk-test-42"));
        QCOMPARE(sent.first().json().value("orlo_brain_source").toString(), QStringLiteral("api"));
        // The save needs both real network time and clock time. Each round of the wait moves the
        // clock by 0.1 s and lets events run, for at most 15 s of real time; how many rounds it
        // takes is left open.
        QVERIFY(QTest::qWaitFor(
            [&] {
                clock->advance(0.1);
                return !ctl()->isSavingBrain();
            },
            15000));
        QCOMPARE(rig->store().toastText(), accepted ? t("Saved AI Config") : t("ai_config_save_failed"));
        // The flag follows the PC's answer, not the tap, so after a refusal it stays false.
        QCOMPARE(rig->store().serverSettings().orloApiKeySet, accepted);
        QTRY_COMPARE(shown(QStringLiteral("apiKeySavedNote")), accepted);
        QCOMPARE(d->haptics().successes, accepted ? 1 : 0);
        // The draft is emptied in both cases, so a refused key has to be typed again.
        QVERIFY(ctl()->apiKeyDraft().isEmpty());
    }

    // The personal-voice sheet opens over the settings sheet and its closing counts as the settings
    // sheet coming on screen again.
    void personalVoiceSheetOverTheSheet() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        rig->pc().setReply("GET", "/api/personal-voices", okReply({{"voices", QJsonArray()}}));
        clock->advance(1.0); // the opening's own syncs
        QVERIFY(rig->pc().waitForRequest("/api/personal-voices"));
        // A count from before the sheet opens. The check at the end uses it to make sure the
        // request list was not reset in between, since a reset would make the later comparison
        // meaningless.
        const qsizetype before = rig->pc().requestsTo("/api/personal-voices").size();
        // A marker: if the settings sheet were rebuilt while the other one is open, this draft
        // would be lost.
        ctl()->setApiKeyDraft(QStringLiteral("typed"));
        ctl()->openPersonalVoiceSheet();
        d->settle();
        QVERIFY(shown(QStringLiteral("pvClose")));
        QVERIFY(d->click(QStringLiteral("pvClose")));
        QTRY_VERIFY(!ctl()->showPersonalVoiceSheet());
        // The close button's item must be gone, not just hidden.
        QTRY_VERIFY(!d->find(QStringLiteral("pvClose")));
        QCOMPARE(ctl()->apiKeyDraft(), QStringLiteral("typed")); // the sheet under it kept its drafts
        // Counted after the close and before the clock moves, so the rise seen after 0.6 s comes
        // from the settings sheet asking again.
        const qsizetype afterClose = rig->pc().requestsTo("/api/personal-voices").size();
        clock->advance(0.6);
        QTRY_VERIFY(rig->pc().requestsTo("/api/personal-voices").size() > afterClose);
        QVERIFY(afterClose >= before);
    }

    // Escape is the desktop's own dismissal of the topmost sheet, on the chat screen: over the
    // personal-voice sheet's delete question it answers "Cancel"; then the personal-voice sheet goes
    // (without the close button's haptic) and the settings sheet under it stays; then that one goes.
    void escapeDismissesTheTopSheet() {
        // Loads the whole chat screen instead of the sheet alone, because the order of dismissal
        // can only be seen with the sheet in its host.
        rig = std::make_unique<StoreRig>();
        QVERIFY(rig->ready());
        // One voice is enough to bring up a delete button. Its id "a" is also the last part of the
        // path that must receive no request at the end.
        rig->pc().setReply("GET", "/api/personal-voices",
                           okReply({{"voices", QJsonArray{QJsonObject{{"id", "a"}, {"name", "Anna"}}}},
                                    {"active_assistant_voice", "default"},
                                    {"limit", 3}}));
        d = std::make_unique<ViewDriver>(&rig->store());
        QVERIFY2(d->load(QStringLiteral("ContentView"), {}, QSize(430, 932)), qPrintable(d->errors()));
        auto *chat = d->view()->property("controller").value<ContentViewController *>();
        QVERIFY(chat->presentSheetNamed(QStringLiteral("settings")));
        ViewDriver::wait(400); // the sheet rises
        QQuickItem *host = d->find(QStringLiteral("sheetHost"));
        QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("OrloSettingsSheetView"));
        // A QPointer turns null when the controller is destroyed, so the later checks on it prove
        // that the settings sheet outlived the Escape.
        QPointer<OrloSettingsSheetController> settings = host->property("currentView")
                                                             .value<QQuickItem *>()
                                                             ->property("controller")
                                                             .value<OrloSettingsSheetController *>();
        QVERIFY(settings);
        settings->openPersonalVoiceSheet();
        d->settle();
        QTRY_VERIFY(shown(QStringLiteral("pvDelete")));

        QVERIFY(d->click(QStringLiteral("pvDelete")));
        QTRY_VERIFY(shown(QStringLiteral("pvDeleteConfirm")));
        // Taken after the tap on delete, so a light haptic caused by one of the Escapes would
        // change the count.
        const int lights = d->haptics().count(OrloHaptics::Impact::Light);
        d->key(Qt::Key_Escape);
        QCOMPARE(chat->activeSheetId(), QStringLiteral("settings"));
        QVERIFY(settings);
        QVERIFY(settings->showPersonalVoiceSheet());
        QVERIFY(!shown(QStringLiteral("pvDeleteConfirm")));

        d->key(Qt::Key_Escape);
        QCOMPARE(chat->activeSheetId(), QStringLiteral("settings"));
        QVERIFY(settings);
        QTRY_VERIFY(!settings->showPersonalVoiceSheet());
        QTRY_VERIFY(!d->find(QStringLiteral("pvClose")));
        QCOMPARE(d->haptics().count(OrloHaptics::Impact::Light), lights);

        d->key(Qt::Key_Escape);
        // An empty id means that no sheet is up.
        QCOMPARE(chat->activeSheetId(), QString());
        ViewDriver::wait(300);
        // The question was cancelled, so no request for that voice may have gone out, even after
        // the last sheet has left.
        QVERIFY(rig->pc().requestsTo(QStringLiteral("/api/personal-voices/a")).isEmpty());
    }

    void busyDisablesActionsButNotFields() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        expandOnTab(QStringLiteral("1"));
        // Set directly on the store, so the busy state holds with no request running and any
        // request seen afterwards comes from the taps.
        rig->store().setIsAccountBusy(true);
        d->settle();
        QVERIFY(d->click(QStringLiteral("accountLoginButton")));
        QVERIFY(d->click(QStringLiteral("accountGoogleButton")));
        QTest::qWait(50);
        // Checks the whole request list, not one path, so it covers both the password and the
        // Google button.
        QVERIFY(cloud->requests().isEmpty());
        QVERIFY(typeInto(QStringLiteral("accountEmailField"), QStringLiteral("x")));
        QCOMPARE(ctl()->accountEmailDraft(), QStringLiteral("x"));
        rig->store().setIsAccountBusy(false);
    }

    void linkedPcsAndRemoval() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        OrloPrefs &prefs = rig->prefs();
        // The email and session token are written straight to the prefs in place of a sign-in,
        // which keeps login requests and their feedback out of this test.
        prefs.setAccountEmail(QStringLiteral("ann@example.test"));
        prefs.setAccountSessionToken(QStringLiteral("s-1"));
        auto linked = [](const char *id, const char *name) {
            CloudLinkedPc pc;
            pc.pcId = QString::fromLatin1(id);
            pc.name = QString::fromLatin1(name);
            return pc;
        };
        // The rows are numbered in list order, so "linkedPcRemove_1" is the laptop.
        prefs.setSavedCloudLinkedPcs(
            {linked("studio-pc", "Studio PC"), linked("0123456789abcdefLONG", "Laptop")});
        expandOnTab(QStringLiteral("1"));
        QVERIFY(shown(QStringLiteral("linkedPcs")));
        QVERIFY(shown(QStringLiteral("linkedPc_0")));
        cloud->setReply("POST", "/api/account/pcs/remove", okReply());
        QVERIFY(d->click(QStringLiteral("linkedPcRemove_1")));
        QVERIFY(cloud->waitForRequest("/api/account/pcs/remove"));
        // Goes from two to one only after the service has answered, hence the polling.
        QTRY_COMPARE(prefs.savedCloudLinkedPcs().size(), 1);
        QTRY_VERIFY(shown(QStringLiteral("accountFeedback")));
        QCOMPARE(d->haptics().count(OrloHaptics::Impact::Medium), 1);
    }

    void savedPcsSwitchAndRemoveWithOneTap() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        OrloPrefs &prefs = rig->prefs();
        // Starts from the list the rig already has, so the paired PC stays in it as row 0.
        QList<SavedPcProfile> saved = prefs.savedPcs();
        SavedPcProfile laptop;
        laptop.pcId = QStringLiteral("laptop");
        laptop.name = QStringLiteral("Laptop");
        laptop.lan = QStringLiteral("http://127.0.0.1:9");
        laptop.token = QStringLiteral("tok-2");
        SavedPcProfile twin = laptop; // the same PC by cleaned id: listed once
        twin.name = QStringLiteral("Laptop again");
        // Three entries go in: studio-pc, laptop and laptop again. The view must make two rows of
        // them, savedPc_0 and savedPc_1.
        saved << laptop << twin;
        prefs.setSavedPcs(saved);
        expandOnTab(QStringLiteral("2"));
        QVERIFY(shown(QStringLiteral("savedPcs")));
        QVERIFY(shown(QStringLiteral("savedPc_1")));
        QVERIFY(!d->find(QStringLiteral("savedPc_2")));

        // The active row takes no tap.
        QVERIFY(d->click(QStringLiteral("savedPcSelect_0")));
        QCOMPARE(prefs.pairedPcId(), QStringLiteral("studio-pc"));
        QCOMPARE(d->haptics().count(OrloHaptics::Impact::Light), 1); // the header's

        // One tap on the bin forgets the laptop (and its twin), no confirmation.
        QVERIFY(d->click(QStringLiteral("savedPcRemove_1")));
        // One removal takes both entries with the laptop's id, so one PC is left, not two.
        QTRY_COMPARE(prefs.savedPcs().size(), 1);
        QCOMPARE(prefs.savedPcs().first().pcId, QStringLiteral("studio-pc"));
        QCOMPARE(d->haptics().count(OrloHaptics::Impact::Medium), 1);
        QTRY_VERIFY(!rig->store().toastText().isEmpty());
        QVERIFY(!d->find(QStringLiteral("savedPc_1")));
    }

    // A row that leaves the sheet first asks for closing and only after a short delay sends its
    // own signal, so that the next screen does not come up over a sheet that is still there.
    void pairingRowsLeaveThroughDismissAndRun() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        expandOnTab(QStringLiteral("2"));
        // A replacement left pending from earlier; tapping the plain scan row must drop it.
        rig->prefs().setPendingReplacePcId(QStringLiteral("studio-pc"));
        rig->prefs().setPendingReplaceSetAt(QDateTime::currentDateTimeUtc());
        // The view's signals are reached by name with SIGNAL(), as there is no C++ class here that
        // declares them.
        QSignalSpy closed(d->view(), SIGNAL(closeRequested()));
        QSignalSpy qr(d->view(), SIGNAL(openQrPair()));
        QVERIFY(d->click(QStringLiteral("scanQrRow")));
        QCOMPARE(closed.count(), 1);
        QVERIFY(!rig->prefs().pendingReplacePcId().has_value());
        QCOMPARE(qr.count(), 0);
        // Together the two steps narrow the delay down: nothing at 0.17 s, the signal by 0.19 s.
        clock->advance(0.17);
        QCOMPARE(qr.count(), 0);
        clock->advance(0.02);
        QCOMPARE(qr.count(), 1);

        QSignalSpy remote(d->view(), SIGNAL(openRemoteDesktop()));
        // The view is loaded on its own and the spies only record closeRequested, so it is still
        // there to be tapped again.
        QVERIFY(d->click(QStringLiteral("remoteDesktopRow")));
        clock->advance(0.2);
        QCOMPARE(remote.count(), 1);
        QCOMPARE(d->haptics().count(OrloHaptics::Impact::Medium), 1);

        // Unpairing hides the rows that need a PC.
        QVERIFY(d->click(QStringLiteral("unpairRow")));
        QTRY_VERIFY(!rig->prefs().isPaired());
        QTRY_VERIFY(!shown(QStringLiteral("remoteDesktopRow")));
        QVERIFY(!shown(QStringLiteral("unpairRow")));
        // The scan row stays, since without a PC it is the way to pair a new one.
        QVERIFY(shown(QStringLiteral("scanQrRow")));
    }

    void vietnameseRemoteTitleOnlyForVi() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        expandOnTab(QStringLiteral("2"));
        QQuickItem *row = d->find(QStringLiteral("remoteDesktopRow"));
        QCOMPARE(row->property("title").toString(), QStringLiteral("Remote Desktop (Live PC)"));
        // The title must follow the property at once; it is compared without polling.
        d->setViewProperty("lang", QStringLiteral("vi"));
        QCOMPARE(row->property("title").toString(), QStringLiteral("Điều khiển màn hình PC trực tiếp"));
        // The match is on exactly "vi": a tag with a region falls back to the English title.
        d->setViewProperty("lang", QStringLiteral("vi-VN"));
        QCOMPARE(row->property("title").toString(), QStringLiteral("Remote Desktop (Live PC)"));
    }

    void securityCard() {
        QVERIFY2(open(), d ? qPrintable(d->errors()) : "no rig");
        OrloPrefs &prefs = rig->prefs();
        prefs.setDeviceId(QStringLiteral("abcdef0123456789"));
        // A key that is stored but unusable must read as legacy, not as encrypted.
        prefs.setE2eeKeyB64(QStringLiteral("not-a-key"));
        d->settle();
        QCOMPARE(textOf(QStringLiteral("e2eeStatus")), t("e2ee_status_legacy"));
        // The row shows the first 12 characters of the id, here 12 of 16.
        QCOMPARE(textOf(QStringLiteral("deviceIdRow_value")), QStringLiteral("abcdef012345"));
        QCOMPARE(textOf(QStringLiteral("deviceLockBadge")), t("device_lock_disabled_badge"));
        // A changed copy goes back to the store, so only the lock flag differs and the badge's
        // change can have no other cause.
        OrloTierInfo tier = rig->store().tierInfo();
        tier.deviceLockEnabled = true;
        rig->store().setTierInfo(tier);
        QCOMPARE(textOf(QStringLiteral("deviceLockBadge")), t("device_lock_enabled_badge"));

        rig->pc().setReply("GET", "/api/devices", okReply({{"devices", QJsonArray()}}));
        QSignalSpy closed(d->view(), SIGNAL(closeRequested()));
        QSignalSpy devices(d->view(), SIGNAL(openRevokeDevices()));
        QVERIFY(d->click(QStringLiteral("manageDevicesButton")));
        QCOMPARE(closed.count(), 1);
        // The list is asked for before the clock moves, so loading starts ahead of the signal that
        // opens the devices sheet.
        QVERIFY(rig->pc().waitForRequest("/api/devices"));
        clock->advance(0.2);
        QCOMPARE(devices.count(), 1);
    }

    // The chat screen presents the sheet; the sheet's rows reach the chat screen's next sheet after it
    // has gone.
    void insideTheChatScreen() {
        rig = std::make_unique<StoreRig>();
        QVERIFY(rig->ready());
        d = std::make_unique<ViewDriver>(&rig->store());
        QVERIFY2(d->load(QStringLiteral("ContentView"), {}, QSize(430, 932)), qPrintable(d->errors()));
        auto *chat = d->view()->property("controller").value<ContentViewController *>();
        // The drawer's settings row: the drawer closes, then the sheet comes.
        chat->openDrawer();
        ViewDriver::wait(400);
        QVERIFY(d->click(QStringLiteral("drawerSettings")));
        QTRY_VERIFY(!chat->isDrawerOpen());
        // The drawer's closing takes real time, but the sheet that follows it waits on the clock
        // and would not come without this.
        clock->advance(1.0);
        QCOMPARE(chat->activeSheetId(), QStringLiteral("settings"));
        ViewDriver::wait(400); // the sheet rises
        QQuickItem *host = d->find(QStringLiteral("sheetHost"));
        QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("OrloSettingsSheetView"));
        QVERIFY(d->click(QStringLiteral("hubHeader")));
        QCOMPARE(chat->activeSheetId(), QStringLiteral("settings")); // a tap on the sheet stays on it
        QVERIFY(d->click(QStringLiteral("segment_2")));
        QVERIFY(d->click(QStringLiteral("manualPairRow")));
        // The settings sheet is dismissed at the tap, and for a moment no sheet is active; the
        // next one comes only once the clock has moved on.
        QCOMPARE(chat->activeSheetId(), QString());
        d->settle();
        clock->advance(0.2);
        QCOMPARE(chat->activeSheetId(), QStringLiteral("manualPairing"));

        // The close buttons close it.
        QVERIFY(chat->presentSheetNamed(QStringLiteral("settings")));
        // The manual pairing sheet needs real time to leave, and the click below should find only
        // the settings sheet.
        ViewDriver::wait(350); // the sheet it replaced is gone
        QVERIFY(d->click(QStringLiteral("settingsCloseTrailing")));
        QCOMPARE(chat->activeSheetId(), QString());
    }
};

// Written out in place of a QtTest main macro. Qt Quick items need a QGuiApplication, and it must
// exist before a test creates a view.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    tst_OrloSettingsSheetView test;
    // The ready-made QtTest mains set this path themselves; a handwritten one has to do it for
    // test data lookups relative to the source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloSettingsSheetView.moc"
