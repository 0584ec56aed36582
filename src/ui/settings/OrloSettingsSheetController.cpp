/*
 * Runs the settings sheet: it holds the unsaved drafts, derives the identity texts from the
 * store's prefs and forwards account, PC, device and assistant actions to the store. appear()
 * loads the brain drafts and schedules background refreshes; disappear() wipes the typed secrets.
 * Store calls are coroutines that can finish after the sheet has closed, so their continuations
 * are free functions holding guarded pointers. Delayed work lives in a table outside the
 * controller for the same reason. Results go to the account feedback text, which needs the sheet,
 * or to a toast, which needs only the store.
 */
#include "ui/settings/OrloSettingsSheetController.h"

#include "platform/OrloHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>

namespace {

// Timers that must fire after the sheet is gone (the callback of dismissAndRun, the syncs started on
// appearance): their handles are kept here, not by the sheet, and dropped once they have fired.
class DetachedTimers {
public:
    // The callback must guard whatever it captures, because nothing cancels it when its sheet
    // closes. The table has no lock, so starting and firing belong on one thread.
    static void start(const std::shared_ptr<OrloTimerSource> &timers, double seconds,
                      std::function<void()> fire) {
        auto &pending = table();
        // The id is drawn before the timer exists, so the callback can capture it and find its own
        // entry later.
        const quint64 id = ++serial();
        std::unique_ptr<OrloTimerHandle> handle = timers->singleShot(seconds, [id, fire = std::move(fire)] {
            // Keep our own handle alive until we return: it may be the one running us.
            const std::shared_ptr<OrloTimerHandle> running = table().take(id);
            fire();
        });
        // The handle becomes a shared_ptr because QHash needs copyable values, and take() in the
        // callback hands that ownership over.
        pending.insert(id, std::shared_ptr<OrloTimerHandle>(std::move(handle)));
    }

private:
    static QHash<quint64, std::shared_ptr<OrloTimerHandle>> &table() {
        // A function-local static is created on first use and outlives any one sheet.
        static QHash<quint64, std::shared_ptr<OrloTimerHandle>> pending;
        return pending;
    }
    static quint64 &serial() {
        static quint64 value = 0;
        return value;
    }
};

// Adapts a task with a result to one without. Taking the task by value keeps it in this
// coroutine's frame until it has finished, even though the callers drop what they get back.
template <typename T> QCoro::Task<> ignoreResult(QCoro::Task<T> task) {
    co_await task;
}

// Saves the conversion at the call sites; keys are read as Latin-1, so they must not hold UTF-8
// text.
QString t(const char *key, const QString &lang) {
    return OrloI18n::t(QString::fromLatin1(key), lang);
}

} // namespace

QString orloDefaultModel(const QString &provider) {
    // Case and outer spaces do not matter: " OpenAI " gives "gpt-4o-mini". A provider that is
    // neither of the two named here, the empty one included, gets the last default.
    const QString p = provider.trimmed().toLower();
    if (p == QLatin1String("openai")) {
        return QStringLiteral("gpt-4o-mini");
    }
    if (p == QLatin1String("anthropic")) {
        return QStringLiteral("claude-3-5-sonnet-latest");
    }
    return QStringLiteral("gemini-2.5-flash");
}

OrloSettingsSheetController::OrloSettingsSheetController(QObject *parent) : QObject(parent) {}

OrloSettingsSheetController::OrloSettingsSheetController(OrloAppStore *store, const QString &lang,
                                                         std::shared_ptr<OrloTimerSource> timers,
                                                         QObject *parent)
    : QObject(parent), m_timers(std::move(timers)) {
    // The setters are used instead of plain assignment so that setStore() also connects to the
    // prefs.
    setLang(lang);
    setStore(store);
}

OrloSettingsSheetController::~OrloSettingsSheetController() {
    // Secrets do not outlive the presentation.
    m_apiKeyDraft.clear();
    m_accountPasswordDraft.clear();
}

// ---- Rules ----

bool OrloSettingsSheetController::signedIn(const QString &accountEmail) {
    // A stored address made only of spaces counts as signed out.
    return !accountEmail.trimmed().isEmpty();
}

// Only a truly empty name is replaced; the name is not trimmed, and "Local" is not translated.
QString OrloSettingsSheetController::pcNameOrLocal(const QString &serverName) {
    return serverName.isEmpty() ? QStringLiteral("Local") : serverName;
}

// Falls from the display name to the mail address and then to the guest label.
// identitySubtitleFor() relies on this order to avoid showing the address twice.
QString OrloSettingsSheetController::identityTitleFor(const QString &email, const QString &displayName,
                                                      const QString &lang) {
    const QString name = displayName.trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    const QString mail = email.trimmed();
    if (!mail.isEmpty()) {
        return mail;
    }
    return t("hub_local_guest", lang);
}

QString OrloSettingsSheetController::identitySubtitleFor(const QString &email, const QString &displayName,
                                                         const QString &serverName, bool paired,
                                                         const QString &lang) {
    const QString name = displayName.trimmed();
    const QString mail = email.trimmed();
    // The address belongs in the subtitle only when the name has taken the title. With an address
    // but no name, the title already shows the address, so the subtitle turns to the PC.
    if (!name.isEmpty() && !mail.isEmpty()) {
        return mail;
    }
    return paired ? pcNameOrLocal(serverName) : t("Unpaired", lang);
}

QString OrloSettingsSheetController::prefixOf(const QString &text, int n) {
    // QString::left() returns the whole text for a negative count; the clamp makes it return
    // nothing instead.
    return text.left(std::max(0, n));
}

QString OrloSettingsSheetController::titleFor(const QString &lang, const QString &version) {
    return t("Settings", lang) + QStringLiteral(" · v") + version;
}

QList<SavedPcProfile> OrloSettingsSheetController::dedupedSavedPcs(const OrloAppStore *store) {
    return store ? store->dedupedSavedPcs() : QList<SavedPcProfile>();
}

bool OrloSettingsSheetController::isCurrentScope(const QString &pcId, const QString &deviceScopeKey) {
    // Only pcId is sanitised here, so deviceScopeKey must already be in sanitised form or the
    // comparison fails for the current PC.
    return OrloPrefs::sanitizeScopeId(pcId) == deviceScopeKey;
}

bool OrloSettingsSheetController::isCurrentPc(const QString &pcId) const {
    return m_store && isCurrentScope(pcId, m_store->prefs()->deviceScopeKey());
}

bool OrloSettingsSheetController::canSendSecretSetting(const OrloAppStore *store) {
    return store && store->canSendSecretSettings();
}

// ---- Fields ----

void OrloSettingsSheetController::setStore(OrloAppStore *store) {
    if (m_store == store) {
        return;
    }
    // The old prefs are disconnected before the switch; otherwise changes in the previous store
    // would go on refreshing this sheet's identity.
    for (const auto &c : std::as_const(m_storeConnections)) {
        disconnect(c);
    }
    m_storeConnections.clear();
    m_store = store;
    if (m_store) {
        OrloPrefs *prefs = m_store->prefs();
        // Title and subtitle are computed on request from these four prefs, so one shared signal
        // is enough for any of them.
        auto identity = [this] {
            emit identityChanged();
        };
        m_storeConnections << connect(prefs, &OrloPrefs::accountEmailChanged, this, identity)
                           << connect(prefs, &OrloPrefs::accountDisplayNameChanged, this, identity)
                           << connect(prefs, &OrloPrefs::serverNameChanged, this, identity)
                           << connect(prefs, &OrloPrefs::isPairedChanged, this, identity);
    }
    emit storeChanged();
    // The identity depends on the store itself as well, so it is announced even though no pref has
    // changed.
    emit identityChanged();
}

void OrloSettingsSheetController::setLang(const QString &lang) {
    if (m_lang == lang) {
        return;
    }
    m_lang = lang;
    emit langChanged();
    // The guest and unpaired labels are translated, so a new language can alter the identity texts
    // too.
    emit identityChanged();
}

void OrloSettingsSheetController::setTimerSource(std::shared_ptr<OrloTimerSource> timers) {
    m_timers = std::move(timers);
}

std::shared_ptr<OrloTimerSource> OrloSettingsSheetController::timers() const {
    // The fallback is looked up at the time of use and not stored, so a source set later takes
    // effect from the next timer on.
    return m_timers ? m_timers : OrloTimerSource::forViews();
}

// Generates a text setter that emits its group's signal only when the value differs. The macro is
// undefined right after its last use.
#define ORLO_SETTER(setter, member, signal)                                                                  \
    void OrloSettingsSheetController::setter(const QString &v) {                                             \
        if (member == v) {                                                                                   \
            return;                                                                                          \
        }                                                                                                    \
        member = v;                                                                                          \
        emit signal();                                                                                       \
    }
// The four brain drafts share one signal and the three account drafts another, so changing one
// field makes its whole group re-read.
ORLO_SETTER(setBrainModeDraft, m_brainModeDraft, brainChanged)
ORLO_SETTER(setApiProviderDraft, m_apiProviderDraft, brainChanged)
ORLO_SETTER(setApiKeyDraft, m_apiKeyDraft, brainChanged)
ORLO_SETTER(setApiModelDraft, m_apiModelDraft, brainChanged)
ORLO_SETTER(setAccountEmailDraft, m_accountEmailDraft, accountChanged)
ORLO_SETTER(setAccountPasswordDraft, m_accountPasswordDraft, accountChanged)
ORLO_SETTER(setAccountNameDraft, m_accountNameDraft, accountChanged)
#undef ORLO_SETTER

void OrloSettingsSheetController::setShowApiKeyPlain(bool v) {
    if (m_showApiKeyPlain != v) {
        m_showApiKeyPlain = v;
        emit brainChanged();
    }
}

void OrloSettingsSheetController::setIsSavingBrain(bool v) {
    if (m_isSavingBrain != v) {
        m_isSavingBrain = v;
        emit brainChanged();
    }
}

void OrloSettingsSheetController::setShowAccountHubExpanded(bool v) {
    if (m_showAccountHubExpanded != v) {
        m_showAccountHubExpanded = v;
        emit hubChanged();
    }
}

// The tab number is stored without a range check; appear() and selectHubTab() pass on what they
// are given.
void OrloSettingsSheetController::setActiveHubTab(int tab) {
    if (m_activeHubTab != tab) {
        m_activeHubTab = tab;
        emit hubChanged();
    }
}

bool OrloSettingsSheetController::isSignedIn() const {
    return m_store && signedIn(m_store->prefs()->accountEmail());
}

QString OrloSettingsSheetController::trimmedEmail() const {
    return m_store ? m_store->prefs()->accountEmail().trimmed() : QString();
}

QString OrloSettingsSheetController::hubPcName() const {
    return pcNameOrLocal(m_store ? m_store->prefs()->serverName() : QString());
}

QString OrloSettingsSheetController::identityTitle() const {
    // With no store the empty inputs lead to the guest title, and identitySubtitle() likewise
    // falls to the unpaired label.
    if (!m_store) {
        return identityTitleFor({}, {}, m_lang);
    }
    return identityTitleFor(m_store->prefs()->accountEmail(), m_store->prefs()->accountDisplayName(), m_lang);
}

QString OrloSettingsSheetController::identitySubtitle() const {
    if (!m_store) {
        return identitySubtitleFor({}, {}, {}, false, m_lang);
    }
    const OrloPrefs *p = m_store->prefs();
    return identitySubtitleFor(p->accountEmail(), p->accountDisplayName(), p->serverName(), p->isPaired(),
                               m_lang);
}

void OrloSettingsSheetController::setShowAccountPassword(bool v) {
    if (m_showAccountPassword != v) {
        m_showAccountPassword = v;
        emit accountChanged();
    }
}

// No value means there is no message at all, which differs from an empty message: going from one
// to the other counts as a change and emits.
void OrloSettingsSheetController::setAccountFeedbackMsg(const std::optional<QString> &msg) {
    if (m_accountFeedbackMsg != msg) {
        m_accountFeedbackMsg = msg;
        emit accountChanged();
    }
}

void OrloSettingsSheetController::setShowPersonalVoiceSheet(bool v) {
    if (m_showPersonalVoiceSheet != v) {
        m_showPersonalVoiceSheet = v;
        emit appearanceChanged();
    }
}

QString OrloSettingsSheetController::title() const {
    return titleFor(m_lang, OrloAppStore::appVersion());
}

void OrloSettingsSheetController::toast(const QString &text) {
    if (m_store) {
        m_store->showToast(text);
    }
}

// ---- Sheet ----

void OrloSettingsSheetController::appear() {
    // appear() also runs again when the personal voice sheet closes. The flag keeps that second
    // run from overwriting brain settings the user has edited but not saved.
    if (!m_brainDraftInitialized) {
        syncBrainDraftFromStore();
        m_brainDraftInitialized = true;
        emit brainChanged();
    }
    if (!m_store) {
        return;
    }
    // Another part of the program can ask for the sheet to open on a certain hub tab. The request
    // is cleared once used, or the next appear() would force the same tab again.
    if (const std::optional<int> tab = m_store->requestedSettingsHubTab()) {
        setShowAccountHubExpanded(true);
        setActiveHubTab(*tab);
        m_store->setRequestedSettingsHubTab(std::nullopt);
    }
    const OrloPrefs *prefs = m_store->prefs();
    const bool paired = prefs->isPaired();
    // Neither task is kept by the sheet: both run even when it has closed meanwhile.
    QPointer<OrloAppStore> store = m_store.data();
    // Syncing on open needs a pairing or a stored account address, and an idle account. The flag
    // is set only when a sync is really scheduled, so an opening that found the account busy
    // leaves the chance to a later appear().
    if (!m_didAutoSyncHubOnOpen && (paired || !prefs->accountEmail().isEmpty()) &&
        !m_store->isAccountBusy()) {
        m_didAutoSyncHubOnOpen = true;
        emit appearanceChanged();
        DetachedTimers::start(timers(), kAutoSyncDelay, [store] {
            if (store) {
                ignoreResult(store->accountSync());
            }
        });
    }
    // This refresh has no once-only flag, so closing the personal voice sheet fetches the voices
    // again while paired.
    if (paired) {
        DetachedTimers::start(timers(), kVoicesRefreshDelay, [store] {
            if (store) {
                ignoreResult(store->fetchPersonalVoices());
            }
        });
    }
}

void OrloSettingsSheetController::disappear() {
    // The setters are used instead of clearing the members directly, so that bound input fields
    // empty as well. The plain-text toggles go back too, and the next secret typed starts out
    // hidden.
    setApiKeyDraft(QString());
    setAccountPasswordDraft(QString());
    setShowApiKeyPlain(false);
    setShowAccountPassword(false);
}

void OrloSettingsSheetController::dismissAndRun(std::function<void()> action) {
    OrloHaptics::lightImpact();
    // The timer is started before the dismissal is announced: whoever handles that signal may
    // destroy this controller, and by then the action is already held elsewhere.
    DetachedTimers::start(timers(), kDismissDelay, std::move(action));
    emit dismissRequested();
}

void OrloSettingsSheetController::dismissAndRun(const QJSValue &callback, const QJSValue &argument) {
    // Both script values are copied into the closure, because it runs after this call has
    // returned.
    dismissAndRun([callback, argument]() mutable {
        // Checked when the timer fires, so a missing or non-function callback still lets the sheet
        // close and simply runs nothing.
        if (!callback.isCallable()) {
            return;
        }
        // An undefined argument means that none was given, so the callback is called with no
        // arguments at all.
        if (argument.isUndefined()) {
            callback.call();
        } else {
            callback.call({argument});
        }
    });
}

void OrloSettingsSheetController::closeSheet() {
    OrloHaptics::lightImpact();
    emit dismissRequested();
}

void OrloSettingsSheetController::openPersonalVoiceSheet() {
    setShowPersonalVoiceSheet(true);
}

void OrloSettingsSheetController::personalVoiceSheetClosed() {
    // A repeated close report ends here, so appear() does not schedule a second round of
    // refreshes.
    if (!m_showPersonalVoiceSheet) {
        return;
    }
    setShowPersonalVoiceSheet(false);
    appear();
}

// ---- Hub card ----

void OrloSettingsSheetController::toggleHub() {
    OrloHaptics::lightImpact();
    setShowAccountHubExpanded(!m_showAccountHubExpanded);
}

void OrloSettingsSheetController::selectHubTab(const QString &id) {
    bool ok = false;
    const int tab = id.toInt(&ok);
    // An id that is no whole number leaves the tab as it was: "2" selects tab 2, while "" or "x"
    // does nothing.
    if (ok) {
        setActiveHubTab(tab);
    }
}

// ---- Account card ----

namespace {

// Waits for a store action and then runs done only if the sheet still exists. It is a free
// function with a guarded pointer, so nothing reaches through a destroyed controller after the
// wait; with the sheet gone, the outcome is dropped without a message.
QCoro::Task<>
finishAccountAction(QPointer<OrloSettingsSheetController> self, QCoro::Task<OrloAccountResult> task,
                    std::function<void(OrloSettingsSheetController *, const OrloAccountResult &)> done) {
    const OrloAccountResult result = co_await task;
    if (self) {
        done(self.data(), result);
    }
}

} // namespace

// The shared path of the five account buttons: start the store's task, then put its message into
// the feedback text.
void OrloSettingsSheetController::runAccountAction(AccountAction action) {
    if (!m_store) {
        return;
    }
    OrloHaptics::lightImpact();
    // The previous message goes away at once, so it cannot be taken for the result of the action
    // now starting.
    setAccountFeedbackMsg(std::nullopt);
    const QString email = m_accountEmailDraft;
    const QString password = m_accountPasswordDraft;
    const QString name = m_accountNameDraft;
    // The lambda is an ordinary function that returns the store's task, not a coroutine, and it is
    // called on the spot. Its by-reference captures are therefore needed only while it runs.
    // Logout leaves the switch and is handled by the final return, which gives the function a
    // result on all paths.
    QCoro::Task<OrloAccountResult> task = [&]() -> QCoro::Task<OrloAccountResult> {
        switch (action) {
        case AccountAction::google:
            return m_store->accountGoogleSignIn();
        case AccountAction::login:
            return m_store->accountLogin(email, password);
        case AccountAction::registration:
            return m_store->accountRegister(email, password, name);
        case AccountAction::sync:
            return m_store->accountSync();
        case AccountAction::logout:
            break;
        }
        return m_store->accountLogout();
    }();
    // Only these three use the typed credentials or replace them, so only they may empty the
    // password field afterwards.
    const bool signsIn = action == AccountAction::google || action == AccountAction::login ||
                         action == AccountAction::registration;
    finishAccountAction(this, std::move(task),
                        [signsIn](OrloSettingsSheetController *self, const OrloAccountResult &result) {
                            self->setAccountFeedbackMsg(result.message);
                            // A failed attempt keeps the typed password, so the user can correct
                            // the address and try again without retyping it.
                            if (signsIn && result.ok) {
                                self->setAccountPasswordDraft(QString());
                            }
                        });
}

void OrloSettingsSheetController::googleSignIn() {
    runAccountAction(AccountAction::google);
}

void OrloSettingsSheetController::cancelGoogleSignIn() {
    // Sets no feedback text itself; the task begun by googleSignIn() still reports when it ends.
    if (m_store) {
        OrloHaptics::lightImpact();
        m_store->cancelGoogleSignIn();
    }
}

void OrloSettingsSheetController::signIn() {
    runAccountAction(AccountAction::login);
}

void OrloSettingsSheetController::registerAccount() {
    runAccountAction(AccountAction::registration);
}

void OrloSettingsSheetController::syncAccount() {
    runAccountAction(AccountAction::sync);
}

void OrloSettingsSheetController::signOut() {
    runAccountAction(AccountAction::logout);
}

void OrloSettingsSheetController::removeLinkedPc(const QString &pcId) {
    if (!m_store) {
        return;
    }
    OrloHaptics::mediumImpact();
    // The result is shown inside the sheet, whereas removeSavedPc() makes the same store call and
    // reports by toast.
    finishAccountAction(this, m_store->removeSavedOrLinkedPc(pcId),
                        [](OrloSettingsSheetController *self, const OrloAccountResult &result) {
                            // An empty message leaves the feedback text as it is, unlike in
                            // runAccountAction(), which stores whatever comes back.
                            if (!result.message.isEmpty()) {
                                self->setAccountFeedbackMsg(result.message);
                            }
                        });
}

void OrloSettingsSheetController::togglePasswordShown() {
    setShowAccountPassword(!m_showAccountPassword);
}

// ---- Connection card ----

void OrloSettingsSheetController::clearPendingReplace() {
    if (m_store) {
        m_store->prefs()->clearPendingReplace();
    }
}

void OrloSettingsSheetController::selectSavedPc(const QString &pcId) {
    // Tapping the PC already in use does nothing, so the store is not asked to switch to the same
    // PC.
    if (!m_store || isCurrentPc(pcId)) {
        return;
    }
    OrloHaptics::lightImpact();
    m_store->switchPairedPc(pcId);
}

namespace {

// Needs only the store to report, not the controller. An empty message shows nothing, whether the
// action worked or failed.
QCoro::Task<> toastResult(QPointer<OrloAppStore> store, QCoro::Task<OrloAccountResult> task) {
    const OrloAccountResult result = co_await task;
    if (store && !result.message.isEmpty()) {
        store->showToast(result.message);
    }
}

} // namespace

void OrloSettingsSheetController::removeSavedPc(const QString &pcId) {
    if (!m_store) {
        return;
    }
    OrloHaptics::mediumImpact();
    // The toast shows wherever the user is by then, also after the sheet has closed.
    toastResult(m_store.data(), m_store->removeSavedOrLinkedPc(pcId));
}

void OrloSettingsSheetController::wakePc() {
    if (m_store) {
        OrloHaptics::mediumImpact();
        m_store->wakeDesktop();
    }
}

void OrloSettingsSheetController::unpair() {
    if (m_store) {
        OrloHaptics::mediumImpact();
        m_store->unpairDevice();
    }
}

// ---- Security card ----

void OrloSettingsSheetController::registerDevice() {
    // A registration is not started while the store is busy with devices, so a double tap does not
    // send two.
    if (!m_store || m_store->isDevicesBusy()) {
        return;
    }
    OrloHaptics::lightImpact();
    toastResult(m_store.data(), m_store->registerCurrentDevice());
}

void OrloSettingsSheetController::manageDevices(std::function<void()> openDevices) {
    if (m_store) {
        // The fetch begins before the sheet closes, so the list has a head start on the screen
        // that openDevices brings up. Its result is ignored here, and the dismissal goes ahead
        // without waiting for it.
        ignoreResult(m_store->fetchDevices());
    }
    dismissAndRun(std::move(openDevices));
}

void OrloSettingsSheetController::manageDevices(const QJSValue &openDevices) {
    if (m_store) {
        // Same order as in the overload above; a callback that is not callable still closes the
        // sheet.
        ignoreResult(m_store->fetchDevices());
    }
    dismissAndRun(openDevices);
}

// ---- Assistant brain ----

void OrloSettingsSheetController::syncBrainDraftFromStore() {
    // Copies mode, provider and model into the drafts. The key draft is left alone, because saving
    // needs to know only whether the PC already has one.
    if (!m_store) {
        return;
    }
    const OrloServerSettings &s = m_store->serverSettings();
    // Anything but "api", an empty source included, is shown as "agent", so the draft holds one of
    // two known modes.
    setBrainModeDraft(s.orloBrainSource.trimmed().toLower() == QLatin1String("api")
                          ? QStringLiteral("api")
                          : QStringLiteral("agent"));
    const QString provider = s.orloApiProvider.trimmed().toLower();
    // An unknown provider is replaced by "gemini", which agrees with the fallback in
    // orloDefaultModel().
    setApiProviderDraft(provider == QLatin1String("openai") || provider == QLatin1String("anthropic")
                            ? provider
                            : QStringLiteral("gemini"));
    const QString model = s.orloApiModel.trimmed();
    // The provider draft has to be set before this line, since the default model is looked up from
    // it: "openai" with an empty model gives "gpt-4o-mini".
    setApiModelDraft(model.isEmpty() ? orloDefaultModel(m_apiProviderDraft) : model);
}

void OrloSettingsSheetController::chooseBrainAgent() {
    OrloHaptics::lightImpact();
    setBrainModeDraft(QStringLiteral("agent"));
    // Choosing the agent needs no further input, so it is sent to the PC at once.
    if (m_store) {
        m_store->updateServerSettings(
            QJsonObject{{QStringLiteral("orlo_brain_source"), QStringLiteral("agent")}});
    }
}

void OrloSettingsSheetController::chooseBrainApi() {
    OrloHaptics::lightImpact();
    // Only the draft changes here. The API mode needs a key and a model first, so
    // saveBrainApiConfig() is what sends it.
    setBrainModeDraft(QStringLiteral("api"));
}

void OrloSettingsSheetController::changeProvider(const QString &provider) {
    // Read before the provider draft changes, because afterwards the old default could no longer
    // be told from a model the user typed.
    const QString previousDefault = orloDefaultModel(m_apiProviderDraft);
    setApiProviderDraft(provider);
    // An untouched default follows the provider: going from "gemini" to "openai" turns
    // "gemini-2.5-flash" into "gpt-4o-mini". A model the user typed stays.
    if (m_apiModelDraft.trimmed() == previousDefault || m_apiModelDraft.isEmpty()) {
        setApiModelDraft(orloDefaultModel(provider));
    }
}

namespace {

// Waits for the save, holds the result back until the minimum time has passed, then reports
// through the sheet or, if that is gone, through the store.
QCoro::Task<>
awaitBrainSave(QPointer<OrloSettingsSheetController> self, QPointer<OrloAppStore> store,
               std::shared_ptr<OrloTimerSource> timers, double startedAt,
               QCoro::Task<OrloSettingsSaveOutcome> task,
               std::function<void(OrloSettingsSheetController *, OrloSettingsSaveOutcome)> done) {
    const OrloSettingsSaveOutcome outcome = co_await task;
    // The button shows "Saving..." for at least its usual moment, also when the PC answers at once.
    const double left = OrloSettingsSheetController::kBrainSaveMinimum - (timers->nowSeconds() - startedAt);
    // Captures by value, because it may run from a timer after this coroutine and its frame have
    // ended.
    auto finish = [self, store, outcome, done] {
        // While the sheet exists it does all the reporting, and the early return prevents a second
        // toast from the store branch.
        if (self) {
            done(self.data(), outcome);
            return;
        }
        // The sheet closed meanwhile: the user still hears how it went.
        if (store) {
            // The sheet's language went with the sheet, so the store's current one is used.
            const QString lang = store->effectiveLang();
            if (outcome == OrloSettingsSaveOutcome::saved) {
                OrloHaptics::current().success();
                store->showToast(OrloI18n::t(QStringLiteral("Saved AI Config"), lang));
            } else {
                store->showToast(OrloI18n::t(QStringLiteral("ai_config_save_failed"), lang));
            }
        }
    };
    // A reply after 0.2 seconds leaves kBrainSaveMinimum minus 0.2 to wait; a reply slower than
    // the minimum gives zero or less and is reported directly.
    if (left > 0) {
        DetachedTimers::start(timers, left, finish);
    } else {
        finish();
    }
}

} // namespace

void OrloSettingsSheetController::saveBrainApiConfig() {
    // Only one save runs at a time; a tap during the saving state is ignored.
    if (!m_store || m_isSavingBrain) {
        return;
    }
    const QString key = m_apiKeyDraft.trimmed();
    // An empty field is accepted when the PC already has a key, so the provider or model can be
    // changed without typing it again.
    if (key.isEmpty() && !m_store->serverSettings().orloApiKeySet) {
        toast(t("Please enter an API Key", m_lang));
        return;
    }
    OrloHaptics::mediumImpact();
    QString model = m_apiModelDraft.trimmed();
    // A model field holding only spaces ends up here too, and is sent as the provider's default.
    if (model.isEmpty()) {
        model = orloDefaultModel(m_apiProviderDraft);
    }
    QJsonObject changes{
        {QStringLiteral("orlo_brain_source"), QStringLiteral("api")},
        {QStringLiteral("orlo_api_provider"), m_apiProviderDraft},
        {QStringLiteral("orlo_api_model"), model},
    };
    // The key is left out when nothing was typed; an empty value in the changes would stand for a
    // new, empty key.
    if (!key.isEmpty()) {
        changes.insert(QStringLiteral("orlo_api_key"), key);
    }
    // The typed key is not kept once it has been handed on, whatever the outcome.
    setApiKeyDraft(QString());
    // When paired without a way to send secrets, a typed key stops the whole save, so provider and
    // model are not sent either. With no key typed the same save goes ahead.
    if (!key.isEmpty() && m_store->prefs()->isPaired() && !m_store->canSendSecretSettings()) {
        toast(t("ai_key_needs_encryption", m_lang));
        return;
    }
    // Raised before the save starts, because a save that completes without suspending may lower it
    // again before this method returns.
    setIsSavingBrain(true);
    // Numbers this save, so that its delayed finish can tell whether it is still the latest.
    const quint64 serial = ++m_brainSaveSerial;
    // One source is kept for the whole save: the start and end times must come from the same
    // clock, even if setTimerSource() replaces it meanwhile.
    const std::shared_ptr<OrloTimerSource> clock = timers();
    awaitBrainSave(this, m_store.data(), clock, clock->nowSeconds(),
                   m_store->saveServerSettingsConfirmed(changes),
                   [serial](OrloSettingsSheetController *self, OrloSettingsSaveOutcome outcome) {
                       // An older save that finishes late neither ends the saving state of a newer
                       // one nor shows its toast.
                       if (serial != self->m_brainSaveSerial) {
                           return;
                       }
                       self->setIsSavingBrain(false);
                       if (outcome == OrloSettingsSaveOutcome::saved) {
                           OrloHaptics::current().success();
                           self->toast(t("Saved AI Config", self->m_lang));
                       } else if (outcome == OrloSettingsSaveOutcome::keyNeedsEncryption) {
                           self->toast(t("ai_key_needs_encryption", self->m_lang));
                       } else {
                           self->toast(t("ai_config_save_failed", self->m_lang));
                       }
                   });
}
