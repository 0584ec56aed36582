#pragma once

#include "records/CloudLinkedPc.h"
#include "records/OrloConversation.h"
#include "records/OrloQrPayload.h"
#include "records/SavedPcProfile.h"

#include <functional>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/OrloSecureStore.h"

class QSettings;

// The phone's persistent local state. Plain values live in QSettings under "ovalin_..." keys; the four
// secrets (pairing token, end-to-end key, account session token, saved-PC list) live in the secure
// store only. Every property is read once at creation and written through the moment it is set
// (except while loading). Signals are emitted only on a real change.
//
// A secure store that cannot be read is not an empty one: the affected values stay unknown, nothing
// derived from them is written back, secureStoreError turns true and retrySecureStore() tries again.
// Main thread only.
class OrloPrefs : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serverName READ serverName WRITE setServerName NOTIFY serverNameChanged)
    Q_PROPERTY(QString lanUrl READ lanUrl WRITE setLanUrl NOTIFY lanUrlChanged)
    Q_PROPERTY(QString tsUrl READ tsUrl WRITE setTsUrl NOTIFY tsUrlChanged)
    Q_PROPERTY(QString extUrl READ extUrl WRITE setExtUrl NOTIFY extUrlChanged)
    Q_PROPERTY(
        QString lastWorkingUrl READ lastWorkingUrl WRITE setLastWorkingUrl NOTIFY lastWorkingUrlChanged)
    Q_PROPERTY(QString authToken READ authToken WRITE setAuthToken NOTIFY authTokenChanged)
    Q_PROPERTY(QString langOverride READ langOverride WRITE setLangOverride NOTIFY langOverrideChanged)
    Q_PROPERTY(QString uiTheme READ uiTheme WRITE setUiTheme NOTIFY uiThemeChanged)
    Q_PROPERTY(bool playOnPhone READ playOnPhone WRITE setPlayOnPhone NOTIFY playOnPhoneChanged)
    Q_PROPERTY(bool showLiveTasks READ showLiveTasks WRITE setShowLiveTasks NOTIFY showLiveTasksChanged)
    Q_PROPERTY(
        bool continuousVoice READ continuousVoice WRITE setContinuousVoice NOTIFY continuousVoiceChanged)
    Q_PROPERTY(QString selectedCid READ selectedCid WRITE setSelectedCid NOTIFY selectedCidChanged)
    Q_PROPERTY(
        bool siriPriorityMode READ siriPriorityMode WRITE setSiriPriorityMode NOTIFY siriPriorityModeChanged)
    Q_PROPERTY(QString e2eeKeyB64 READ e2eeKeyB64 WRITE setE2eeKeyB64 NOTIFY e2eeKeyB64Changed)
    Q_PROPERTY(QString pairedPcId READ pairedPcId WRITE setPairedPcId NOTIFY pairedPcIdChanged)
    Q_PROPERTY(QList<SavedPcProfile> savedPcs READ savedPcs WRITE setSavedPcs NOTIFY savedPcsChanged)
    Q_PROPERTY(QList<CloudLinkedPc> savedCloudLinkedPcs READ savedCloudLinkedPcs WRITE setSavedCloudLinkedPcs
                   NOTIFY savedCloudLinkedPcsChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail WRITE setAccountEmail NOTIFY accountEmailChanged)
    Q_PROPERTY(QString accountDisplayName READ accountDisplayName WRITE setAccountDisplayName NOTIFY
                   accountDisplayNameChanged)
    Q_PROPERTY(QString accountSessionToken READ accountSessionToken WRITE setAccountSessionToken NOTIFY
                   accountSessionTokenChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(bool deviceLocked READ deviceLocked WRITE setDeviceLocked NOTIFY deviceLockedChanged)
    Q_PROPERTY(bool autoCorrectEnabled READ autoCorrectEnabled WRITE setAutoCorrectEnabled NOTIFY
                   autoCorrectEnabledChanged)
    // Derived values.
    Q_PROPERTY(bool isPaired READ isPaired NOTIFY isPairedChanged)
    Q_PROPERTY(bool hasE2EE READ hasE2EE NOTIFY hasE2EEChanged)
    Q_PROPERTY(QString effectivePcId READ effectivePcId NOTIFY effectivePcIdChanged)
    Q_PROPERTY(QString deviceScopeKey READ deviceScopeKey NOTIFY deviceScopeKeyChanged)
    // True while a secret could not be read from or written to the secure store.
    Q_PROPERTY(bool secureStoreError READ secureStoreError NOTIFY secureStoreErrorChanged)
    // True while a secret could not be read because the keyring is locked: the pairing is unknown, not gone.
    Q_PROPERTY(bool secureStoreLocked READ secureStoreLocked NOTIFY secureStoreLockedChanged)
    // True while the keyring's unlock prompt is open.
    Q_PROPERTY(
        bool secureStoreUnlockPending READ secureStoreUnlockPending NOTIFY secureStoreUnlockPendingChanged)
    // True while no pairing is known because the locked keyring has not let its token be read: one may
    // be there. Not after a forget, nor while only writes wait for the keyring.
    Q_PROPERTY(bool pairingLocked READ pairingLocked NOTIFY pairingLockedChanged)

public:
    // Neither the settings nor the secure store is owned; both must outlive this object. Loads every
    // key at once (secure reads wait at most secureReadTimeoutMs each).
    OrloPrefs(QSettings *defaults, OrloSecureStore *secureStore, QObject *parent = nullptr,
              int secureReadTimeoutMs = 10000);
    ~OrloPrefs() override;

    // Keys.
    static constexpr const char *kPairedPcName = "ovalin_paired_pc_name";
    static constexpr const char *kLanUrl = "ovalin_lan_url";
    static constexpr const char *kTsUrl = "ovalin_ts_url";
    static constexpr const char *kExtUrl = "ovalin_ext_url";
    static constexpr const char *kLastWorkingUrl = "ovalin_last_working_url";
    static constexpr const char *kAuthToken = "ovalin_auth_token"; // secure
    static constexpr const char *kLangOverride = "ovalin_lang_override";
    static constexpr const char *kUiTheme = "ovalin_ui_theme";
    static constexpr const char *kPlayOnPhone = "ovalin_play_on_phone";
    static constexpr const char *kShowLiveTasks = "ovalin_show_live_tasks";
    static constexpr const char *kContinuousVoice = "ovalin_continuous_voice";
    static constexpr const char *kSelectedCid = "ovalin_selected_cid";
    static constexpr const char *kSiriPriorityMode = "ovalin_siri_priority_mode";
    static constexpr const char *kE2eeKeyB64 = "ovalin_e2ee_key_b64"; // secure
    static constexpr const char *kPairedPcId = "ovalin_paired_pc_id";
    static constexpr const char *kSavedPcsJson = "ovalin_saved_pcs_json"; // secure
    static constexpr const char *kCloudLinkedPcsJson = "ovalin_cloud_linked_pcs_json";
    static constexpr const char *kAccountEmail = "ovalin_account_email";
    static constexpr const char *kAccountDisplayName = "ovalin_account_display_name";
    static constexpr const char *kAccountSessionToken = "ovalin_account_session_token"; // secure
    static constexpr const char *kDeviceId = "ovalin_device_id";
    static constexpr const char *kDeviceLocked = "ovalin_device_locked";
    static constexpr const char *kAutoCorrectEnabled = "ovalin_auto_correct_enabled";
    // Present while the plain pairing values (or the account's) may not match the keyring's secrets yet:
    // set when such a secret is to be written, removed once the keyring has taken every one of them.
    // Their text is the PC's name (the account's e-mail). A start that finds one takes the pairing
    // whole from the keyring's saved list, or drops it; never the settings' PC with another's token.
    static constexpr const char *kPairingUnconfirmed = "ovalin_pairing_unconfirmed";
    static constexpr const char *kAccountUnconfirmed = "ovalin_account_unconfirmed";
    static constexpr const char *kScopedSelectedCidPrefix = "ovalin_selected_cid__";
    static constexpr const char *kScopedPinnedCidsPrefix = "ovalin_pinned_cids__";
    static constexpr const char *kScopedCachedConvsPrefix = "ovalin_cached_convs__";
    static constexpr const char *kUploadsStoppedAtQuit = "ovalin_uploads_stopped_at_quit";

    static constexpr int kMaxCachedConversations = 80;
    static constexpr int kPendingReplaceWindowSeconds = 300;

    // Published values.
    QString serverName() const { return m_serverName; }
    QString lanUrl() const { return m_lanUrl; }
    QString tsUrl() const { return m_tsUrl; }
    QString extUrl() const { return m_extUrl; }
    QString lastWorkingUrl() const { return m_lastWorkingUrl; }
    QString authToken() const { return m_authToken; }
    QString langOverride() const { return m_langOverride; }
    QString uiTheme() const { return m_uiTheme; }
    bool playOnPhone() const { return m_playOnPhone; }
    bool showLiveTasks() const { return m_showLiveTasks; }
    bool continuousVoice() const { return m_continuousVoice; }
    QString selectedCid() const { return m_selectedCid; }
    bool siriPriorityMode() const { return m_siriPriorityMode; }
    QString e2eeKeyB64() const { return m_e2eeKeyB64; }
    QString pairedPcId() const { return m_pairedPcId; }
    QList<SavedPcProfile> savedPcs() const { return m_savedPcs; }
    QList<CloudLinkedPc> savedCloudLinkedPcs() const { return m_savedCloudLinkedPcs; }
    QString accountEmail() const { return m_accountEmail; }
    QString accountDisplayName() const { return m_accountDisplayName; }
    QString accountSessionToken() const { return m_accountSessionToken; }
    QString deviceId() const { return m_deviceId; }
    bool deviceLocked() const { return m_deviceLocked; }
    bool autoCorrectEnabled() const { return m_autoCorrectEnabled; }

    void setServerName(const QString &v);
    void setLanUrl(const QString &v);
    void setTsUrl(const QString &v);
    void setExtUrl(const QString &v);
    void setLastWorkingUrl(const QString &v);
    void setAuthToken(const QString &v);
    void setLangOverride(const QString &v);
    void setUiTheme(const QString &v);
    void setPlayOnPhone(bool v);
    void setShowLiveTasks(bool v);
    void setContinuousVoice(bool v);
    void setSelectedCid(const QString &v);
    void setSiriPriorityMode(bool v); // turning it on also turns playOnPhone off
    void setE2eeKeyB64(const QString &v);
    void setPairedPcId(const QString &v);
    void setSavedPcs(const QList<SavedPcProfile> &v);
    void setSavedCloudLinkedPcs(const QList<CloudLinkedPc> &v);
    void setAccountEmail(const QString &v);
    void setAccountDisplayName(const QString &v);
    void setAccountSessionToken(const QString &v);
    void setDeviceId(const QString &v);
    void setDeviceLocked(bool v);
    void setAutoCorrectEnabled(bool v);

    bool isPaired() const;
    bool hasE2EE() const;
    bool isHydrating() const { return m_isHydrating; }

    // Replace mark: a saved PC that the next pairing replaces (plain values, not stored).
    std::optional<QString> pendingReplacePcId() const { return m_pendingReplacePcId; }
    std::optional<QDateTime> pendingReplaceSetAt() const { return m_pendingReplaceSetAt; }
    void setPendingReplacePcId(const std::optional<QString> &v) { m_pendingReplacePcId = v; }
    void setPendingReplaceSetAt(const std::optional<QDateTime> &v) { m_pendingReplaceSetAt = v; }
    // For views: mark the current PC (effectivePcId, now) to be replaced, or clear the mark.
    Q_INVOKABLE void markPendingReplaceOfCurrentPc();
    Q_INVOKABLE void clearPendingReplace();

    // The names of the attachments whose upload a quit stopped, kept (written at once) for the next
    // start to tell; no secret is in it. take...() removes the note as it reads it.
    void noteUploadsStoppedAtQuit(const QStringList &names);
    std::optional<QStringList> takeUploadsStoppedAtQuit();

    // Per-PC scope and cached lists.
    static QString sanitizeScopeId(const QString &text);
    QString effectivePcId() const;
    QString deviceScopeKey() const;
    QString scopedSelectedCidKey() const;
    QString scopedPinnedCidsKey() const;
    QString scopedCachedConvsKey() const;
    QString loadScopedSelectedCid() const;
    QStringList loadPinnedCids() const;
    void savePinnedCids(const QStringList &ids);
    QList<OrloConversation> loadCachedConversations() const;
    void saveCachedConversations(const QList<OrloConversation> &list);

    // Saved PCs, pairing and candidate addresses.
    static bool isLanBaseUrl(const QString &url);
    QStringList candidateUrls(bool preferCellular) const;
    void savePairing(const OrloQrPayload &payload);
    void saveManualPairing(const QString &name, const QString &lan, const QString &ext, const QString &token,
                           const QString &ek = QString(), const QString &pcId = QString());
    void applySavedPc(const SavedPcProfile &profile);
    void removeSavedPc(const QString &pcId);
    void syncActivePcIdFromServer(const QString &reported);
    Q_INVOKABLE void unpair();

    // Secure store state.
    bool secureStoreError() const;
    // Some secret could not be read, or not written, because the keyring is locked (a kind of
    // secureStoreError).
    bool secureStoreLocked() const;
    bool secureStoreUnlockPending() const;
    bool pairingLocked() const;
    // What this start found not kept: a pairing made while the keyring was locked and the program quit
    // before it opened (the PC's name; empty when none), and likewise a sign-in.
    QString pairingNotKept() const { return m_pairingNotKept; }
    bool accountNotKept() const { return m_accountNotKept; }
    // Said once: the store clears them after telling the user.
    void clearNotKept();
    // Reads again what could not be read and writes again what could not be written.
    Q_INVOKABLE void retrySecureStore();
    // Asks for a locked keyring to be unlocked (one prompt at a time); what it holds is read again once
    // it is, however it was unlocked.
    Q_INVOKABLE void unlockSecureStore();
    // Waits until every secret write has reached the secure store (used at exit and by tests).
    bool flushSecureStore(int timeoutMs = 5000);

    // Clock for the replace mark; tests inject their own.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void serverNameChanged();
    void lanUrlChanged();
    void tsUrlChanged();
    void extUrlChanged();
    void lastWorkingUrlChanged();
    void authTokenChanged();
    void langOverrideChanged();
    void uiThemeChanged();
    void playOnPhoneChanged();
    void showLiveTasksChanged();
    void continuousVoiceChanged();
    void selectedCidChanged();
    void siriPriorityModeChanged();
    void e2eeKeyB64Changed();
    void pairedPcIdChanged();
    void savedPcsChanged();
    void savedCloudLinkedPcsChanged();
    void accountEmailChanged();
    void accountDisplayNameChanged();
    void accountSessionTokenChanged();
    void deviceIdChanged();
    void deviceLockedChanged();
    void autoCorrectEnabledChanged();
    void isPairedChanged();
    void hasE2EEChanged();
    void effectivePcIdChanged();
    void deviceScopeKeyChanged();
    void secureStoreErrorChanged();
    void secureStoreLockedChanged();
    void secureStoreUnlockPendingChanged();
    void pairingLockedChanged();
    void notKeptChanged();
    // After any published value changed (one notification for the whole store).
    void changed();

private:
    enum class Secret { AuthToken, E2eeKey, SessionToken, SavedPcs };
    struct SecretSlot {
        const char *key = nullptr;
        bool readable = true;          // false: the store could not be read; the value is unknown
        bool locked = false;           // ... because the keyring is locked
        bool reading = false;          // a read again is on its way
        bool dirty = false;            // the value in memory is not yet confirmed by the store
        bool failed = false;           // the latest write failed
        bool writeLocked = false;      // ... because the keyring was locked: written again once it opens
        bool legacyInDefaults = false; // an old clear-text copy still sits in QSettings
        bool migrateLegacy = false;    // that copy is to be moved into the store after loading
        QString legacyText;
        quint64 generation = 0; // latest write started
    };
    struct Derived {
        bool isPaired = false;
        bool hasE2EE = false;
        QString effectivePcId;
        QString deviceScopeKey;
        bool secureStoreError = false;
        bool secureStoreLocked = false;
        bool pairingLocked = false;
    };

    void load();
    QString loadSecret(Secret which);
    void migrateCurrentPairingIntoSavedPcs();
    void finishLoadWhenPaired();
    void settleUnconfirmedPairing();
    void settleUnconfirmedAccount();
    void markUnconfirmed(Secret which);
    void dropMarkWhenConfirmed(Secret which);
    void upsertSavedPcProfile(const SavedPcProfile &profile);
    void consumePendingReplaceIfApplicable(const QString &incomingScope);

    Derived snapshot() const;
    void publishDerived();
    void writeText(const char *key, const QString &v);
    void writeBool(const char *key, bool v);
    void writeSecret(Secret which);
    void startSecretWrite(Secret which, const QString &value);
    void onSecretWritten(Secret which, quint64 generation, bool ok, bool locked);
    void rewriteLockedSecrets();
    void rereadUnreadableSecrets();
    void onRetryRead(Secret which, const OrloSecureStore::ReadResult &r);
    template <typename T> bool assign(T &field, const T &value, void (OrloPrefs::*signal)());
    QString secretValue(Secret which) const;
    void adoptSecret(Secret which, const QString &stored);
    SecretSlot &slot(Secret which);
    const SecretSlot &slot(Secret which) const;
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

    QPointer<QSettings> m_defaults;
    QPointer<OrloSecureStore> m_secure;
    int m_secureReadTimeoutMs;
    bool m_isHydrating = true;
    std::optional<QString> m_pendingReplacePcId;
    std::optional<QDateTime> m_pendingReplaceSetAt;
    std::function<QDateTime()> m_now;

    QString m_serverName;
    QString m_lanUrl;
    QString m_tsUrl;
    QString m_extUrl;
    QString m_lastWorkingUrl;
    QString m_authToken;
    QString m_langOverride;
    QString m_uiTheme = QStringLiteral("system");
    bool m_playOnPhone = true;
    bool m_showLiveTasks = true;
    bool m_continuousVoice = false;
    QString m_selectedCid;
    bool m_siriPriorityMode = false;
    QString m_e2eeKeyB64;
    QString m_pairedPcId;
    QList<SavedPcProfile> m_savedPcs;
    QList<CloudLinkedPc> m_savedCloudLinkedPcs;
    QString m_accountEmail;
    QString m_accountDisplayName;
    QString m_accountSessionToken;
    QString m_deviceId;
    bool m_deviceLocked = false;
    bool m_autoCorrectEnabled = true;

    SecretSlot m_slots[4];
    bool m_secureFailedDuringLoad = false;
    bool m_secureLockedDuringLoad = false;
    bool m_rereadWhenAnswered = false; // the lock changed while a read again was on its way
    bool m_loadTailPending = false;    // the last loading steps wait until every secret could be read
    Derived m_published;               // derived values as last announced
    // A pairing marked unconfirmed at the last quit, not settled yet (the keyring could not be read):
    // the token and key read meanwhile wait here, unused, until it is.
    bool m_pairingUnsettled = false;
    QString m_unsettledToken;
    QString m_unsettledEk;
    QString m_pairingNotKept;
    bool m_accountNotKept = false;
};
