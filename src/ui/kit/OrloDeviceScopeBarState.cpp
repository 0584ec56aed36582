/*
 * Getters compute the bar's state from the store and its prefs at every read, and one shared
 * changed() signal tells QML to read them again. setStore() wires that signal to store and prefs
 * notifications and has to unhook the old store first. Taps act through the store: select()
 * switches the PC, remove() starts a removal that onRemovalFinished() later matches by its ticket,
 * and add() asks for pairing through a timer.
 */
#include "ui/kit/OrloDeviceScopeBarState.h"

#include "platform/OrloHaptics.h"
#include "platform/OrloTimerSource.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

OrloDeviceScopeBarState::OrloDeviceScopeBarState(QObject *parent) : QObject(parent) {}

// Defined here because the unique_ptr member deletes an OrloTimerHandle, which the header only
// forward-declares.
OrloDeviceScopeBarState::~OrloDeviceScopeBarState() = default;

QString OrloDeviceScopeBarState::dotFor(bool current, bool connected) {
    if (!current) {
        return QStringLiteral("muted");
    }
    return connected ? QStringLiteral("green") : QStringLiteral("amber");
}

void OrloDeviceScopeBarState::setStore(OrloAppStore *store) {
    if (m_store == store) {
        return;
    }
    // m_store is a QPointer and turns null when the store is destroyed, so there may be nothing to
    // unhook.
    if (m_store) {
        disconnect(m_store, nullptr, this, nullptr);
        // The prefs are a sender of their own; without this line a replaced store's prefs would go
        // on triggering changed().
        disconnect(m_store->prefs(), nullptr, this, nullptr);
    }
    m_store = store;
    if (m_store) {
        OrloPrefs *prefs = m_store->prefs();
        connect(prefs, &OrloPrefs::savedPcsChanged, this, &OrloDeviceScopeBarState::changed);
        connect(prefs, &OrloPrefs::deviceScopeKeyChanged, this, &OrloDeviceScopeBarState::changed);
        connect(prefs, &OrloPrefs::serverNameChanged, this, &OrloDeviceScopeBarState::changed);
        connect(prefs, &OrloPrefs::isPairedChanged, this, &OrloDeviceScopeBarState::changed);
        connect(m_store, &OrloAppStore::connectedChanged, this, &OrloDeviceScopeBarState::changed);
        connect(m_store, &OrloAppStore::savedPcRemovalFinished, this,
                &OrloDeviceScopeBarState::onRemovalFinished);
    }
    emit storeChanged();
    emit changed();
}

void OrloDeviceScopeBarState::setLang(const QString &lang) {
    if (m_lang == lang) {
        return;
    }
    m_lang = lang;
    emit langChanged();
    emit changed();
}

int OrloDeviceScopeBarState::chipCount() const {
    return m_store ? int(m_store->dedupedSavedPcs().size()) : 0;
}

QString OrloDeviceScopeBarState::scopeKey() const {
    return m_store ? m_store->prefs()->deviceScopeKey() : QStringLiteral("default");
}

bool OrloDeviceScopeBarState::connected() const {
    return m_store && m_store->connected();
}

bool OrloDeviceScopeBarState::showsChipBadge() const {
    // showsRemove() needs at least two chips, so the two are never true together.
    return chipCount() == 1 && m_store && m_store->prefs()->isPaired();
}

QString OrloDeviceScopeBarState::capsuleName() const {
    const QString name = m_store ? m_store->prefs()->serverName() : QString();
    return name.isEmpty() ? OrloI18n::t(QStringLiteral("Unpaired"), m_lang) : name;
}

QString OrloDeviceScopeBarState::capsuleDot() const {
    const bool paired = m_store && m_store->prefs()->isPaired();
    // Pairing stands in for being current: unpaired is muted whatever the link, paired is green
    // when connected and amber when not.
    return dotFor(paired, connected());
}

bool OrloDeviceScopeBarState::showsCapsuleBadge() const {
    return m_store && m_store->prefs()->isPaired();
}

QString OrloDeviceScopeBarState::isolatedText() const {
    return OrloI18n::t(QStringLiteral("device_scope_isolated"), m_lang);
}

QString OrloDeviceScopeBarState::addText() const {
    return OrloI18n::t(QStringLiteral("add_pc_btn"), m_lang);
}

bool OrloDeviceScopeBarState::isActive(const QString &pcId) const {
    // The id is sanitized before it is compared with the scope key. Without a store that key is
    // "default", so an id that sanitizes to it counts as active.
    return OrloPrefs::sanitizeScopeId(pcId) == scopeKey();
}

QString OrloDeviceScopeBarState::chipDot(const QString &pcId) const {
    return dotFor(isActive(pcId), connected());
}

bool OrloDeviceScopeBarState::select(const QString &pcId) {
    if (!m_store || isActive(pcId)) {
        return false;
    }
    OrloHaptics::lightImpact();
    // The old PC's project must not filter the new PC's list.
    emit projectFilterReset();
    m_store->switchPairedPc(pcId);
    return true;
}

void OrloDeviceScopeBarState::remove(const QString &pcId) {
    if (!m_store) {
        return;
    }
    OrloHaptics::lightImpact();
    m_ownRemovals.insert(m_store->removeSavedOrLinkedPcForQml(pcId));
}

void OrloDeviceScopeBarState::onRemovalFinished(int ticket, bool, const QString &message) {
    // Removals another view started report through that view.
    if (!m_ownRemovals.remove(ticket)) {
        return;
    }
    if (m_store && !message.isEmpty()) {
        m_store->showToast(message);
    }
}

void OrloDeviceScopeBarState::add() {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->prefs()->clearPendingReplace();
    }
    emit closeRequested();
    // The drawer closes at once, so a newer tap can only replace a request still waiting.
    QPointer<OrloDeviceScopeBarState> self(this);
    // The member owns the handle, and a second assignment within the 0.18 s destroys the first
    // one.
    m_pendingQrPair = OrloTimerSource::forViews()->singleShot(kOpenQrPairDelaySeconds, [self] {
        if (self) {
            emit self->openQrPairRequested();
        }
    });
}
