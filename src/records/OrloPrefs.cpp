/*
 * Holds preferences, the active pairing and the saved PCs in memory, loads them at construction
 * and writes changes through. Plain values go to QSettings; the token, key, session token and
 * saved list go to the secure store, with a slot per secret tracking whether it was read,
 * confirmed or refused. Setters change the field, emit, persist, and mostly end in publishDerived,
 * which announces computed state such as isPaired. While m_isHydrating is set, setters still emit
 * but do not persist. Marks in QSettings record keyring writes not yet confirmed, so the next
 * start can settle a half-stored pairing or sign-in.
 */
#include "records/OrloPrefs.h"

#include "platform/OrloSecureStore.h"
#include "records/OrloCrypto.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <QUuid>

namespace {

const QString kDefaultPcName = QStringLiteral("Ovalin-PC");

inline QString key(const char *k) {
    return QString::fromLatin1(k);
}

// QSettings cannot always tell a one-item list from a text (INI files): accept both.
QStringList toStringList(const QVariant &v) {
    // A value of another type, or a list holding anything but texts, gives an empty list rather
    // than a partial one. A lone text becomes a list of one, even when that text is empty, so
    // callers that care about empty entries drop them themselves.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &e : v.toList()) {
            if (e.typeId() != QMetaType::QString)
                return {};
            out.append(e.toString());
        }
        return out;
    }
    return {};
}

// Keeps the first item of each scope and the order of the rest, comparing sanitised ids rather
// than raw ones: "Office PC" and "Office_PC" are the same scope, so the later of the two is
// dropped. Callers put the item that should win in front.
template <typename T> QList<T> dedupeByScope(const QList<T> &list) {
    QSet<QString> seen;
    QList<T> out;
    for (const T &p : list) {
        const QString scope = OrloPrefs::sanitizeScopeId(p.pcId);
        if (seen.contains(scope))
            continue;
        seen.insert(scope);
        out.append(p);
    }
    return out;
}

// Text that does not decode counts as an empty list, so damaged storage cannot stop the load. The
// result has at most one profile per scope, which upsertSavedPcProfile relies on when it stops at
// the first match.
QList<SavedPcProfile> decodeSavedPcs(const QString &text) {
    return dedupeByScope(SavedPcProfile::decodeList(text.toUtf8()).value_or(QList<SavedPcProfile>()));
}

// Letters, marks and numbers of any script pass, so a PC name in a non-Latin script keeps its
// characters in the scope. Spaces, colons, slashes and symbols do not pass and become underscores
// in sanitizeScopeId.
bool isAllowedScopeScalar(char32_t c) {
    if (c == U'.' || c == U'_' || c == U'-')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// The integral value of a JSON number, else nullopt.
std::optional<qint64> jsonInteger(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // JSON numbers arrive as doubles, and casting one outside the range of qint64 is undefined,
    // hence the check before the cast. The upper bound is exclusive because 2^63 itself does not
    // fit, while -2^63 does. 3.0 gives 3; 2.5 gives nullopt.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Creation and loading

OrloPrefs::OrloPrefs(QSettings *defaults, OrloSecureStore *secureStore, QObject *parent,
                     int secureReadTimeoutMs)
    : QObject(parent), m_defaults(defaults), m_secure(secureStore),
      m_secureReadTimeoutMs(secureReadTimeoutMs) {
    // The slot keys have to be in place before load(), because loadSecret looks up both the secure
    // store and the old clear-text copy by them.
    m_slots[int(Secret::AuthToken)].key = kAuthToken;
    m_slots[int(Secret::E2eeKey)].key = kE2eeKeyB64;
    m_slots[int(Secret::SessionToken)].key = kAccountSessionToken;
    m_slots[int(Secret::SavedPcs)].key = kSavedPcsJson;
    load();
    // Taken after load() so that later calls to publishDerived report differences from the loaded
    // state.
    m_published = snapshot();
    if (m_secure) {
        // However the keyring got unlocked, what could not be read is read again and what could not be
        // written is written again (neither ever prompts: a keyring still locked just says so again).
        connect(m_secure, &OrloSecureStore::lockStateChanged, this, [this] {
            if (!secureStoreLocked())
                return;
            // The two calls touch different slots: the first takes those that were read but whose
            // write was refused for a lock, the second those that were never read.
            rewriteLockedSecrets();
            rereadUnreadableSecrets();
        });
        connect(m_secure, &OrloSecureStore::unlockPendingChanged, this,
                &OrloPrefs::secureStoreUnlockPendingChanged);
    }
    if (auto *app = QCoreApplication::instance()) {
        // Secret writes are asynchronous: let them land before the process goes away.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flushSecureStore(3000); });
    }
}

OrloPrefs::~OrloPrefs() = default;

OrloPrefs::SecretSlot &OrloPrefs::slot(Secret which) {
    return m_slots[int(which)];
}
const OrloPrefs::SecretSlot &OrloPrefs::slot(Secret which) const {
    return m_slots[int(which)];
}

// Returns the value to start with and records in the slot what is known about the stored one. The
// outcome steers later writes: after Found or NotFound the slot may be written, after Failed it is
// unreadable and writeSecret holds values back until a retry succeeds.
QString OrloPrefs::loadSecret(Secret which) {
    SecretSlot &s = slot(which);
    const QString k = key(s.key);
    const bool legacy = m_defaults && m_defaults->contains(k);
    const QString legacyText = legacy ? m_defaults->value(k).toString() : QString();
    s.legacyInDefaults = legacy;
    // After one failed read the store is taken as unavailable for this load: a hung keychain must not
    // hold up the start once per secret. The retry reads everything again.
    const OrloSecureStore::ReadResult r =
        (m_secure && !m_secureFailedDuringLoad)
            ? m_secure->readBlocking(k, m_secureReadTimeoutMs)
            : OrloSecureStore::ReadResult{OrloSecureStore::ReadStatus::Failed, QString(),
                                          m_secureLockedDuringLoad};
    // The first failure decides for the secrets still to come: they get a made-up Failed result
    // with the same lock state and no further blocking read. With a 2000 ms timeout, a hanging
    // store would then cost 2 seconds at start instead of 8 for the four secrets. Having no store
    // at all takes the same path, as not locked.
    if (r.status == OrloSecureStore::ReadStatus::Failed && !m_secureFailedDuringLoad) {
        m_secureFailedDuringLoad = true;
        m_secureLockedDuringLoad = r.locked; // the ones not read are as locked as the one that was
    }
    switch (r.status) {
    case OrloSecureStore::ReadStatus::Found:
        // The secure copy wins; a clear-text leftover is only a liability.
        if (legacy) {
            m_defaults->remove(k);
            s.legacyInDefaults = false;
        }
        return r.value;
    case OrloSecureStore::ReadStatus::NotFound:
        s.legacyText = legacyText;
        s.migrateLegacy = legacy; // moved into the secure store once loading is done
        return legacyText;
    case OrloSecureStore::ReadStatus::Failed:
        // Unknown, not empty: use an old clear-text copy if there is one, but write nothing.
        s.readable = false;
        s.locked = r.locked;
        return legacyText;
    }
    return QString();
}

// Fields are assigned directly here, so filling them emits nothing. The order matters: settings
// and secrets first, then migration of clear-text secrets, then an unconfirmed account, and last
// the steps that need all secrets, which wait for onRetryRead if one could not be read.
void OrloPrefs::load() {
    m_isHydrating = true;
    m_pendingReplacePcId.reset();
    m_pendingReplaceSetAt.reset();
    m_savedPcs.clear();
    m_savedCloudLinkedPcs.clear();

    QSettings *d = m_defaults;
    auto text = [d](const char *k) {
        return d ? d->value(key(k)).toString() : QString();
    };
    auto has = [d](const char *k) {
        return d && d->contains(key(k));
    };
    auto boolean = [d, has](const char *k, bool fallback) {
        return has(k) ? d->value(key(k)).toBool() : fallback;
    };

    m_serverName = text(kPairedPcName);
    // Addresses are normalised on the way in, because settleUnconfirmedPairing compares these
    // fields with normalised addresses from the saved list.
    m_lanUrl = OrloQrPayload::normalizeServerUrl(text(kLanUrl));
    m_tsUrl = OrloQrPayload::normalizeServerUrl(text(kTsUrl));
    m_extUrl = OrloQrPayload::normalizeServerUrl(text(kExtUrl));
    m_lastWorkingUrl = OrloQrPayload::normalizeServerUrl(text(kLastWorkingUrl));
    m_authToken = loadSecret(Secret::AuthToken).trimmed();
    m_langOverride = text(kLangOverride).trimmed();

    const QString theme = (has(kUiTheme) ? text(kUiTheme) : QStringLiteral("system")).trimmed().toLower();
    // Only "light" and "dark" are taken over; a missing or unknown value becomes "system". The
    // text was trimmed and lower-cased before, so " Dark " is read as "dark".
    m_uiTheme = (theme == QLatin1String("light") || theme == QLatin1String("dark"))
                    ? theme
                    : QStringLiteral("system");

    // Read before m_playOnPhone, since this mode forces playback on the phone off whatever is
    // stored for it. setSiriPriorityMode applies the same rule when the mode is switched on.
    m_siriPriorityMode = boolean(kSiriPriorityMode, false);
    m_playOnPhone = m_siriPriorityMode ? false : boolean(kPlayOnPhone, true);
    m_showLiveTasks = boolean(kShowLiveTasks, true);
    m_continuousVoice = boolean(kContinuousVoice, false);
    m_autoCorrectEnabled = boolean(kAutoCorrectEnabled, true);

    m_selectedCid = text(kSelectedCid).trimmed();
    m_e2eeKeyB64 = loadSecret(Secret::E2eeKey).trimmed();
    m_pairedPcId = text(kPairedPcId).trimmed();
    // Unlike the other secrets this one is a whole encoded list, so it is decoded rather than
    // trimmed. Entries with the same scope are reduced to the first.
    m_savedPcs = decodeSavedPcs(loadSecret(Secret::SavedPcs));
    m_savedCloudLinkedPcs = dedupeByScope(
        CloudLinkedPc::decodeList(text(kCloudLinkedPcsJson).toUtf8()).value_or(QList<CloudLinkedPc>()));

    m_accountEmail = text(kAccountEmail).trimmed();
    m_accountDisplayName = text(kAccountDisplayName).trimmed();
    m_accountSessionToken = loadSecret(Secret::SessionToken).trimmed();
    m_deviceId = text(kDeviceId).trimmed();
    // The id is made once and stored at once, so later starts find the same one. It is written
    // directly because writeText does nothing while hydrating. Without settings, a new id is made
    // on each load.
    if (m_deviceId.isEmpty()) {
        m_deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        if (d)
            d->setValue(key(kDeviceId), m_deviceId);
    }
    m_deviceLocked = boolean(kDeviceLocked, false);

    // The last run quit while a pairing's secrets still waited for the keyring: what the keyring holds
    // may be another PC's token and key. They wait aside until the pairing is settled.
    m_pairingUnsettled = has(kPairingUnconfirmed);
    // With the token emptied isPaired() is false, so the possibly mixed pair is not used
    // meanwhile. The saved list stays in place, because settleUnconfirmedPairing looks up the
    // right PC in it.
    if (m_pairingUnsettled) {
        m_unsettledToken = m_authToken;
        m_unsettledEk = m_e2eeKeyB64;
        m_authToken.clear();
        m_e2eeKeyB64.clear();
    }

    // Ended before the steps below, because settling works through the ordinary setters, and those
    // would skip their writes while this flag is set.
    m_isHydrating = false;

    // Move clear-text secrets of older versions into the secure store, exactly as they were stored.
    for (Secret which : {Secret::AuthToken, Secret::E2eeKey, Secret::SessionToken, Secret::SavedPcs}) {
        SecretSlot &s = slot(which);
        if (s.migrateLegacy) {
            s.migrateLegacy = false;
            // Starts the copy only. The clear-text value stays in the settings until
            // onSecretWritten hears that the store has it, so a failed write loses nothing.
            startSecretWrite(which, s.legacyText);
            s.legacyText.clear();
        }
    }

    // A sign-in whose session token never reached the keyring: the e-mail may belong to one account
    // and the stored token to another. Signed out rather than mixed; this needs no read.
    if (has(kAccountUnconfirmed))
        settleUnconfirmedAccount();

    bool allReadable = true;
    // One unreadable secret is enough to put off the rest: settling needs token, key and saved
    // list together, and saving the current pairing into a list that was not read would build on
    // an incomplete one.
    for (const SecretSlot &s : m_slots)
        allReadable = allReadable && s.readable;
    if (allReadable) {
        if (m_pairingUnsettled)
            settleUnconfirmedPairing();
        finishLoadWhenPaired();
    } else {
        m_loadTailPending = true; // the stored secrets are unknown: adding to them now would clobber them
    }
}

// Decides what to do with a token and key that were set aside because an earlier pairing was never
// confirmed. It tries the saved profile of the PC the settings name, then an identical profile
// under another id, and otherwise gives up the pairing. It runs only once all secrets are
// readable.
void OrloPrefs::settleUnconfirmedPairing() {
    // Cleared first, because dropMarkWhenConfirmed keeps the pairing mark for as long as this flag
    // is set. The two values are copied out before their members are emptied.
    m_pairingUnsettled = false;
    const QString token = m_unsettledToken.trimmed();
    const QString ek = m_unsettledEk.trimmed();
    m_unsettledToken.clear();
    m_unsettledEk.clear();
    // A malformed key counts as no key, so a saved profile with an empty key and a stored
    // malformed one still compare as equal.
    const auto validKey = [](const QString &k) {
        const QString t = k.trimmed();
        return OrloCrypto::isValidKeyB64(t) ? t : QString();
    };
    // One address is enough for the settings to name a PC. With none there is nothing to look up,
    // and the pairing is emptied below without telling the user that one was not kept.
    const bool named =
        !m_lanUrl.isEmpty() || !m_tsUrl.isEmpty() || !m_extUrl.isEmpty() || !m_lastWorkingUrl.isEmpty();
    if (named) {
        // The keyring's saved list holds each PC's addresses, token and key in one item: the PC the
        // settings name is taken from there, whole.
        const QString scope = deviceScopeKey();
        const auto it = std::find_if(m_savedPcs.cbegin(), m_savedPcs.cend(), [&](const SavedPcProfile &p) {
            return sanitizeScopeId(p.pcId) == scope;
        });
        if (it != m_savedPcs.cend() && !it->token.trimmed().isEmpty()) {
            // If both agree, the stored values only have to be published and nothing is written.
            // If they differ, the saved profile wins as a whole, and applySavedPc writes its token
            // and key over the ones in the store.
            if (it->token.trimmed() == token && validKey(it->ek) == validKey(ek)) {
                // The keyring already holds this PC's own token and key.
                adoptSecret(Secret::AuthToken, token);
                adoptSecret(Secret::E2eeKey, ek);
            } else {
                applySavedPc(*it);
            }
            // After applySavedPc the writes may still be under way. The slots are then dirty and
            // the mark stays until onSecretWritten drops it; after adoptSecret it can usually go
            // at once.
            dropMarkWhenConfirmed(Secret::AuthToken);
            return;
        }
        // The same PC saved under the id it had before the PC reported its own: its addresses, token
        // and key as the keyring holds them.
        const auto same = [&](const SavedPcProfile &p) {
            // Token, key and the three addresses must all match, and an empty token matches
            // nothing. A shared token or a shared address alone would not prove that this is the
            // same PC.
            return p.token.trimmed() == token && !token.isEmpty() && validKey(p.ek) == validKey(ek) &&
                   OrloQrPayload::normalizeServerUrl(p.lan) == m_lanUrl &&
                   OrloQrPayload::normalizeServerUrl(p.ts) == m_tsUrl &&
                   OrloQrPayload::normalizeServerUrl(p.ext) == m_extUrl;
        };
        if (std::any_of(m_savedPcs.cbegin(), m_savedPcs.cend(), same)) {
            adoptSecret(Secret::AuthToken, token);
            adoptSecret(Secret::E2eeKey, ek);
            dropMarkWhenConfirmed(Secret::AuthToken);
            return;
        }
        const QString name =
            m_defaults ? m_defaults->value(key(kPairingUnconfirmed)).toString().trimmed() : QString();
        // The name for the notice comes from the mark, which holds the server name as it was when
        // the write began. If that is empty the current server name is used, then the default
        // name.
        m_pairingNotKept = !name.isEmpty() ? name : (!m_serverName.isEmpty() ? m_serverName : kDefaultPcName);
        emit notKeptChanged();
    }
    // Nothing whole to go on: no pairing rather than one PC's address with another's token. The
    // keyring's token and key are emptied too, so that nothing reads them as this pairing's.
    setServerName(QString());
    setLanUrl(QString());
    setTsUrl(QString());
    setExtUrl(QString());
    setLastWorkingUrl(QString());
    setPairedPcId(QString());
    setAuthToken(QString());
    // The setter alone may not reach the store: the field was already emptied at load, so nothing
    // changes, and a clean slot is left alone. The explicit write makes sure the stored token is
    // replaced by an empty one. The key below is handled the same way.
    writeSecret(Secret::AuthToken);
    setE2eeKeyB64(QString());
    writeSecret(Secret::E2eeKey);
    dropMarkWhenConfirmed(Secret::AuthToken);
}

void OrloPrefs::settleUnconfirmedAccount() {
    // Noted before the fields are emptied, so that the notice appears only when there was an
    // account to lose.
    const bool hadAccount = !m_accountEmail.isEmpty() || !m_accountDisplayName.isEmpty();
    setAccountEmail(QString());
    setAccountDisplayName(QString());
    setAccountSessionToken(QString());
    // Forced, because the setter skips the store when the token is already empty and the slot
    // clean. If the slot could not be read, this marks it dirty, and the later reread then writes
    // the empty value over the stored token.
    writeSecret(Secret::SessionToken);
    setSavedCloudLinkedPcs({});
    dropMarkWhenConfirmed(Secret::SessionToken);
    if (hadAccount) {
        m_accountNotKept = true;
        emit notKeptChanged();
    }
}

void OrloPrefs::clearNotKept() {
    if (m_pairingNotKept.isEmpty() && !m_accountNotKept)
        return;
    m_pairingNotKept.clear();
    m_accountNotKept = false;
    emit notKeptChanged();
}

// Leaves a trace in QSettings before the store has answered, so that a start after an early exit
// knows the keyring may be behind the settings. The session token has its own mark; token, key and
// saved list share the pairing mark. Its value is the name used later in the notice.
void OrloPrefs::markUnconfirmed(Secret which) {
    if (!m_defaults)
        return;
    if (which == Secret::SessionToken)
        m_defaults->setValue(key(kAccountUnconfirmed), m_accountEmail);
    else
        m_defaults->setValue(key(kPairingUnconfirmed), m_serverName);
}

// A mark goes only when every secret it covers is clean. If the token is confirmed while the key
// is still being written, the pairing mark stays, and the key's own confirmation removes it. The
// account mark depends on the session token alone.
void OrloPrefs::dropMarkWhenConfirmed(Secret which) {
    if (!m_defaults)
        return;
    const bool account = which == Secret::SessionToken;
    const char *mark = account ? kAccountUnconfirmed : kPairingUnconfirmed;
    if (!m_defaults->contains(key(mark)))
        return;
    if (!account && m_pairingUnsettled)
        return; // the last run's mark still waits to be settled
    for (Secret w : {Secret::AuthToken, Secret::E2eeKey, Secret::SessionToken, Secret::SavedPcs}) {
        if ((w == Secret::SessionToken) == account && slot(w).dirty)
            return;
    }
    m_defaults->remove(key(mark));
}

// The last part of loading, run at once or after the last missing secret was read. The saved list
// is completed first, because loadScopedSelectedCid trusts the global selection only while at most
// one PC is saved.
void OrloPrefs::finishLoadWhenPaired() {
    m_loadTailPending = false;
    if (!isPaired())
        return;
    migrateCurrentPairingIntoSavedPcs();
    // The current PC's own stored selection (even an empty one) wins over the global one.
    const QString scoped = loadScopedSelectedCid();
    // An empty result is ambiguous, so the key itself is checked: a stored empty selection is
    // applied, while no stored selection leaves the global one standing.
    if (!scoped.isEmpty() || (m_defaults && m_defaults->contains(scopedSelectedCidKey()))) {
        const bool hydrating = m_isHydrating;
        // The selection was just read, so it is announced without being written back under the
        // global and the scoped key. The former flag is restored rather than set to false, so the
        // method also works inside a hydrating caller.
        m_isHydrating = true;
        setSelectedCid(scoped);
        m_isHydrating = hydrating;
    }
}

void OrloPrefs::migrateCurrentPairingIntoSavedPcs() {
    // Empty only when there is no id, no name and none of the three configured addresses, as when
    // just the last working address is known. Such a pairing has nothing to be filed under and is
    // not added to the list.
    const QString id = effectivePcId();
    if (id.isEmpty())
        return;
    const QString scope = sanitizeScopeId(id);
    // An entry that already exists is left as it is, even if its addresses or token differ from
    // the active ones; this step only fills a gap.
    for (const SavedPcProfile &p : std::as_const(m_savedPcs)) {
        if (sanitizeScopeId(p.pcId) == scope)
            return;
    }
    QList<SavedPcProfile> list = m_savedPcs;
    list.prepend(SavedPcProfile{id, m_serverName.isEmpty() ? kDefaultPcName : m_serverName, m_lanUrl, m_tsUrl,
                                m_extUrl, m_authToken, m_e2eeKeyB64});
    setSavedPcs(list);
}

// ---------------------------------------------------------------------------------------------------
// Change notification and write-through

OrloPrefs::Derived OrloPrefs::snapshot() const {
    // These values depend on several fields and slots at once, so they are computed afresh instead
    // of being stored by each setter.
    return Derived{isPaired(),         hasE2EE(),           effectivePcId(), deviceScopeKey(),
                   secureStoreError(), secureStoreLocked(), pairingLocked()};
}

void OrloPrefs::publishDerived() {
    // Compared with what was last published, so nested changes never announce a value twice.
    const Derived current = snapshot();
    const Derived before = m_published;
    // Replaced before the first signal goes out, because a handler may call a setter and land here
    // again. The inner call must compare with the current values, while this one goes on with its
    // own local copies.
    m_published = current;
    if (before.isPaired != current.isPaired)
        emit isPairedChanged();
    if (before.hasE2EE != current.hasE2EE)
        emit hasE2EEChanged();
    if (before.effectivePcId != current.effectivePcId)
        emit effectivePcIdChanged();
    if (before.deviceScopeKey != current.deviceScopeKey)
        emit deviceScopeKeyChanged();
    if (before.secureStoreError != current.secureStoreError)
        emit secureStoreErrorChanged();
    if (before.secureStoreLocked != current.secureStoreLocked)
        emit secureStoreLockedChanged();
    if (before.pairingLocked != current.pairingLocked)
        emit pairingLockedChanged();
}

// Skipped during hydration, so that values coming from storage are not written straight back, and
// without settings, where the value lives in memory only.
void OrloPrefs::writeText(const char *k, const QString &v) {
    if (m_isHydrating || !m_defaults)
        return;
    m_defaults->setValue(key(k), v);
}

void OrloPrefs::writeBool(const char *k, bool v) {
    if (m_isHydrating || !m_defaults)
        return;
    m_defaults->setValue(key(k), v);
}

// Returns whether the value differed, which lets secret setters avoid needless keyring writes. The
// signals fire before the caller has persisted the value or published derived state, so a handler
// sees the new field but may still find the old value in QSettings.
template <typename T> bool OrloPrefs::assign(T &field, const T &value, void (OrloPrefs::*signal)()) {
    if (field == value)
        return false;
    field = value;
    emit(this->*signal)();
    emit changed();
    return true;
}

// Gives the secret in the form it is stored in. It reads the field at the moment of the call, so a
// retry writes the newest value and not the one that failed earlier.
QString OrloPrefs::secretValue(Secret which) const {
    switch (which) {
    case Secret::AuthToken:
        return m_authToken;
    case Secret::E2eeKey:
        return m_e2eeKeyB64;
    case Secret::SessionToken:
        return m_accountSessionToken;
    case Secret::SavedPcs:
        return QString::fromUtf8(SavedPcProfile::encodeList(m_savedPcs));
    }
    return QString();
}

// The entry point for setters; startSecretWrite does the actual write. The field must already hold
// the new value, because that is what gets sent.
void OrloPrefs::writeSecret(Secret which) {
    if (m_isHydrating)
        return;
    SecretSlot &s = slot(which);
    if (!s.readable) {
        // Held back: the stored value is unknown, so it must not be overwritten blindly. The retry
        // writes it once the store can be read again.
        s.dirty = true;
        markUnconfirmed(which);
        return;
    }
    startSecretWrite(which, secretValue(which));
}

// The slot is dirty and marked from here until the store confirms this very write. Repeated calls
// are allowed, as the generation number sorts out their answers.
void OrloPrefs::startSecretWrite(Secret which, const QString &value) {
    SecretSlot &s = slot(which);
    s.dirty = true;
    markUnconfirmed(which);
    // Numbers the writes of one slot so that answers can be told apart. If write 5 carries an old
    // token and write 6 the new one, the answer to 5 is ignored, even if it is a success, and the
    // slot stays dirty until 6 is answered.
    const quint64 generation = ++s.generation;
    if (!m_secure) {
        s.failed = true;
        s.writeLocked = false;
        publishDerived();
        return;
    }
    // The answer may come after this object is gone, so the callback holds a guarded pointer and
    // then does nothing.
    QPointer<OrloPrefs> self(this);
    m_secure->write(key(s.key), value, [self, which, generation](const OrloSecureStore::WriteResult &r) {
        if (self)
            self->onSecretWritten(which, generation, r.ok, r.locked);
    });
}

void OrloPrefs::onSecretWritten(Secret which, quint64 generation, bool ok, bool locked) {
    SecretSlot &s = slot(which);
    if (generation != s.generation)
        return; // a newer write decides
    // Set only when a failure was due to a lock, since rewriteLockedSecrets repeats just those
    // writes after an unlock. On failure dirty stays set, so setting the same value again tries
    // the store again, and the mark is kept.
    s.writeLocked = !ok && locked;
    if (ok) {
        s.dirty = false;
        s.failed = false;
        if (s.legacyInDefaults && m_defaults) {
            // Only now that the secure store holds the value may the clear-text copy go.
            m_defaults->remove(key(s.key));
            s.legacyInDefaults = false;
        }
        dropMarkWhenConfirmed(which);
    } else {
        s.failed = true;
    }
    publishDerived();
}

// True when a lock is the known reason for a secret not being read or not being written. A failure
// for another reason shows up in secureStoreError alone, where unlocking is not the remedy.
bool OrloPrefs::secureStoreLocked() const {
    for (const SecretSlot &s : m_slots) {
        if ((!s.readable && s.locked) || (s.failed && s.writeLocked))
            return true;
    }
    return false;
}

bool OrloPrefs::secureStoreError() const {
    for (const SecretSlot &s : m_slots) {
        if (!s.readable || s.failed)
            return true;
    }
    return false;
}

// Tells "not paired" apart from "cannot tell yet because the keyring is locked". A known pairing
// settles the question at once.
bool OrloPrefs::pairingLocked() const {
    if (isPaired())
        return false;
    const bool named =
        !m_lanUrl.isEmpty() || !m_tsUrl.isEmpty() || !m_extUrl.isEmpty() || !m_lastWorkingUrl.isEmpty();
    // A pairing left unsettled by the last run is as unknown as an unread one until all is read.
    if (m_pairingUnsettled)
        return named && secureStoreLocked();
    // A token set since (a forget, a new pairing) is known, whatever the keyring still holds.
    const SecretSlot &s = slot(Secret::AuthToken);
    return !s.readable && s.locked && !s.dirty;
}

bool OrloPrefs::secureStoreUnlockPending() const {
    return m_secure && m_secure->isUnlockPending();
}

// Repeats whatever failed, whether or not a lock was the reason. Slots that were read get their
// current value written again; unreadable ones are read first, since writing them blindly could
// destroy the stored value.
void OrloPrefs::retrySecureStore() {
    if (!m_secure)
        return;
    for (Secret which : {Secret::AuthToken, Secret::E2eeKey, Secret::SessionToken, Secret::SavedPcs}) {
        SecretSlot &s = slot(which);
        if (s.readable && s.failed)
            startSecretWrite(which, secretValue(which));
    }
    rereadUnreadableSecrets();
}

// Asks only if a lock is actually in the way. The reading and writing afterwards is left to the
// lockStateChanged handler connected in the constructor.
void OrloPrefs::unlockSecureStore() {
    if (m_secure && secureStoreLocked())
        m_secure->requestUnlock();
}

void OrloPrefs::rewriteLockedSecrets() {
    for (Secret which : {Secret::AuthToken, Secret::E2eeKey, Secret::SessionToken, Secret::SavedPcs}) {
        const SecretSlot &s = slot(which);
        if (s.readable && s.failed && s.writeLocked)
            startSecretWrite(which, secretValue(which));
    }
}

void OrloPrefs::rereadUnreadableSecrets() {
    for (Secret which : {Secret::AuthToken, Secret::E2eeKey, Secret::SessionToken, Secret::SavedPcs}) {
        SecretSlot &s = slot(which);
        if (s.readable)
            continue;
        if (s.reading) {
            // Its answer may predate the change: it is read once more after it.
            m_rereadWhenAnswered = true;
            continue;
        }
        // Set before the call, because onRetryRead clears it and would do so too early if the
        // store answered right away. It also keeps a second read of the same secret from being
        // started.
        s.reading = true;
        QPointer<OrloPrefs> self(this);
        m_secure->read(key(s.key), [self, which](const OrloSecureStore::ReadResult &r) {
            if (self)
                self->onRetryRead(which, r);
        });
    }
}

// Brings a late answer together with whatever happened since the load. A value set in the meantime
// wins over the stored one, saved lists are merged, and an untouched secret is adopted. When the
// last secret becomes known, the rest of loading is caught up.
void OrloPrefs::onRetryRead(Secret which, const OrloSecureStore::ReadResult &r) {
    SecretSlot &s = slot(which);
    s.reading = false;
    if (s.readable)
        return;
    if (r.status == OrloSecureStore::ReadStatus::Failed) {
        // Still unknown; whether for a lock may have changed.
        if (s.locked != r.locked) {
            s.locked = r.locked;
            publishDerived();
        }
        // Waits until no read is open, so several failing answers lead to one new round rather
        // than one each. The flag is cleared before the new round, which may set it again.
        const bool anyReading = std::any_of(std::begin(m_slots), std::end(m_slots),
                                            [](const SecretSlot &x) { return x.reading; });
        if (m_rereadWhenAnswered && !anyReading) {
            m_rereadWhenAnswered = false;
            rereadUnreadableSecrets();
        }
        return;
    }
    // Set before any setter below runs, because writeSecret holds back every value of an
    // unreadable slot.
    s.readable = true;
    s.locked = false;
    // The stored copy is authoritative only if nothing newer is waiting. With a dirty slot the
    // clear-text copy stays until onSecretWritten confirms the newer value.
    if (r.status == OrloSecureStore::ReadStatus::Found && s.legacyInDefaults && !s.dirty && m_defaults) {
        m_defaults->remove(key(s.key));
        s.legacyInDefaults = false;
    }
    if (which == Secret::SavedPcs && r.status == OrloSecureStore::ReadStatus::Found && s.dirty) {
        // Profiles saved meanwhile come first; stored ones not among them are kept behind them.
        QList<SavedPcProfile> merged = m_savedPcs;
        // The stored profiles are appended and dedupeByScope keeps the first of each scope. With a
        // new B in memory and A and an old B in the store, the result is the new B followed by A.
        // The slot is still dirty, so setSavedPcs writes the result even if it equals the list in
        // memory.
        for (const SavedPcProfile &p : decodeSavedPcs(r.value))
            merged.append(p);
        setSavedPcs(dedupeByScope(merged));
    } else if (s.dirty || r.status == OrloSecureStore::ReadStatus::NotFound) {
        // The value set meanwhile (or an old clear-text one) is the one to keep.
        if (s.dirty || s.legacyInDefaults)
            startSecretWrite(which, secretValue(which));
    } else if (m_pairingUnsettled && which == Secret::AuthToken) {
        m_unsettledToken = r.value; // not this pairing's until it is settled
    } else if (m_pairingUnsettled && which == Secret::E2eeKey) {
        m_unsettledEk = r.value;
    } else {
        adoptSecret(which, r.value);
    }
    // The steps put off by load() run once, when no slot is unreadable any more. Settling comes
    // first, because finishLoadWhenPaired does nothing without a token.
    if (m_loadTailPending) {
        bool allReadable = true;
        for (const SecretSlot &x : m_slots)
            allReadable = allReadable && x.readable;
        if (allReadable) {
            if (m_pairingUnsettled)
                settleUnconfirmedPairing();
            finishLoadWhenPaired();
        }
    }
    // A slot that became readable can change the error, lock and pairing states even when no
    // setter ran.
    publishDerived();
}

void OrloPrefs::adoptSecret(Secret which, const QString &stored) {
    // Applies the loading rules and publishes the value without writing it back.
    const bool hydrating = m_isHydrating;
    // Besides suppressing the write, this tells setAuthToken that the value comes from the store,
    // so it does not discard an unsettled pairing as a newly set token would.
    m_isHydrating = true;
    switch (which) {
    case Secret::AuthToken:
        setAuthToken(stored.trimmed());
        break;
    case Secret::E2eeKey:
        setE2eeKeyB64(stored.trimmed());
        break;
    case Secret::SessionToken:
        setAccountSessionToken(stored.trimmed());
        break;
    case Secret::SavedPcs:
        setSavedPcs(decodeSavedPcs(stored));
        break;
    }
    m_isHydrating = hydrating;
}

// Blocks until the pending store operations are done or the time is up. Without a store there is
// nothing to wait for, which counts as success.
bool OrloPrefs::flushSecureStore(int timeoutMs) {
    return m_secure ? m_secure->waitForIdle(timeoutMs) : true;
}

// ---------------------------------------------------------------------------------------------------
// Setters

#define ORLO_TEXT_SETTER(Name, field, keyName, signal)                                                       \
    void OrloPrefs::Name(const QString &v) {                                                                 \
        assign(field, v, &OrloPrefs::signal);                                                                \
        writeText(keyName, v);                                                                               \
        publishDerived();                                                                                    \
    }

// No publishDerived here: none of the derived values depends on a switch.
#define ORLO_BOOL_SETTER(Name, field, keyName, signal)                                                       \
    void OrloPrefs::Name(bool v) {                                                                           \
        assign(field, v, &OrloPrefs::signal);                                                                \
        writeBool(keyName, v);                                                                               \
    }

// The field is assigned before writeSecret, which reads the value back from it. Publishing comes
// last, so that a write that fails on the spot is already part of the announced state.
#define ORLO_SECRET_SETTER(Name, field, which, signal)                                                       \
    void OrloPrefs::Name(const QString &v) {                                                                 \
        const bool changedNow = assign(field, v, &OrloPrefs::signal);                                        \
        /* An unchanged value already confirmed by the store needs no second keychain round trip. */         \
        if (changedNow || slot(which).dirty || slot(which).failed || !slot(which).readable)                  \
            writeSecret(which);                                                                              \
        publishDerived();                                                                                    \
    }

// These setters store text exactly as given; trimming and normalising addresses is up to the
// caller. They publish because server name, paired id and addresses decide isPaired, effectivePcId
// and the scope key. The settings are written even if the value did not change.
ORLO_TEXT_SETTER(setServerName, m_serverName, kPairedPcName, serverNameChanged)
ORLO_TEXT_SETTER(setLanUrl, m_lanUrl, kLanUrl, lanUrlChanged)
ORLO_TEXT_SETTER(setTsUrl, m_tsUrl, kTsUrl, tsUrlChanged)
ORLO_TEXT_SETTER(setExtUrl, m_extUrl, kExtUrl, extUrlChanged)
ORLO_TEXT_SETTER(setLastWorkingUrl, m_lastWorkingUrl, kLastWorkingUrl, lastWorkingUrlChanged)
ORLO_TEXT_SETTER(setLangOverride, m_langOverride, kLangOverride, langOverrideChanged)
ORLO_TEXT_SETTER(setUiTheme, m_uiTheme, kUiTheme, uiThemeChanged)
ORLO_TEXT_SETTER(setPairedPcId, m_pairedPcId, kPairedPcId, pairedPcIdChanged)
ORLO_TEXT_SETTER(setAccountEmail, m_accountEmail, kAccountEmail, accountEmailChanged)
ORLO_TEXT_SETTER(setAccountDisplayName, m_accountDisplayName, kAccountDisplayName, accountDisplayNameChanged)
ORLO_TEXT_SETTER(setDeviceId, m_deviceId, kDeviceId, deviceIdChanged)

ORLO_BOOL_SETTER(setPlayOnPhone, m_playOnPhone, kPlayOnPhone, playOnPhoneChanged)
ORLO_BOOL_SETTER(setShowLiveTasks, m_showLiveTasks, kShowLiveTasks, showLiveTasksChanged)
ORLO_BOOL_SETTER(setContinuousVoice, m_continuousVoice, kContinuousVoice, continuousVoiceChanged)
ORLO_BOOL_SETTER(setDeviceLocked, m_deviceLocked, kDeviceLocked, deviceLockedChanged)
ORLO_BOOL_SETTER(setAutoCorrectEnabled, m_autoCorrectEnabled, kAutoCorrectEnabled, autoCorrectEnabledChanged)

void OrloPrefs::setAuthToken(const QString &v) {
    // A pairing set now (by the user, or by settling) replaces whatever the last run left unsettled.
    if (!m_isHydrating && m_pairingUnsettled) {
        // Must happen before the new token is written, because dropMarkWhenConfirmed would
        // otherwise keep the pairing mark after the store has confirmed the new values.
        m_pairingUnsettled = false;
        m_unsettledToken.clear();
        m_unsettledEk.clear();
    }
    const bool changedNow = assign(m_authToken, v, &OrloPrefs::authTokenChanged);
    if (changedNow || slot(Secret::AuthToken).dirty || slot(Secret::AuthToken).failed ||
        !slot(Secret::AuthToken).readable)
        writeSecret(Secret::AuthToken);
    publishDerived();
}

ORLO_SECRET_SETTER(setE2eeKeyB64, m_e2eeKeyB64, Secret::E2eeKey, e2eeKeyB64Changed)
ORLO_SECRET_SETTER(setAccountSessionToken, m_accountSessionToken, Secret::SessionToken,
                   accountSessionTokenChanged)

#undef ORLO_TEXT_SETTER
#undef ORLO_BOOL_SETTER
#undef ORLO_SECRET_SETTER

void OrloPrefs::setSelectedCid(const QString &v) {
    // The selection is stored twice: globally, and under the active PC's scope so that each PC
    // keeps its own when switching.
    assign(m_selectedCid, v, &OrloPrefs::selectedCidChanged);
    if (m_isHydrating)
        return;
    writeText(kSelectedCid, v);
    // Without a pairing only the global value is written. unpair() depends on this: it clears the
    // token first, so emptying the selection leaves the one stored for the former PC alone.
    if (isPaired() && m_defaults)
        m_defaults->setValue(scopedSelectedCidKey(), v);
}

void OrloPrefs::setSiriPriorityMode(bool v) {
    assign(m_siriPriorityMode, v, &OrloPrefs::siriPriorityModeChanged);
    writeBool(kSiriPriorityMode, v);
    // Turning the mode on also turns playback on the phone off and stores that. Turning it off
    // again does not bring the earlier playback setting back.
    if (v && m_playOnPhone) {
        assign(m_playOnPhone, false, &OrloPrefs::playOnPhoneChanged);
        writeBool(kPlayOnPhone, false);
    }
}

// Takes the list as it is, so callers see to it that scopes are unique. An unchanged list is
// written only if the store has not confirmed it yet, or could not be read or written.
void OrloPrefs::setSavedPcs(const QList<SavedPcProfile> &v) {
    const bool changedNow = assign(m_savedPcs, v, &OrloPrefs::savedPcsChanged);
    const SecretSlot &s = slot(Secret::SavedPcs);
    if (changedNow || s.dirty || s.failed || !s.readable)
        writeSecret(Secret::SavedPcs);
}

void OrloPrefs::setSavedCloudLinkedPcs(const QList<CloudLinkedPc> &v) {
    assign(m_savedCloudLinkedPcs, v, &OrloPrefs::savedCloudLinkedPcsChanged);
    // This list is kept in the plain settings, not in the secure store, and is therefore written
    // without slots or marks.
    writeText(kCloudLinkedPcsJson, QString::fromUtf8(CloudLinkedPc::encodeList(v)));
}

// Needs a token that is more than white space and at least one address. The last working address
// alone is enough, although effectivePcId cannot derive an id from it.
bool OrloPrefs::isPaired() const {
    if (m_authToken.trimmed().isEmpty())
        return false;
    return !m_lanUrl.isEmpty() || !m_tsUrl.isEmpty() || !m_extUrl.isEmpty() || !m_lastWorkingUrl.isEmpty();
}

bool OrloPrefs::hasE2EE() const {
    return OrloCrypto::isValidKeyB64(m_e2eeKeyB64);
}

void OrloPrefs::markPendingReplaceOfCurrentPc() {
    // Remembers which PC the next pairing is meant to replace, together with the time. An empty id
    // is stored too and later counts as no request; consumePendingReplaceIfApplicable evaluates
    // both.
    m_pendingReplacePcId = effectivePcId();
    m_pendingReplaceSetAt = now();
}

void OrloPrefs::clearPendingReplace() {
    m_pendingReplacePcId.reset();
    m_pendingReplaceSetAt.reset();
}

void OrloPrefs::noteUploadsStoppedAtQuit(const QStringList &names) {
    if (!m_defaults) {
        return;
    }
    m_defaults->setValue(key(kUploadsStoppedAtQuit), names);
    // Written now: the process is on its way out.
    m_defaults->sync();
}

// Reads the note and deletes it, so it is handed out once. nullopt means nothing was noted, while
// an empty list means a note exists but holds no usable names.
std::optional<QStringList> OrloPrefs::takeUploadsStoppedAtQuit() {
    const QString k = key(kUploadsStoppedAtQuit);
    if (!m_defaults || !m_defaults->contains(k)) {
        return std::nullopt;
    }
    const QStringList names = toStringList(m_defaults->value(k));
    m_defaults->remove(k);
    // Written out at once, so that a crash soon afterwards does not bring the same note back at
    // the next start.
    m_defaults->sync();
    return names;
}

// ---------------------------------------------------------------------------------------------------
// Per-PC scope and cached lists

QString OrloPrefs::sanitizeScopeId(const QString &text) {
    // Makes an id fit to be part of a settings key and comparable with others. Case is kept: "
    // Büro PC:2 " becomes "Büro_PC_2". Saved data is filed under the result, so changing these
    // rules would cut existing selections, pins and caches off from their PC.
    const QString t = text.trimmed();
    QString cleaned;
    cleaned.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        char32_t scalar = ch.unicode();
        qsizetype width = 1;
        if (ch.isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) {
            // Characters beyond the 16-bit range take two code units and have to be classified as
            // one. An emoji thus becomes one underscore, not two; a lone surrogate also becomes an
            // underscore.
            scalar = QChar::surrogateToUcs4(ch, t.at(i + 1));
            width = 2;
        }
        if (isAllowedScopeScalar(scalar))
            cleaned.append(t.mid(i, width));
        else
            cleaned.append(QLatin1Char('_'));
        // Steps over the second half of a pair; for a single unit it adds nothing.
        i += width - 1;
    }
    // Cut to 48 user-perceived characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, cleaned);
    int graphemes = 0;
    qsizetype cut = cleaned.size();
    for (qsizetype pos = finder.toNextBoundary(); pos != -1; pos = finder.toNextBoundary()) {
        // The cut lies on a grapheme boundary, so a letter is not separated from its combining
        // marks. With fewer than 48 graphemes the cut stays at the full length.
        if (++graphemes == 48) {
            cut = pos;
            break;
        }
    }
    cleaned.truncate(cut);
    return cleaned.isEmpty() ? QStringLiteral("default") : cleaned;
}

// The reported id comes first, then the lower-cased server name, then the first configured
// address. The reported id is returned unsanitised, so comparisons have to put the result through
// sanitizeScopeId.
QString OrloPrefs::effectivePcId() const {
    const QString id = m_pairedPcId.trimmed();
    if (!id.isEmpty())
        return id;
    const QString name = m_serverName.trimmed().toLower();
    if (!name.isEmpty())
        return sanitizeScopeId(name);
    for (const QString *url : {&m_lanUrl, &m_tsUrl, &m_extUrl}) {
        if (url->isEmpty())
            continue;
        QString rest = *url;
        rest.remove(QStringLiteral("https://"));
        rest.remove(QStringLiteral("http://"));
        return sanitizeScopeId(rest);
    }
    return QString();
}

// Without any id the result is "default", which unpair() takes to mean that no saved PC can be
// named.
QString OrloPrefs::deviceScopeKey() const {
    const QString id = effectivePcId();
    return id.isEmpty() ? QStringLiteral("default") : sanitizeScopeId(id);
}

QString OrloPrefs::scopedSelectedCidKey() const {
    // The key follows the current id, name and addresses. It changes as soon as one that
    // determines the scope changes, so callers that still need the old key must fetch it first.
    return key(kScopedSelectedCidPrefix) + deviceScopeKey();
}
QString OrloPrefs::scopedPinnedCidsKey() const {
    return key(kScopedPinnedCidsPrefix) + deviceScopeKey();
}
QString OrloPrefs::scopedCachedConvsKey() const {
    return key(kScopedCachedConvsPrefix) + deviceScopeKey();
}

QString OrloPrefs::loadScopedSelectedCid() const {
    if (!m_defaults)
        return QString();
    const QString scoped = scopedSelectedCidKey();
    if (m_defaults->contains(scoped))
        return m_defaults->value(scoped).toString().trimmed();
    // With several PCs saved, the global selection may belong to another one, so nothing is
    // selected. With at most one it can be used as the starting value.
    if (m_savedPcs.size() > 1)
        return QString();
    return m_defaults->value(key(kSelectedCid)).toString().trimmed();
}

QStringList OrloPrefs::loadPinnedCids() const {
    if (!m_defaults)
        return {};
    QStringList out;
    for (const QString &raw : toStringList(m_defaults->value(scopedPinnedCidsKey()))) {
        const QString id = raw.trimmed();
        // Empty entries and the word "new" are not taken as conversation ids. savePinnedCids
        // filters the same way and drops repeats as well, keeping the first position.
        if (id.isEmpty() || id == QLatin1String("new"))
            continue;
        out.append(id);
    }
    return out;
}

void OrloPrefs::savePinnedCids(const QStringList &ids) {
    if (!m_defaults)
        return;
    QStringList out;
    for (const QString &raw : ids) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || id == QLatin1String("new") || out.contains(id))
            continue;
        out.append(id);
    }
    m_defaults->setValue(scopedPinnedCidsKey(), out);
}

QList<OrloConversation> OrloPrefs::loadCachedConversations() const {
    if (!m_defaults)
        return {};
    const QString k = scopedCachedConvsKey();
    if (!m_defaults->contains(k))
        return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(m_defaults->value(k).toString().toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    const QJsonArray array = doc.array();
    // One element that is not an object makes the whole cache count as unreadable. Single fields
    // are treated more gently below: a missing or mistyped one falls back to a default.
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return {};
    }
    QList<OrloConversation> out;
    QSet<QString> seen;
    auto str = [](const QJsonObject &o, const char *k) {
        const QJsonValue v = o.value(QLatin1String(k));
        return v.isString() ? v.toString().trimmed() : QString();
    };
    auto flag = [](const QJsonObject &o, const char *k) {
        const QJsonValue v = o.value(QLatin1String(k));
        return v.isBool() && v.toBool();
    };
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        const QString cid = str(o, "cid");
        // A conversation without an id is useless here and is skipped; of several with the same id
        // the first is kept.
        if (cid.isEmpty() || seen.contains(cid))
            continue;
        seen.insert(cid);
        OrloConversation c;
        c.cid = cid;
        c.title = str(o, "title");
        if (c.title.isEmpty())
            c.title = cid;
        c.pinned = flag(o, "pinned");
        // Negative, fractional or non-numeric counts become 0: -2 and 2.5 both give 0, while 3
        // stays 3.
        c.unread = std::max<qint64>(jsonInteger(o.value(QLatin1String("unread"))).value_or(0), 0);
        const QJsonValue updated = o.value(QLatin1String("updated_at"));
        c.updatedAt = updated.isDouble() ? updated.toDouble() : 0;
        c.preview = str(o, "preview");
        const QJsonValue ws = o.value(QLatin1String("workspace"));
        // A "workspace" text wins even when it is empty. Only if it is missing or not a text is
        // "project" read instead, a name that saveCachedConversations does not write.
        c.workspace = ws.isString() ? ws.toString().trimmed() : str(o, "project");
        c.starred = flag(o, "starred");
        c.archived = flag(o, "archived");
        c.projectId = str(o, "project_id");
        out.append(c);
    }
    return out;
}

// Replaces the cache of the active PC with the front of the list, so the caller's order decides
// what is cut off at the limit. Without a pairing nothing is saved, as the cache would not belong
// to a PC. The field names must match those in loadCachedConversations.
void OrloPrefs::saveCachedConversations(const QList<OrloConversation> &list) {
    if (!isPaired() || !m_defaults)
        return;
    QJsonArray array;
    for (qsizetype i = 0; i < list.size() && i < kMaxCachedConversations; ++i) {
        const OrloConversation &c = list.at(i);
        array.append(QJsonObject{{QStringLiteral("cid"), c.cid},
                                 {QStringLiteral("title"), c.title},
                                 {QStringLiteral("pinned"), c.pinned},
                                 {QStringLiteral("unread"), c.unread},
                                 {QStringLiteral("updated_at"), c.updatedAt},
                                 {QStringLiteral("preview"), c.preview},
                                 {QStringLiteral("workspace"), c.workspace},
                                 {QStringLiteral("starred"), c.starred},
                                 {QStringLiteral("archived"), c.archived},
                                 {QStringLiteral("project_id"), c.projectId}});
    }
    m_defaults->setValue(scopedCachedConvsKey(),
                         QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// ---------------------------------------------------------------------------------------------------
// Saved PCs, pairing and candidate addresses

bool OrloPrefs::isLanBaseUrl(const QString &url) {
    const QString t = url.trimmed().toLower();
    if (t.contains(QLatin1String("://192.168.")) || t.contains(QLatin1String("://10.")) ||
        t.contains(QLatin1String("://localhost")) || t.contains(QLatin1String("://127.0.0.1")) ||
        t.contains(QLatin1String(".local")))
        return true;
    for (int second = 16; second <= 31; ++second) {
        if (t.contains(QStringLiteral("://172.%1.").arg(second)))
            return true;
    }
    return false;
}

// Lists the addresses in the order they should be tried. Each is normalised, empty ones are
// dropped, and one already listed in other letter case is not repeated, so the first mention sets
// its place.
QStringList OrloPrefs::candidateUrls(bool preferCellular) const {
    QStringList out;
    auto appendUnique = [&out](const QString &url) {
        const QString n = OrloQrPayload::normalizeServerUrl(url);
        if (n.isEmpty())
            return;
        for (const QString &e : std::as_const(out)) {
            if (e.compare(n, Qt::CaseInsensitive) == 0)
                return;
        }
        out.append(n);
    };
    if (preferCellular) {
        // The last working address leads only if it suits the preferred network; otherwise its
        // turn comes later. With cellular preferred, a tunnel address T, an external address E and
        // a last working address equal to the LAN address L, the result is T, E, L.
        if (!m_lastWorkingUrl.isEmpty() && !isLanBaseUrl(m_lastWorkingUrl))
            appendUnique(m_lastWorkingUrl);
        appendUnique(m_tsUrl);
        appendUnique(m_extUrl);
        appendUnique(m_lastWorkingUrl);
        appendUnique(m_lanUrl);
    } else {
        if (!m_lastWorkingUrl.isEmpty() && isLanBaseUrl(m_lastWorkingUrl))
            appendUnique(m_lastWorkingUrl);
        appendUnique(m_lanUrl);
        appendUnique(m_tsUrl);
        appendUnique(m_extUrl);
        appendUnique(m_lastWorkingUrl);
    }
    return out;
}

// Replaces the profile of the same scope and moves it to the front, so the list runs from the most
// recently saved. One removal is enough, as scopes are unique in the list.
void OrloPrefs::upsertSavedPcProfile(const SavedPcProfile &profile) {
    const QString k = sanitizeScopeId(profile.pcId);
    QList<SavedPcProfile> list = m_savedPcs;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (sanitizeScopeId(list.at(i).pcId) == k) {
            list.removeAt(i);
            break;
        }
    }
    list.prepend(profile);
    setSavedPcs(list);
}

void OrloPrefs::consumePendingReplaceIfApplicable(const QString &incomingScope) {
    const QString target = m_pendingReplacePcId.value_or(QString()).trimmed();
    bool counts = !target.isEmpty();
    if (counts && m_pendingReplaceSetAt) {
        // A request exactly as old as the window still counts; one millisecond more and it has
        // lapsed. The product is formed in 64 bits so that it cannot overflow an int.
        const qint64 elapsedMs = m_pendingReplaceSetAt->msecsTo(now());
        if (elapsedMs > qint64(kPendingReplaceWindowSeconds) * 1000)
            counts = false;
    }
    if (counts) {
        const QString targetScope = sanitizeScopeId(target);
        // If the same PC is paired again nothing is removed here, since the caller replaces its
        // entry anyway. Only a different PC pushes the marked one out of the list.
        if (targetScope != incomingScope) {
            QList<SavedPcProfile> list;
            for (const SavedPcProfile &p : std::as_const(m_savedPcs)) {
                if (sanitizeScopeId(p.pcId) != targetScope)
                    list.append(p);
            }
            setSavedPcs(list);
        }
    }
    // Cleared in every case, also when the request had lapsed or did not apply, so it cannot
    // affect a later pairing.
    m_pendingReplacePcId.reset();
    m_pendingReplaceSetAt.reset();
}

void OrloPrefs::savePairing(const OrloQrPayload &payload) {
    QString name = payload.name.trimmed();
    if (name.isEmpty())
        name = kDefaultPcName;
    const QString lan = OrloQrPayload::normalizeServerUrl(payload.lan);
    const QString ts = OrloQrPayload::normalizeServerUrl(payload.ts);
    const QString ext = OrloQrPayload::normalizeServerUrl(payload.ext);
    const QString token = payload.tok.trimmed();
    QString ek = payload.ek.trimmed();
    // An invalid key is dropped and the pairing goes ahead without one; hasE2EE is then false.
    if (!OrloCrypto::isValidKeyB64(ek))
        ek.clear();
    const QString pcId = payload.pcId.trimmed();

    // The name is set before the token, because writing the token stores the current server name
    // in the pairing mark.
    setServerName(name);
    setLanUrl(lan);
    setTsUrl(ts);
    setExtUrl(ext);
    setAuthToken(token);
    setE2eeKeyB64(ek);
    // Set even when empty. Otherwise effectivePcId below would go on returning the id of the PC
    // paired before.
    setPairedPcId(pcId);
    setLastWorkingUrl(!lan.isEmpty() ? lan : (!ts.isEmpty() ? ts : ext));

    // Without a reported id, it is derived from the fields just set. A payload with neither name
    // nor id gets the name "Ovalin-PC" and thus the id "ovalin-pc".
    const QString id = !pcId.isEmpty() ? pcId : effectivePcId();
    consumePendingReplaceIfApplicable(sanitizeScopeId(id));
    if (!id.isEmpty())
        upsertSavedPcProfile(SavedPcProfile{id, name, lan, ts, ext, token, ek});
    // Comes last: the scoped key needs the new id, and whether the global selection may be used
    // depends on the saved list including this PC.
    setSelectedCid(loadScopedSelectedCid());
}

void OrloPrefs::saveManualPairing(const QString &nameIn, const QString &lanIn, const QString &extIn,
                                  const QString &tokenIn, const QString &ekIn, const QString &pcIdIn) {
    // Follows the same steps and order as savePairing, with the values passed one by one and
    // without a ts address.
    QString name = nameIn.trimmed();
    if (name.isEmpty())
        name = kDefaultPcName;
    const QString lan = OrloQrPayload::normalizeServerUrl(lanIn);
    const QString ext = OrloQrPayload::normalizeServerUrl(extIn);
    const QString token = tokenIn.trimmed();
    QString ek = ekIn.trimmed();
    if (!OrloCrypto::isValidKeyB64(ek))
        ek.clear();
    const QString pcId = pcIdIn.trimmed();

    setServerName(name);
    setLanUrl(lan);
    // Emptied on purpose, as an address left from the previous PC would otherwise appear in
    // candidateUrls for the new one.
    setTsUrl(QString());
    setExtUrl(ext);
    setAuthToken(token);
    setE2eeKeyB64(ek);
    setPairedPcId(pcId);
    setLastWorkingUrl(!lan.isEmpty() ? lan : ext);

    const QString id = !pcId.isEmpty() ? pcId : effectivePcId();
    consumePendingReplaceIfApplicable(sanitizeScopeId(id));
    if (!id.isEmpty())
        upsertSavedPcProfile(SavedPcProfile{id, name, lan, QString(), ext, token, ek});
    setSelectedCid(loadScopedSelectedCid());
}

// Makes a saved profile the active pairing. The saved list itself, including its order, is not
// touched, and the conversation selected for that PC comes back at the end.
void OrloPrefs::applySavedPc(const SavedPcProfile &profile) {
    const QString name = profile.name.trimmed();
    setServerName(name.isEmpty() ? kDefaultPcName : name);
    setLanUrl(OrloQrPayload::normalizeServerUrl(profile.lan));
    setTsUrl(OrloQrPayload::normalizeServerUrl(profile.ts));
    setExtUrl(OrloQrPayload::normalizeServerUrl(profile.ext));
    setAuthToken(profile.token.trimmed());
    const QString ek = profile.ek.trimmed();
    setE2eeKeyB64(OrloCrypto::isValidKeyB64(ek) ? ek : QString());
    setPairedPcId(profile.pcId.trimmed());
    // Uses the fields set above, which are already normalised, rather than the raw addresses of
    // the profile.
    setLastWorkingUrl(!m_lanUrl.isEmpty() ? m_lanUrl : (!m_tsUrl.isEmpty() ? m_tsUrl : m_extUrl));
    setSelectedCid(loadScopedSelectedCid());
}

// Removes the PC from both lists, but leaves the active pairing alone even if it is the same PC;
// unpair() does that.
void OrloPrefs::removeSavedPc(const QString &pcId) {
    const QString k = sanitizeScopeId(pcId);
    QList<SavedPcProfile> saved;
    for (const SavedPcProfile &p : std::as_const(m_savedPcs)) {
        if (sanitizeScopeId(p.pcId) != k)
            saved.append(p);
    }
    QList<CloudLinkedPc> linked;
    for (const CloudLinkedPc &p : std::as_const(m_savedCloudLinkedPcs)) {
        if (sanitizeScopeId(p.pcId) != k)
            linked.append(p);
    }
    setSavedPcs(saved);
    setSavedCloudLinkedPcs(linked);
}

void OrloPrefs::syncActivePcIdFromServer(const QString &reported) {
    const QString incoming = reported.trimmed();
    if (incoming.isEmpty())
        return;
    // Scope, keys and values are all fetched before the id changes, because the key methods would
    // afterwards give the new names.
    const QString oldScope = deviceScopeKey();
    const QString oldSelKey = scopedSelectedCidKey();
    const QString oldPinKey = scopedPinnedCidsKey();
    const QString oldCacheKey = scopedCachedConvsKey();
    auto readRaw = [this](const QString &k) -> std::optional<QVariant> {
        if (m_defaults && m_defaults->contains(k))
            return m_defaults->value(k);
        return std::nullopt;
    };
    const auto oldSel = readRaw(oldSelKey);
    const auto oldPins = readRaw(oldPinKey);
    const auto oldCache = readRaw(oldCacheKey);

    if (m_pairedPcId != incoming)
        setPairedPcId(incoming);

    const QString newScope = deviceScopeKey();
    if (newScope != oldScope && m_defaults) {
        const std::pair<const std::optional<QVariant> *, QString> copies[] = {
            {&oldSel, scopedSelectedCidKey()},
            {&oldPins, scopedPinnedCidsKey()},
            {&oldCache, scopedCachedConvsKey()}};
        for (const auto &[value, newKey] : copies) {
            // Copied only where the new scope has nothing yet, so data already stored under the
            // reported id wins. If a PC named "Office" reports the id "pc-7", its selection, pins
            // and cache move from scope "office" to "pc-7"; the old entries stay in the settings.
            if (*value && !m_defaults->contains(newKey))
                m_defaults->setValue(newKey, **value);
        }
    }

    // Built from the active fields, so the list entry gets the addresses, token and key in use
    // now, and it is placed first.
    const SavedPcProfile fresh{incoming,    m_serverName.isEmpty() ? kDefaultPcName : m_serverName,
                               m_lanUrl,    m_tsUrl,
                               m_extUrl,    m_authToken,
                               m_e2eeKeyB64};
    const QString incomingScope = sanitizeScopeId(incoming);
    QList<SavedPcProfile> list;
    list.append(fresh);
    for (const SavedPcProfile &p : std::as_const(m_savedPcs)) {
        const QString scope = sanitizeScopeId(p.pcId);
        if (scope == incomingScope)
            continue;
        // The token has to match as well: another PC that merely shares the derived scope, for
        // instance through the same name, keeps its entry.
        if (scope == oldScope && p.token == m_authToken)
            continue; // the same PC saved under its former, derived id
        list.append(p);
    }
    setSavedPcs(list);
}

void OrloPrefs::unpair() {
    // Determined before the fields are emptied, since afterwards nothing would say which entry of
    // the saved list is meant.
    const QString scope = deviceScopeKey();
    if (scope != QLatin1String("default")) {
        QList<SavedPcProfile> list;
        for (const SavedPcProfile &p : std::as_const(m_savedPcs)) {
            if (sanitizeScopeId(p.pcId) != scope)
                list.append(p);
        }
        setSavedPcs(list);
    }
    setServerName(QString());
    setLanUrl(QString());
    setTsUrl(QString());
    setExtUrl(QString());
    setLastWorkingUrl(QString());
    // Cleared before the selection, so that setSelectedCid finds no pairing and overwrites only
    // the global value. The PC's own selection remains for a later pairing.
    setAuthToken(QString());
    setSelectedCid(QString());
    setE2eeKeyB64(QString());
    setPairedPcId(QString());
    setDeviceLocked(false);
}
