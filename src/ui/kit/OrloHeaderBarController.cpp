/*
 * Turns the state of the store and its preferences into what the header bar shows, and taps into
 * actions. The static rules take plain values and decide; the getters feed them the store's
 * present values, with fallbacks for when there is no store. A change in the store reaches the
 * view through derivedChanged, after which the getters are read afresh. The menu is the exception:
 * its list is kept in m_menuItems and replaced only when it differs. Taps either act on the store
 * themselves and return an empty string, or return the name of an action for the view.
 */
#include "ui/kit/OrloHeaderBarController.h"

#include "platform/OrloHaptics.h"
#include "records/OrloConversation.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "records/OrloTextSanitizer.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QVariantMap>

#include <algorithm>

OrloHeaderBarController::OrloHeaderBarController(QObject *parent) : OrloStoreViewController(parent) {
    connect(this, &OrloHeaderBarController::derivedChanged, this, &OrloHeaderBarController::refreshMenuItems);
    // Fills the list before any store is followed. Without a store paired() and pairingLocked()
    // are both false, so the menu starts with scanQr and manualPair.
    refreshMenuItems();
}

void OrloHeaderBarController::refreshMenuItems() {
    QVariantList next = menuItemsFor(paired(), m_lang, pairingLocked());
    // The maps are compared by content, so a store change that leaves pairing, lock and language
    // alone ends here. The new list is stored before the signal, because a reader of menuItems
    // gets m_menuItems as it stands.
    if (next != m_menuItems) {
        m_menuItems = std::move(next);
        emit menuItemsChanged();
    }
}

// ---- Rules ----

OrloHeaderBarController::Badge
OrloHeaderBarController::badgeFor(bool serverBusy, const QList<OrloConversation> &conversations) {
    // Busy outranks unread: with unread counts of 0 and 2 the badge is Unread while the server is
    // idle, but Busy while it works. An empty list gives None.
    if (serverBusy) {
        return Badge::Busy;
    }
    const bool unread = std::any_of(conversations.cbegin(), conversations.cend(),
                                    [](const OrloConversation &c) { return c.unread >= 1; });
    return unread ? Badge::Unread : Badge::None;
}

OrloHeaderBarController::Chip OrloHeaderBarController::chipFor(bool connected, OrloConnectionKind kind,
                                                               bool paired, bool pairingLocked) {
    // Used only while connected: a paired link shows its symbol alone, an unpaired one adds the
    // invitation to pair.
    const QString word = paired ? QString() : QStringLiteral("Pair");
    if (connected) {
        switch (kind) {
        case OrloConnectionKind::wifi:
            return {QStringLiteral("accentGreen"), QStringLiteral("wifi"), word};
        case OrloConnectionKind::cellular:
            return {QStringLiteral("accentCyan"), QStringLiteral("antenna.radiowaves.left.and.right"), word};
        // A connection whose kind is offline leaves the switch and gets the amber warning below,
        // as would a kind that has no case here.
        case OrloConnectionKind::offline:
            break;
        }
        return {QStringLiteral("accentAmber"), QStringLiteral("exclamationmark.triangle"), word};
    }
    // From here on there is no connection. Paired is tested before locked, so a known pairing
    // shows Offline even if both flags are set.
    if (paired) {
        return {QStringLiteral("accentAmber"), QStringLiteral("arrow.triangle.2.circlepath"),
                QStringLiteral("Offline")};
    }
    if (pairingLocked) {
        return {QStringLiteral("accentAmber"), QStringLiteral("lock.fill"),
                QStringLiteral("header_keyring_locked")};
    }
    return {QStringLiteral("accentRed"), QStringLiteral("qrcode.viewfinder"), QStringLiteral("Pair")};
}

QStringList OrloHeaderBarController::menuActionsFor(bool paired, bool pairingLocked) {
    // The lock replaces the whole menu, pairing entries included, but only while no pairing is
    // known.
    if (!paired && pairingLocked) {
        return {QStringLiteral("unlockKeyring")};
    }
    QStringList out;
    if (paired) {
        out << QStringLiteral("remoteDesktop") << QStringLiteral("reconnect");
    }
    out << QStringLiteral("scanQr") << QStringLiteral("manualPair");
    return out;
}

// The first match wins, in the order connected, paired, locked. Of the four names, titleTapped()
// carries out reconnect and unlockKeyring itself and passes the other two on to the view.
QString OrloHeaderBarController::titleActionFor(bool connected, bool paired, bool pairingLocked) {
    if (connected) {
        return QStringLiteral("openDrawer");
    }
    if (paired) {
        return QStringLiteral("reconnect");
    }
    return pairingLocked ? QStringLiteral("unlockKeyring") : QStringLiteral("openQrPair");
}

QString OrloHeaderBarController::titleTextFor(const QString &activeTitle) {
    // Trimming only serves the blank test; the cleaner receives the title untrimmed.
    return activeTitle.trimmed().isEmpty() ? QString() : OrloTextSanitizer::cleanForDisplay(activeTitle);
}

bool OrloHeaderBarController::statusPillVisibleFor(const QString &statusText, bool connected) {
    // The pill is for the time without a connection, so a status text that lingers after
    // connecting stays hidden.
    return !connected && !statusText.trimmed().isEmpty();
}

QString OrloHeaderBarController::remoteDesktopLabelFor(const QString &lang) {
    // Only the exact code counts: a value such as "vi-VN" gets the English text.
    return lang == QLatin1String("vi") ? QStringLiteral("Điều khiển màn hình PC")
                                       : QStringLiteral("Remote Desktop");
}

// Must know each colour name that chipFor() hands out. Another name yields an invalid QColor, so a
// new chip colour needs a branch here as well.
QColor OrloHeaderBarController::paletteColor(const OrloPalette &palette, const QString &name) {
    if (name == QLatin1String("accentGreen")) {
        return palette.accentGreen;
    }
    if (name == QLatin1String("accentCyan")) {
        return palette.accentCyan;
    }
    if (name == QLatin1String("accentAmber")) {
        return palette.accentAmber;
    }
    if (name == QLatin1String("accentRed")) {
        return palette.accentRed;
    }
    return {};
}

// ---- Fields ----

void OrloHeaderBarController::followStore(OrloSignalWatch &watch, OrloAppStore &store) {
    const auto derived = [this] {
        emit derivedChanged();
    };
    // One handler serves all these signals, since the derived properties share a single notify
    // signal. A getter that starts to read another store value needs that value's signal added
    // here, or the view keeps showing the old result.
    watch.watch(&store, this, derived, &OrloAppStore::connectedChanged, &OrloAppStore::connectionKindChanged,
                &OrloAppStore::serverBusyChanged, &OrloAppStore::conversationsChanged,
                &OrloAppStore::activeTitleChanged, &OrloAppStore::statusTextChanged,
                &OrloAppStore::serverStateChanged, &OrloAppStore::voiceStateChanged);
    // Pairing and its lock live in the preferences, not in the store, and have to be watched
    // there.
    watch.watch(store.prefs(), this, derived, &OrloPrefs::isPairedChanged, &OrloPrefs::pairingLockedChanged);
}

// ---- Derived ----

bool OrloHeaderBarController::connected() const {
    return m_store && m_store->connected();
}

QString OrloHeaderBarController::serverState() const {
    return m_store ? m_store->serverState() : QString();
}

bool OrloHeaderBarController::isRecording() const {
    return m_store && m_store->voice() && m_store->voice()->isRecording();
}

bool OrloHeaderBarController::isSpeaking() const {
    return m_store && m_store->voice() && m_store->voice()->isPlayingTts();
}

bool OrloHeaderBarController::paired() const {
    return m_store && m_store->prefs() && m_store->prefs()->isPaired();
}

bool OrloHeaderBarController::pairingLocked() const {
    return m_store && m_store->prefs() && m_store->prefs()->pairingLocked();
}

OrloHeaderBarController::Badge OrloHeaderBarController::badge() const {
    return m_store ? badgeFor(m_store->serverBusy(), m_store->conversations()) : Badge::None;
}

QColor OrloHeaderBarController::badgeColor() const {
    switch (badge()) {
    case Badge::Busy:
        return m_palette.accentAmber;
    case Badge::Unread:
        return m_palette.accentRed;
    case Badge::None:
        break;
    }
    // Without a badge the colour is transparent, so it paints nothing even if it is used.
    return Qt::transparent;
}

QString OrloHeaderBarController::titleText() const {
    return m_store ? titleTextFor(m_store->activeTitle()) : QString();
}

OrloHeaderBarController::Chip OrloHeaderBarController::chip() const {
    // The wifi kind is a mere filler: without a store connected() is false, and chipFor() then
    // never looks at the kind.
    return chipFor(connected(), m_store ? m_store->connectionKind() : OrloConnectionKind::wifi, paired(),
                   pairingLocked());
}

QString OrloHeaderBarController::chipWord() const {
    const QString key = chip().wordKey;
    // An empty key means that the chip has no word, so it is not sent through translation.
    return key.isEmpty() ? QString() : OrloI18n::t(key, m_lang);
}

// Dresses each action from menuActionsFor() with its label and symbol, keeping the order. The
// action string travels along in the map, as that is what menuItemChosen() expects back.
QVariantList OrloHeaderBarController::menuItemsFor(bool paired, const QString &lang, bool pairingLocked) {
    QVariantList out;
    for (const QString &action : menuActionsFor(paired, pairingLocked)) {
        QString text;
        QString symbol;
        if (action == QLatin1String("remoteDesktop")) {
            text = remoteDesktopLabelFor(lang);
            symbol = QStringLiteral("display");
        } else if (action == QLatin1String("reconnect")) {
            text = OrloI18n::t(QStringLiteral("Reconnect"), lang);
            symbol = QStringLiteral("arrow.clockwise");
        } else if (action == QLatin1String("unlockKeyring")) {
            text = OrloI18n::t(QStringLiteral("secure_store_unlock"), lang);
            symbol = QStringLiteral("lock.open.fill");
        } else if (action == QLatin1String("scanQr")) {
            text = OrloI18n::t(QStringLiteral("Scan QR to Pair"), lang);
            symbol = QStringLiteral("qrcode.viewfinder");
        } else {
            // The last branch stands for manualPair. An action newly added to menuActionsFor()
            // would also end up with this label and symbol unless it gets a branch of its own.
            text = OrloI18n::t(QStringLiteral("Manual IP / Server URL"), lang);
            symbol = QStringLiteral("link");
        }
        out.append(QVariantMap{
            {QStringLiteral("text"), text},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("action"), action},
        });
    }
    return out;
}

bool OrloHeaderBarController::statusPillVisible() const {
    return m_store && statusPillVisibleFor(m_store->statusText(), m_store->connected());
}

QString OrloHeaderBarController::statusPillText() const {
    return m_store ? OrloTextSanitizer::cleanForDisplay(m_store->statusText()) : QString();
}

QString OrloHeaderBarController::drawerLabel() const {
    return OrloI18n::t(QStringLiteral("Session"), m_lang);
}

// ---- Taps ----

QString OrloHeaderBarController::drawerTapped() {
    OrloHaptics::lightImpact();
    return QStringLiteral("openDrawer");
}

QString OrloHeaderBarController::titleTapped() {
    // Felt on each tap, before it is known whether the tap reconnects, unlocks or goes to the
    // view.
    OrloHaptics::current().impact(OrloHaptics::Impact::Soft);
    const QString action = titleActionFor(connected(), paired(), pairingLocked());
    if (action == QLatin1String("reconnect")) {
        // The action counts as handled even without a store; the empty result tells the view to
        // emit nothing.
        if (m_store) {
            m_store->reconnect(true);
        }
        return {};
    }
    if (action == QLatin1String("unlockKeyring")) {
        requestUnlock();
        return {};
    }
    return action;
}

QString OrloHeaderBarController::remoteDesktopTapped() {
    OrloHaptics::mediumImpact();
    return QStringLiteral("openRemoteDesktop");
}

QString OrloHeaderBarController::menuItemChosen(const QString &action) {
    // Same feedback and same result as remoteDesktopTapped(), so the button and the menu item
    // behave alike. The other items give the light impact.
    if (action == QLatin1String("remoteDesktop")) {
        OrloHaptics::mediumImpact();
        return QStringLiteral("openRemoteDesktop");
    }
    OrloHaptics::lightImpact();
    if (action == QLatin1String("reconnect")) {
        if (m_store) {
            m_store->reconnect(true);
        }
        return {};
    }
    if (action == QLatin1String("unlockKeyring")) {
        requestUnlock();
        return {};
    }
    // Menu names and view actions differ here: scanQr becomes openQrPair and manualPair becomes
    // openManualPair.
    if (action == QLatin1String("scanQr")) {
        return QStringLiteral("openQrPair");
    }
    if (action == QLatin1String("manualPair")) {
        return QStringLiteral("openManualPair");
    }
    // An unknown action has given its light impact by now, but does nothing more.
    return {};
}

void OrloHeaderBarController::requestUnlock() {
    // The keyring's own prompt; one at a time, as from the notice's button.
    if (m_store && m_store->prefs()) {
        m_store->prefs()->unlockSecureStore();
    }
}
