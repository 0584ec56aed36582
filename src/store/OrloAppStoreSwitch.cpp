// Moving between PCs: reconnect, switch, unpair, the phone's registration, and pairing by link.

#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QPointer>

#include <algorithm>

// Drops the old link and builds one from the pairing now in the preferences, so callers save a
// pairing first. A changed scope key also discards the chat and loads the new scope's cache; while
// paired, reconnecting in the same scope leaves the shown messages alone.
void OrloAppStore::reconnect(bool syncAccountAndDevice) {
    const QString scope = currentScopeKey();
    if (scope != lastScopeKey) {
        // A runReconnectTask() still waiting with the old number stops after its wait: one started
        // at 4 finds 5 here.
        ++activePairingEpoch;
        lastScopeKey = scope;
        optimisticUserMessages.clear();
        setActiveReplyQuote(std::nullopt);
        setMessages({});
        hydrateScopedSessionCache();
    }
    stickyBaseUrl.reset();
    wsBackoffSec = 1.0;
    // With this and the set below reset, the next state only marks the PC's existing clips as
    // played, so old replies are not spoken on reconnecting.
    bootTtsPrimed = false;
    playedTtsIds.clear();
    // A clip still being fetched for the old link must never play afterwards.
    invalidatePendingPlayback();
    disconnectWebSocket();

    applyPendingPingDiscovery();

    m_linkPairing = livePairingKey();
    if (m_prefs->isPaired()) {
        if (!isStarted) {
            isStarted = true;
            startNetworkMonitor();
        }
        connectWebSocket();
        startPollingLoop();
        runReconnectTask(activePairingEpoch, syncAccountAndDevice);
    } else {
        setConnected(false);
        setActiveEndpointLabel(QString());
        setConversations({});
        setMessages({});
        pinnedCids.clear();
        setActiveCid(QString());
        setStatusText(defaultIdleText(effectiveLang()));
    }
}

QCoro::Task<> OrloAppStore::runReconnectTask(int epoch, bool syncAccountAndDevice) {
    QPointer<OrloAppStore> self(this);
    if (activePairingEpoch != epoch) {
        co_return;
    }
    co_await refreshStateOnce();
    // The store may be destroyed or moved to another PC during the wait, so self is tested before
    // its epoch is read.
    if (!self || self->activePairingEpoch != epoch) {
        co_return;
    }
    self->loadConversations();
    if (syncAccountAndDevice) {
        co_await self->pushPairedDeviceAndAccountSync();
    }
}

// Empties the view and leaves the epoch, socket and saved pairing to the caller. The empty
// conversation id lets applyStateDict() adopt the PC's open one, unless another is set first.
void OrloAppStore::clearSessionView() {
    optimisticUserMessages.clear();
    setActiveReplyQuote(std::nullopt);
    setPendingAttachments({});
    setPendingVideo(std::nullopt);
    clearPendingFile();

    setConnected(false);
    setServerBusy(false);
    setServerState(QStringLiteral("idle"));
    setActiveEndpointLabel(QString());

    setMessages({});
    setConversations({});
    pinnedCids.clear();
    setActiveCid(QString());
    setActiveTitle(defaultSessionTitle(effectiveLang()));
}

void OrloAppStore::switchPairedPc(const QString &pcId) {
    const QString id = pcId.trimmed();
    const QList<SavedPcProfile> saved = m_prefs->savedPcs();
    const auto it = std::find_if(saved.cbegin(), saved.cend(),
                                 [&](const SavedPcProfile &p) { return p.pcId.trimmed() == id; });
    if (it == saved.cend()) {
        return;
    }
    const SavedPcProfile profile = *it;
    const QString target =
        profile.pcId.isEmpty() ? QStringLiteral("default") : OrloPrefs::sanitizeScopeId(profile.pcId);
    // Already on that PC: the running link is left alone. Without a pairing the switch goes on
    // even when the scope keys match.
    if (currentScopeKey() == target && m_prefs->isPaired()) {
        return;
    }
    ++activePairingEpoch;
    stickyBaseUrl.reset();
    wsBackoffSec = 1.0;
    bootTtsPrimed = false;
    playedTtsIds.clear();
    // A clip still being fetched for the old link must never play afterwards.
    invalidatePendingPlayback();
    clearSessionView();

    disconnectWebSocket();
    m_prefs->applySavedPc(profile);
    // Brought up to date here, so reconnect() sees no scope change and skips that branch; this
    // method therefore raises the epoch and loads the cache itself.
    lastScopeKey = currentScopeKey();
    hydrateScopedSessionCache();
    reconnect(true);
}

void OrloAppStore::unpairDevice() {
    ++activePairingEpoch;
    stickyBaseUrl.reset();
    disconnectWebSocket();
    clearSessionView();

    m_prefs->unpair();
    m_linkPairing.clear();
    // Read after unpair(), so that a later reconnect() compares against the scope unpairing leaves
    // behind.
    lastScopeKey = currentScopeKey();
    setStatusText(defaultIdleText(effectiveLang()));
}

QCoro::Task<> OrloAppStore::pushPairedDeviceAndAccountSync() {
    if (!m_prefs->isPaired()) {
        co_return;
    }
    QPointer<OrloAppStore> self(this);
    co_await registerPairedDevice();
    if (!self) {
        co_return;
    }
    co_await self->syncAccountToPairedPc();
}

// Offering an equal payload again emits no second signal.
void OrloAppStore::offerPendingPairing(const OrloQrPayload &payload) {
    const std::optional<OrloQrPayload> next = payload;
    if (m_pendingPairing == next) {
        return;
    }
    m_pendingPairing = next;
    emit pendingPairingChanged();
}

bool OrloAppStore::confirmPendingPairing() {
    if (!m_pendingPairing) {
        return false;
    }
    // Copied because the reset below destroys the pending value. The pairing must be saved before
    // reconnect(), which takes it from the preferences.
    const OrloQrPayload payload = *m_pendingPairing;
    m_pendingPairing.reset();
    emit pendingPairingChanged();

    m_prefs->savePairing(payload);
    reconnect(true);
    const QString name = payload.name.isEmpty() ? QStringLiteral("Ovalin-PC") : payload.name;
    showToast(OrloI18n::tf(QStringLiteral("Paired successfully with {0}"), effectiveLang(), {name}));
    return true;
}

void OrloAppStore::rejectPendingPairing() {
    if (!m_pendingPairing) {
        return;
    }
    m_pendingPairing.reset();
    emit pendingPairingChanged();
}
