// The settings sheet's state without a scene: what each appearance starts and when, the hub tab asked
// for by another view, dismissAndRun outliving the sheet, the hub's identity texts, the brain drafts
// and the confirmed brain save against the fake PC.

#include "../../store/account/AccountTestEnv.h"

#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloHaptics.h"
#include "ui/settings/OrloSettingsSheetController.h"

#include <QSignalSpy>
#include <QtTest>

// The fixture supplies the environment, the store and the two fake servers. A test sets pairing
// and preferences first, then calls env->make() for the store, then sheet() for a controller. Two
// kinds of time run side by side: delays of the controller follow the fake clock and move only
// when a test advances it, while requests to the fake servers need real time and a running event
// loop.
class tst_OrloSettingsSheetController : public QObject, private AccountFixture {
    Q_OBJECT

    std::shared_ptr<OrloFakeTimerSource> clock;
    // Installed as the process-wide haptics by init(), so impacts can be counted without a device.
    std::shared_ptr<OrloFakeHaptics> haptics;

    // Makes a controller on the shared clock. Because the clock is held jointly, tasks waiting in
    // it survive the controller, which the tests on outliving the sheet depend on.
    std::unique_ptr<OrloSettingsSheetController> sheet(const QString &lang = QStringLiteral("en")) {
        return std::make_unique<OrloSettingsSheetController>(&store(), lang, clock);
    }
    // A pairing without a key over plain http. It has to be set up before env->make(), as the
    // tests do.
    void pairPlain() { env->pair(pc->baseUrl(), {}, QStringLiteral("tok-1"), QStringLiteral("pc-1")); }
    // The same pairing with a key, given to both sides: the store seals its requests with it and
    // the fake PC needs it to open them.
    void pairSealed() {
        const QString key = OrloStoreTestEnv::key32('k');
        env->pair(pc->baseUrl(), {}, QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        pc->setE2eeKey(key.toLatin1());
    }
    // Moves the fake clock and lets the requests it started reach the fake PC.
    void advance(double seconds) {
        // Runs what has come due, but that only starts the requests. The real wait after it lets
        // them travel.
        clock->advance(seconds);
        QTest::qWait(30);
    }

private slots:
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }

    void init() {
        QVERIFY(setUp(true, true));
        // The address ends in a slash, so the cloud tests also cover how paths are joined to it.
        AccountSettingsScope::setCloudBase(cloud->baseUrl() + QStringLiteral("/"));
        clock = std::make_shared<OrloFakeTimerSource>();
        haptics = std::make_shared<OrloFakeHaptics>();
        OrloHaptics::setCurrent(haptics);
        // Answers for the calls an appearance can start, so tests about something else don't run
        // into unanswered requests.
        pc->setReply("POST", "/api/account/sync", okReply());
        pc->setReply("GET", "/api/personal-voices", okReply({{"voices", QJsonArray()}}));
        cloud->setReply("POST", "/api/account/sync", okReply());
    }
    void cleanup() {
        // The current haptics are shared by the whole process, so this test's fake must be taken
        // out before the next test installs its own.
        OrloHaptics::setCurrent(nullptr);
        tearDown();
    }

    // ---- appearance ----

    void unpairedSignedOutStartsNothing() {
        env->make();
        OrloServerSettings s;
        // The source is trimmed and lowercased to api. With no model stored, the draft takes the
        // default of the provider, openai, which is gpt-4o-mini.
        s.orloBrainSource = QStringLiteral(" API ");
        s.orloApiProvider = QStringLiteral("OpenAI");
        store().setServerSettings(s);
        auto c = sheet();
        c->appear();
        QCOMPARE(clock->pendingCount(), 0);
        QVERIFY(!c->didAutoSyncHubOnOpen());
        QVERIFY(c->brainDraftInitialized());
        QCOMPARE(c->brainModeDraft(), QStringLiteral("api"));
        QCOMPARE(c->apiModelDraft(), QStringLiteral("gpt-4o-mini"));
        // One second is past both delays of an appearance, so a task started by mistake would have
        // sent its request by now.
        advance(1.0);
        QVERIFY(pc->requests().isEmpty());
        QVERIFY(cloud->requests().isEmpty());
    }

    void signedInUnpairedSyncsOnceAndNeverFetchesVoices() {
        env->prefs->setAccountEmail(QStringLiteral("ann@example.test"));
        env->prefs->setAccountSessionToken(QStringLiteral("sess-1"));
        env->make();
        auto c = sheet();
        c->appear();
        QVERIFY(c->didAutoSyncHubOnOpen());
        // One task, the account sync. Fetching voices needs a pairing, which is missing here,
        // while the sync can go to the cloud.
        QCOMPARE(clock->pendingCount(), 1);
        QVERIFY(qAbs(clock->nextDueIn() - 0.45) < 1e-6);
        // The two steps enclose the delay of 0.45 s: nothing has been sent at 0.44, and the sync
        // is on its way at 0.46.
        advance(0.44);
        QVERIFY(cloud->requestsTo("/api/account/sync").isEmpty());
        advance(0.02);
        QVERIFY(cloud->waitForRequest("/api/account/sync"));
        // The flag from the first appearance blocks a second automatic sync, and without a pairing
        // there is nothing else to start.
        c->appear();
        QCOMPARE(clock->pendingCount(), 0);
        QVERIFY(pc->requestsTo("/api/personal-voices").isEmpty());
        // The sync's answer is read before the store goes, so no request is left waiting at the end.
        QTRY_VERIFY(!store().isAccountBusy());
    }

    void pairedSyncsAndFetchesVoicesOnEveryAppearance() {
        pairPlain();
        env->make();
        auto c = sheet();
        c->appear();
        // The sync is due at 0.45 s, the voice fetch later. At 0.46 the sync alone has gone out;
        // at 0.56 the voices follow.
        QCOMPARE(clock->pendingCount(), 2);
        advance(0.46);
        QVERIFY(pc->waitForRequest("/api/account/sync"));
        QVERIFY(pc->requestsTo("/api/personal-voices").isEmpty());
        advance(0.1);
        QVERIFY(pc->waitForRequest("/api/personal-voices"));
        // The personal-voice sheet closing over the settings sheet is an appearance too: only the voice
        // fetch repeats.
        c->openPersonalVoiceSheet();
        QVERIFY(c->showPersonalVoiceSheet());
        c->personalVoiceSheetClosed();
        QVERIFY(!c->showPersonalVoiceSheet());
        QCOMPARE(clock->pendingCount(), 1);
        // Past both delays again, so the single sync counted below proves that it wasn't scheduled
        // a second time.
        advance(0.6);
        QVERIFY(pc->waitForRequestCount("/api/personal-voices", 2));
        QCOMPARE(pc->requestsTo("/api/account/sync").size(), 1);
    }

    // An account action already under way must not use up the one automatic sync: the flag stays
    // false while busy, and the next appearance tries again.
    void busyAccountPostponesTheAutomaticSync() {
        pairPlain();
        env->make();
        auto c = sheet();
        store().setIsAccountBusy(true);
        c->appear();
        QVERIFY(!c->didAutoSyncHubOnOpen());
        store().setIsAccountBusy(false);
        c->appear();
        QVERIFY(c->didAutoSyncHubOnOpen());
    }

    // The tasks started on appearance belong to no sheet: they run after it has closed.
    void appearanceTasksOutliveTheSheet() {
        pairPlain();
        env->make();
        // The controller is a temporary and is destroyed at the end of this statement, before the
        // clock moves at all.
        sheet()->appear();
        advance(0.6);
        QVERIFY(pc->waitForRequest("/api/account/sync"));
        QVERIFY(pc->waitForRequest("/api/personal-voices"));
    }

    void requestedHubTabIsHonouredOnce() {
        env->make();
        store().setRequestedSettingsHubTab(2);
        auto c = sheet();
        // Creating the controller does not take the request yet. That happens in appear(), which
        // opens the hub on tab 2 and clears the request in the store.
        QVERIFY(!c->showAccountHubExpanded());
        QCOMPARE(c->activeHubTab(), 1);
        c->appear();
        QVERIFY(c->showAccountHubExpanded());
        QCOMPARE(c->activeHubTab(), 2);
        QVERIFY(!store().requestedSettingsHubTab().has_value());
        // Moves away from the requested tab and collapses the hub, so the next appearance would
        // visibly undo both if the request were still in force.
        c->selectHubTab(QStringLiteral("1"));
        c->toggleHub();
        c->appear();
        QVERIFY(!c->showAccountHubExpanded());
        QCOMPARE(c->activeHubTab(), 1);
        // Collapsing keeps the tab; a new presentation starts collapsed on the account tab.
        c->toggleHub();
        QCOMPARE(c->activeHubTab(), 1);
        // Three calls since the start, one tab choice and two toggles, yet two Light impacts.
        QCOMPARE(haptics->count(OrloHaptics::Impact::Light), 2);
        auto fresh = sheet();
        QVERIFY(!fresh->showAccountHubExpanded());
        QCOMPARE(fresh->activeHubTab(), 1);
    }

    void dismissAndRunClosesNowAndRunsLaterAfterTheSheetIsGone() {
        env->make();
        auto c = sheet();
        QSignalSpy dismissed(c.get(), &OrloSettingsSheetController::dismissRequested);
        int ran = 0;
        // The sheet asks to be closed at once, while the action waits for a delay, so the next
        // view doesn't open over a closing one.
        c->dismissAndRun([&ran] { ++ran; });
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(haptics->count(OrloHaptics::Impact::Light), 1);
        // Destroys the controller while the action is still waiting. The action must therefore not
        // depend on the controller being alive.
        c.reset();
        // The action is due between 0.17 s and 0.181 s: the first step stops just short of it, the
        // second passes it. The further second shows that it runs once.
        clock->advance(0.17);
        QCOMPARE(ran, 0);
        clock->advance(0.011);
        QCOMPARE(ran, 1);
        clock->advance(1.0);
        QCOMPARE(ran, 1);
    }

    void manageDevicesFetchesAndLeaves() {
        pairPlain();
        env->make();
        pc->setReply("GET", "/api/devices", okReply({{"devices", QJsonArray()}}));
        auto c = sheet();
        QSignalSpy dismissed(c.get(), &OrloSettingsSheetController::dismissRequested);
        int opened = 0;
        // The fetch and the closing start immediately, so the list can be on its way while the
        // sheet leaves; the callback follows after the dismissal delay.
        c->manageDevices([&opened] { ++opened; });
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(pc->waitForRequest("/api/devices"));
        // The real wait for the request has not moved the fake clock, so the callback is still
        // pending.
        QCOMPARE(opened, 0);
        clock->advance(0.2);
        QCOMPARE(opened, 1);
    }

    // Only the word Settings is translated; the separator, the v and the version text are added as
    // they are.
    void title() {
        QCOMPARE(OrloSettingsSheetController::titleFor(QStringLiteral("en"), QStringLiteral("2.3.4")),
                 QStringLiteral("Settings · v2.3.4"));
        QCOMPARE(OrloSettingsSheetController::titleFor(QStringLiteral("ja"), QStringLiteral("1")),
                 OrloI18n::t(QStringLiteral("Settings"), QStringLiteral("ja")) + QStringLiteral(" · v1"));
    }

    // ---- hub identity ----

    void identity_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("badge");
        // The title is the name, else the e-mail, else the guest text. The subtitle is the e-mail
        // when a name already fills the title; otherwise it is the PC's name if paired and the
        // unpaired text if not. The badge is the PC's name, or Local without one.
        const QString guest = t("hub_local_guest");
        const QString unpaired = t("Unpaired");
        QTest::newRow("signed out, unpaired") << ""
                                              << ""
                                              << "" << false << guest << unpaired << "Local";
        QTest::newRow("paired, no PC name") << ""
                                            << ""
                                            << "" << true << guest << "Local"
                                            << "Local";
        // Both inputs carry spaces and come out trimmed. With a name and an e-mail present, the
        // subtitle shows the e-mail whatever the pairing state.
        QTest::newRow("name and e-mail") << " a@x.test "
                                         << " Ann "
                                         << "Desk" << false << "Ann"
                                         << "a@x.test"
                                         << "Desk";
        QTest::newRow("e-mail only, paired") << "a@x.test"
                                             << ""
                                             << "Desk" << true << "a@x.test"
                                             << "Desk"
                                             << "Desk";
        // The badge depends on the PC's name alone: it still says Desk, although the subtitle
        // reports that nothing is paired.
        QTest::newRow("e-mail only, unpaired") << "a@x.test"
                                               << ""
                                               << "Desk" << false << "a@x.test" << unpaired << "Desk";
        QTest::newRow("blank e-mail") << "   "
                                      << ""
                                      << "" << false << guest << unpaired << "Local";
        // A blank e-mail counts as none, so it can't fill the subtitle. That falls through to the
        // PC's name, which is empty too and becomes Local.
        QTest::newRow("name, blank e-mail") << "  "
                                            << "Ann"
                                            << "" << true << "Ann"
                                            << "Local"
                                            << "Local";
    }
    void identity() {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(bool, paired);
        const QString lang = QStringLiteral("en");
        QTEST(OrloSettingsSheetController::identityTitleFor(email, name, lang), "title");
        QTEST(OrloSettingsSheetController::identitySubtitleFor(email, name, server, paired, lang),
              "subtitle");
        QTEST(OrloSettingsSheetController::pcNameOrLocal(server), "badge");
        // The expected value is derived from the row itself: an e-mail of spaces doesn't count as
        // signed in.
        QCOMPARE(OrloSettingsSheetController::signedIn(email), !email.trimmed().isEmpty());
    }

    // Cuts to the given length and adds no dots: 19 characters cut at 16 lose XYZ. A text shorter
    // than the limit, or an empty one, comes back unchanged.
    void prefixes() {
        QCOMPARE(OrloSettingsSheetController::prefixOf(QStringLiteral("0123456789abcdefXYZ"), 16),
                 QStringLiteral("0123456789abcdef"));
        QCOMPARE(OrloSettingsSheetController::prefixOf(QStringLiteral("short"), 12), QStringLiteral("short"));
        QCOMPARE(OrloSettingsSheetController::prefixOf(QString(), 12), QString());
    }

    // A space matches an underscore, but case counts, so My_PC is a different scope from my_pc. An
    // empty PC id stands for the scope named default.
    void currentScope() {
        QVERIFY(
            OrloSettingsSheetController::isCurrentScope(QStringLiteral("my pc"), QStringLiteral("my_pc")));
        QVERIFY(
            !OrloSettingsSheetController::isCurrentScope(QStringLiteral("My_PC"), QStringLiteral("my_pc")));
        QVERIFY(OrloSettingsSheetController::isCurrentScope(QString(), QStringLiteral("default")));
    }

    // ---- account card ----

    void accountActionMessagesAndPassword() {
        pairSealed();
        env->make();
        auto c = sheet();
        c->setAccountEmailDraft(QStringLiteral("ann@example.test"));
        c->setAccountPasswordDraft(QStringLiteral("wrong"));
        // Queued for the first attempt; the second attempt gets an answer of its own further down.
        pc->queueReply(
            "POST", "/api/account/login",
            FakePc::Reply::json(QJsonObject{{"ok", false}, {"error", "invalid_credentials"}}, 401));
        c->signIn();
        // The request is still travelling, so there is no message yet. It appears while the event
        // loop runs in the wait below.
        QVERIFY(!c->hasAccountFeedback());
        QVERIFY(QTest::qWaitFor([&] { return c->hasAccountFeedback(); }, 5000));
        QCOMPARE(c->accountPasswordDraft(), QStringLiteral("wrong")); // kept to correct it
        QVERIFY(!c->isSignedIn());

        c->setAccountPasswordDraft(QStringLiteral("right"));
        pc->queueReply(
            "POST", "/api/account/login",
            okReply({{"account", QJsonObject{{"email", "ann@example.test"}, {"session_token", "s-1"}}}}));
        c->signIn();
        QVERIFY(!c->hasAccountFeedback()); // cleared at once
        QVERIFY(QTest::qWaitFor([&] { return c->isSignedIn(); }, 5000));
        // Success wipes the password but keeps the e-mail, the opposite of the failed attempt,
        // where the password stayed.
        QVERIFY(QTest::qWaitFor([&] { return c->accountPasswordDraft().isEmpty(); }, 5000));
        QCOMPARE(c->accountEmailDraft(), QStringLiteral("ann@example.test"));
    }

    // Closing clears the API key and the password, so neither stays in memory with a hidden sheet.
    // The e-mail is no secret and is kept.
    void closingDropsTheSecrets() {
        env->make();
        auto c = sheet();
        c->setApiKeyDraft(QStringLiteral("sk-secret"));
        c->setAccountPasswordDraft(QStringLiteral("pw"));
        c->setAccountEmailDraft(QStringLiteral("a@x.test"));
        c->disappear();
        QVERIFY(c->apiKeyDraft().isEmpty());
        QVERIFY(c->accountPasswordDraft().isEmpty());
        QCOMPARE(c->accountEmailDraft(), QStringLiteral("a@x.test"));
    }

    // ---- connection card ----

    void activeSavedPcIgnoresTaps() {
        pairPlain();
        env->make();
        auto c = sheet();
        // pc-1 is the active pairing already, so the call ends before its haptic and before any
        // switch.
        c->selectSavedPc(QStringLiteral("pc-1"));
        QCOMPARE(haptics->count(OrloHaptics::Impact::Light), 0);
        QCOMPARE(env->prefs->pairedPcId(), QStringLiteral("pc-1"));
    }

    // The id and its time form one mark and have to go together; a time left behind would belong
    // to no PC.
    void clearPendingReplaceForgetsTheMark() {
        env->make();
        env->prefs->setPendingReplacePcId(QStringLiteral("old"));
        env->prefs->setPendingReplaceSetAt(QDateTime::currentDateTimeUtc());
        sheet()->clearPendingReplace();
        QVERIFY(!env->prefs->pendingReplacePcId().has_value());
        QVERIFY(!env->prefs->pendingReplaceSetAt().has_value());
    }

    // ---- assistant brain ----

    void defaultModels_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::newRow("gemini") << "gemini"
                                << "gemini-2.5-flash";
        // The provider is trimmed and lowercased before the comparison, so " OpenAI " finds the
        // openai default.
        QTest::newRow("openai") << " OpenAI "
                                << "gpt-4o-mini";
        QTest::newRow("anthropic") << "anthropic"
                                   << "claude-3-5-sonnet-latest";
        // An empty provider and one the table doesn't know both fall back to the gemini model, so
        // the result is never empty.
        QTest::newRow("empty") << ""
                               << "gemini-2.5-flash";
        QTest::newRow("other") << "mistral"
                               << "gemini-2.5-flash";
    }
    void defaultModels() {
        QFETCH(QString, provider);
        QTEST(orloDefaultModel(provider), "model");
    }

    void brainDrafts_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("providerDraft");
        QTest::addColumn<QString>("modelDraft");
        QTest::newRow("agent") << "agent"
                               << ""
                               << ""
                               << "agent"
                               << "gemini"
                               << "gemini-2.5-flash";
        // The brain has two modes on the sheet, and auto is shown as agent. The stored model x is
        // kept even though agent mode doesn't ask for one.
        QTest::newRow("auto") << "auto"
                              << "gemini"
                              << "x"
                              << "agent"
                              << "gemini"
                              << "x";
        QTest::newRow("api blanks") << " API "
                                    << "OpenAI"
                                    << ""
                                    << "api"
                                    << "openai"
                                    << "gpt-4o-mini";
        // Spaces around a stored model are removed, but its case is kept, unlike source and
        // provider, which are lowercased.
        QTest::newRow("trimmed model") << "api"
                                       << "anthropic"
                                       << "  My-Model  "
                                       << "api"
                                       << "anthropic"
                                       << "My-Model";
        // The provider is replaced first and the empty model filled afterwards, so the default
        // belongs to gemini and not to the unknown name.
        QTest::newRow("unknown provider") << "api"
                                          << "mistral"
                                          << ""
                                          << "api"
                                          << "gemini"
                                          << "gemini-2.5-flash";
    }
    void brainDrafts() {
        QFETCH(QString, source);
        QFETCH(QString, provider);
        QFETCH(QString, model);
        env->make();
        OrloServerSettings s;
        s.orloBrainSource = source;
        s.orloApiProvider = provider;
        s.orloApiModel = model;
        store().setServerSettings(s);
        auto c = sheet();
        // The store knows whether a key is set but doesn't hold it for the sheet, so syncing the
        // drafts must leave a key being typed alone.
        c->setApiKeyDraft(QStringLiteral("typed"));
        c->syncBrainDraftFromStore();
        QTEST(c->brainModeDraft(), "mode");
        QTEST(c->apiProviderDraft(), "providerDraft");
        QTEST(c->apiModelDraft(), "modelDraft");
        QCOMPARE(c->apiKeyDraft(), QStringLiteral("typed"));
    }

    // An empty model takes the default of the new provider, as the step to anthropic shows. A
    // model the user typed, here mine, survives the change.
    void providerChangeKeepsOwnModel() {
        env->make();
        auto c = sheet();
        c->changeProvider(QStringLiteral("openai"));
        QCOMPARE(c->apiModelDraft(), QStringLiteral("gpt-4o-mini"));
        c->setApiModelDraft(QString());
        c->changeProvider(QStringLiteral("anthropic"));
        QCOMPARE(c->apiModelDraft(), QStringLiteral("claude-3-5-sonnet-latest"));
        c->setApiModelDraft(QStringLiteral("mine"));
        c->changeProvider(QStringLiteral("gemini"));
        QCOMPARE(c->apiModelDraft(), QStringLiteral("mine"));
    }

    // Choosing the agent is complete in itself and is sent at once. Choosing the API still needs
    // provider, model and key, so it changes the draft and waits for the save.
    void agentChoiceSendsAtOnceApiChoiceSendsNothing() {
        pairPlain();
        env->make();
        auto c = sheet();
        c->chooseBrainApi();
        QCOMPARE(c->brainModeDraft(), QStringLiteral("api"));
        c->chooseBrainAgent();
        QVERIFY(pc->waitForRequest("/api/orlo/settings"));
        const auto sent = pc->requestsTo("/api/orlo/settings");
        // A single request proves that the earlier API choice sent nothing.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json(), (QJsonObject{{"orlo_brain_source", "agent"}}));
    }

    void saveWithoutAnyKeyOnlyToasts() {
        // Paired with a key on purpose, so the refusal comes from the missing API key and not from
        // the encryption check.
        pairSealed();
        env->make();
        auto c = sheet();
        c->saveBrainApiConfig();
        QCOMPARE(store().toastText(), t("Please enter an API Key"));
        // The call stops before the haptic and before the saving state, so the button is usable
        // again immediately.
        QCOMPARE(haptics->count(OrloHaptics::Impact::Medium), 0);
        QVERIFY(!c->isSavingBrain());
        QTest::qWait(50);
        QVERIFY(pc->requestsTo("/api/orlo/settings").isEmpty());
    }

    void saveConfirmedByThePc() {
        pairSealed();
        env->make();
        // The answer confirms that the PC now holds a key. The store takes its flag from such a
        // confirmation, not from the fact that it sent one.
        pc->setReply("POST", "/api/orlo/settings", okReply({{"orlo_api_key_set", true}}));
        auto c = sheet();
        c->chooseBrainApi();
        c->changeProvider(QStringLiteral("openai"));
        c->setApiKeyDraft(QStringLiteral("  sk-test-123  "));
        // A blank model is not sent as such: it becomes the default of the chosen provider,
        // gpt-4o-mini in the body below.
        c->setApiModelDraft(QStringLiteral("  "));
        c->saveBrainApiConfig();
        QVERIFY(c->isSavingBrain());
        // The key leaves the field as soon as the save starts; the request carries its own trimmed
        // copy.
        QVERIFY(c->apiKeyDraft().isEmpty());
        QVERIFY(!store().serverSettings().orloApiKeySet); // not before the PC says so
        QVERIFY(pc->waitForRequest("/api/orlo/settings"));
        const FakePc::Request req = pc->requestsTo("/api/orlo/settings").first();
        // The body holds the API key, so it has to travel sealed with the pairing's key.
        QVERIFY(req.wasSealed);
        QCOMPARE(req.json(), (QJsonObject{{"orlo_brain_source", "api"},
                                          {"orlo_api_provider", "openai"},
                                          {"orlo_api_model", "gpt-4o-mini"},
                                          {"orlo_api_key", "sk-test-123"}}));
        // A task appears on the fake clock once the PC's answer is in. The saving state then ends
        // when the clock moves, which keeps the indicator from merely flashing.
        QVERIFY(QTest::qWaitFor([&] { return clock->pendingCount() > 0; }, 5000));
        QVERIFY(c->isSavingBrain()); // still its usual moment
        clock->advance(0.5);
        QVERIFY(!c->isSavingBrain());
        QCOMPARE(store().toastText(), t("Saved AI Config"));
        QCOMPARE(haptics->successes, 1);
        QVERIFY(store().serverSettings().orloApiKeySet);
        QCOMPARE(store().serverSettings().orloBrainSource, QStringLiteral("api"));
        QCOMPARE(store().serverSettings().orloApiModel, QStringLiteral("gpt-4o-mini"));
    }

    void saveRefusedOrUnansweredSaysItFailed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::newRow("refused") << 200 << false;
        QTest::newRow("server error") << 500 << false;
        // Status 0 is a placeholder: the test turns it into 200 to build a valid reply, and drop
        // then keeps that reply from being sent.
        QTest::newRow("no answer") << 0 << true;
    }
    void saveRefusedOrUnansweredSaysItFailed() {
        QFETCH(int, status);
        QFETCH(bool, drop);
        pairSealed();
        env->make();
        FakePc::Reply reply = FakePc::Reply::json(QJsonObject{{"ok", false}}, status ? status : 200);
        reply.drop = drop;
        pc->setReply("POST", "/api/orlo/settings", reply);
        auto c = sheet();
        c->setApiKeyDraft(QStringLiteral("sk-x"));
        c->saveBrainApiConfig();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The save waits on both kinds of time, so each poll pushes the fake clock by 0.1
                // s while the wait itself runs the event loop for the network.
                clock->advance(0.1);
                return !c->isSavingBrain();
            },
            20000));
        QCOMPARE(store().toastText(), t("ai_config_save_failed"));
        QVERIFY(!store().serverSettings().orloApiKeySet);
        QCOMPARE(haptics->successes, 0);
        // The key is gone from the field even after a failure and has to be typed again for
        // another try.
        QVERIFY(c->apiKeyDraft().isEmpty());
    }

    // Without a pairing there is no PC to send to. The save still passes through its saving state
    // and ends in the general failure toast, not in the one about encryption.
    void unpairedSaveFails() {
        env->make();
        auto c = sheet();
        c->setApiKeyDraft(QStringLiteral("sk-x"));
        c->saveBrainApiConfig();
        QVERIFY(QTest::qWaitFor(
            [&] {
                clock->advance(0.1);
                return !c->isSavingBrain();
            },
            5000));
        QCOMPARE(store().toastText(), t("ai_config_save_failed"));
        QVERIFY(!store().serverSettings().orloApiKeySet);
    }

    // Without the pairing's key and with only plain http addresses, the key never leaves the phone.
    void keyNeedsAnEncryptedPairing() {
        pairPlain();
        env->make();
        auto c = sheet();
        c->setApiKeyDraft(QStringLiteral("sk-x"));
        c->saveBrainApiConfig();
        // Decided before anything is sent: the toast is there without moving the clock, and the
        // saving state is not entered.
        QCOMPARE(store().toastText(), t("ai_key_needs_encryption"));
        QVERIFY(!c->isSavingBrain());
        QVERIFY(c->apiKeyDraft().isEmpty());
        // Real time for a request that must not come; checking right after the call could miss one
        // still on its way.
        QTest::qWait(50);
        QVERIFY(pc->requestsTo("/api/orlo/settings").isEmpty());
        QVERIFY(!store().serverSettings().orloApiKeySet);
    }

    // With a key already on the PC, an empty field saves the rest and no key (also over plain http).
    void saveWithoutNewKeyKeepsThePcKey() {
        pairPlain();
        env->make();
        OrloServerSettings s;
        // Tells the sheet that the PC already holds a key. Without it, an empty field would end in
        // the request to enter one.
        s.orloApiKeySet = true;
        store().setServerSettings(s);
        // This answer doesn't mention the key, so the flag has to keep its old value instead of
        // falling back to false.
        pc->setReply("POST", "/api/orlo/settings", okReply());
        auto c = sheet();
        c->setApiKeyDraft(QStringLiteral("   "));
        c->saveBrainApiConfig();
        QVERIFY(pc->waitForRequest("/api/orlo/settings"));
        const QJsonObject body = pc->requestsTo("/api/orlo/settings").first().json();
        // The field is left out altogether rather than sent empty, so the PC isn't told to replace
        // its key with nothing.
        QVERIFY(!body.contains("orlo_api_key"));
        QCOMPARE(body.value("orlo_api_model").toString(), QStringLiteral("gemini-2.5-flash"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                clock->advance(0.1);
                return !c->isSavingBrain();
            },
            5000));
        QCOMPARE(store().toastText(), t("Saved AI Config"));
        QVERIFY(store().serverSettings().orloApiKeySet);
    }
};

// A plain core application is enough, since no view is loaded; the event loop is still needed for
// requests and waits.
QTEST_GUILESS_MAIN(tst_OrloSettingsSheetController)
#include "tst_OrloSettingsSheetController.moc"
