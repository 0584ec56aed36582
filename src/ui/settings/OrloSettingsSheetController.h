#pragma once

#include "platform/OrloTimerSource.h"
#include "records/SavedPcProfile.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class OrloAppStore;

// The default model of a model provider: "openai" and "anthropic" (trimmed, any case) have their own,
// everything else gets Gemini's.
QString orloDefaultModel(const QString &provider);

// The settings sheet's state for one presentation (drafts, the hub card's tab, the account card's
// message line, the personal-voice sheet over it) and every action of its cards. The sheet's view makes
// one per presentation and only draws and forwards taps; closing the sheet drops it and with it every
// draft. Work that must survive the sheet (the callback after dismissAndRun, the syncs started on
// appearance, account calls in flight) never depends on this object being alive.
class OrloSettingsSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)

    // Assistant brain drafts.
    Q_PROPERTY(QString brainModeDraft READ brainModeDraft WRITE setBrainModeDraft NOTIFY brainChanged)
    Q_PROPERTY(QString apiProviderDraft READ apiProviderDraft WRITE setApiProviderDraft NOTIFY brainChanged)
    Q_PROPERTY(QString apiKeyDraft READ apiKeyDraft WRITE setApiKeyDraft NOTIFY brainChanged)
    Q_PROPERTY(QString apiModelDraft READ apiModelDraft WRITE setApiModelDraft NOTIFY brainChanged)
    Q_PROPERTY(bool showApiKeyPlain READ showApiKeyPlain WRITE setShowApiKeyPlain NOTIFY brainChanged)
    Q_PROPERTY(bool isSavingBrain READ isSavingBrain NOTIFY brainChanged)
    Q_PROPERTY(bool brainDraftInitialized READ brainDraftInitialized NOTIFY brainChanged)
    Q_PROPERTY(QString apiModelPlaceholder READ apiModelPlaceholder NOTIFY brainChanged)

    // Hub card.
    Q_PROPERTY(bool showAccountHubExpanded READ showAccountHubExpanded WRITE setShowAccountHubExpanded NOTIFY
                   hubChanged)
    Q_PROPERTY(int activeHubTab READ activeHubTab WRITE setActiveHubTab NOTIFY hubChanged)
    Q_PROPERTY(QString activeHubTabId READ activeHubTabId NOTIFY hubChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY identityChanged)
    Q_PROPERTY(QString trimmedEmail READ trimmedEmail NOTIFY identityChanged)
    Q_PROPERTY(QString hubPcName READ hubPcName NOTIFY identityChanged)
    Q_PROPERTY(QString identityTitle READ identityTitle NOTIFY identityChanged)
    Q_PROPERTY(QString identitySubtitle READ identitySubtitle NOTIFY identityChanged)

    // Account card.
    Q_PROPERTY(
        QString accountEmailDraft READ accountEmailDraft WRITE setAccountEmailDraft NOTIFY accountChanged)
    Q_PROPERTY(QString accountPasswordDraft READ accountPasswordDraft WRITE setAccountPasswordDraft NOTIFY
                   accountChanged)
    Q_PROPERTY(QString accountNameDraft READ accountNameDraft WRITE setAccountNameDraft NOTIFY accountChanged)
    Q_PROPERTY(
        bool showAccountPassword READ showAccountPassword WRITE setShowAccountPassword NOTIFY accountChanged)
    Q_PROPERTY(QString accountFeedbackMsg READ accountFeedbackText NOTIFY accountChanged)
    Q_PROPERTY(bool hasAccountFeedback READ hasAccountFeedback NOTIFY accountChanged)

    // Appearance bookkeeping and the sheet over the sheet.
    Q_PROPERTY(bool didAutoSyncHubOnOpen READ didAutoSyncHubOnOpen NOTIFY appearanceChanged)
    Q_PROPERTY(bool showPersonalVoiceSheet READ showPersonalVoiceSheet WRITE setShowPersonalVoiceSheet NOTIFY
                   appearanceChanged)

    Q_PROPERTY(QString title READ title NOTIFY langChanged)

public:
    // Delays of the work the sheet starts, in seconds.
    static constexpr double kDismissDelay = 0.18;
    static constexpr double kAutoSyncDelay = 0.45;
    static constexpr double kVoicesRefreshDelay = 0.55;
    static constexpr double kBrainSaveMinimum = 0.5;

    explicit OrloSettingsSheetController(QObject *parent = nullptr);
    OrloSettingsSheetController(OrloAppStore *store, const QString &lang,
                                std::shared_ptr<OrloTimerSource> timers, QObject *parent = nullptr);
    ~OrloSettingsSheetController() override;

    // ---- Rules (pure) ----
    static bool signedIn(const QString &accountEmail);
    static QString pcNameOrLocal(const QString &serverName);
    static QString identityTitleFor(const QString &email, const QString &displayName, const QString &lang);
    static QString identitySubtitleFor(const QString &email, const QString &displayName,
                                       const QString &serverName, bool paired, const QString &lang);
    // The first n characters (whole when shorter).
    Q_INVOKABLE static QString prefixOf(const QString &text, int n);
    // The sheet's title: "Settings" translated, " · v", the version.
    static QString titleFor(const QString &lang, const QString &version);
    // The saved PCs the sheet lists: one per cleaned id, the first in stored order (the store's rule).
    static QList<SavedPcProfile> dedupedSavedPcs(const OrloAppStore *store);
    // A row's PC is the current one: its cleaned id equals the current scope key exactly.
    Q_INVOKABLE static bool isCurrentScope(const QString &pcId, const QString &deviceScopeKey);
    bool isCurrentPc(const QString &pcId) const;
    // Whether "orlo_api_key" may leave the phone now: sealed with a valid pairing key, or to an https
    // address of the PC.
    static bool canSendSecretSetting(const OrloAppStore *store);

    // ---- Fields ----
    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    void setTimerSource(std::shared_ptr<OrloTimerSource> timers);

    QString brainModeDraft() const { return m_brainModeDraft; }
    void setBrainModeDraft(const QString &v);
    QString apiProviderDraft() const { return m_apiProviderDraft; }
    void setApiProviderDraft(const QString &v);
    QString apiKeyDraft() const { return m_apiKeyDraft; }
    void setApiKeyDraft(const QString &v);
    QString apiModelDraft() const { return m_apiModelDraft; }
    void setApiModelDraft(const QString &v);
    bool showApiKeyPlain() const { return m_showApiKeyPlain; }
    void setShowApiKeyPlain(bool v);
    bool isSavingBrain() const { return m_isSavingBrain; }
    bool brainDraftInitialized() const { return m_brainDraftInitialized; }
    QString apiModelPlaceholder() const { return orloDefaultModel(m_apiProviderDraft); }

    bool showAccountHubExpanded() const { return m_showAccountHubExpanded; }
    void setShowAccountHubExpanded(bool v);
    int activeHubTab() const { return m_activeHubTab; }
    void setActiveHubTab(int tab);
    QString activeHubTabId() const { return QString::number(m_activeHubTab); }
    bool isSignedIn() const;
    QString trimmedEmail() const;
    QString hubPcName() const;
    QString identityTitle() const;
    QString identitySubtitle() const;

    QString accountEmailDraft() const { return m_accountEmailDraft; }
    void setAccountEmailDraft(const QString &v);
    QString accountPasswordDraft() const { return m_accountPasswordDraft; }
    void setAccountPasswordDraft(const QString &v);
    QString accountNameDraft() const { return m_accountNameDraft; }
    void setAccountNameDraft(const QString &v);
    bool showAccountPassword() const { return m_showAccountPassword; }
    void setShowAccountPassword(bool v);
    const std::optional<QString> &accountFeedbackMsg() const { return m_accountFeedbackMsg; }
    QString accountFeedbackText() const { return m_accountFeedbackMsg.value_or(QString()); }
    bool hasAccountFeedback() const { return m_accountFeedbackMsg && !m_accountFeedbackMsg->isEmpty(); }

    bool didAutoSyncHubOnOpen() const { return m_didAutoSyncHubOnOpen; }
    bool showPersonalVoiceSheet() const { return m_showPersonalVoiceSheet; }
    void setShowPersonalVoiceSheet(bool v);

    QString title() const;

    // ---- Sheet ----
    // Each time the sheet comes on screen (the personal-voice sheet closing over it counts).
    Q_INVOKABLE void appear();
    // The sheet is going away: the secrets typed into it are dropped at once.
    Q_INVOKABLE void disappear();
    // Light haptic, asks the view to close at once, and runs action kDismissDelay later, also when this
    // controller is gone by then.
    void dismissAndRun(std::function<void()> action);
    // From QML: callback is a function (the presenter's handler, which outlives the sheet), called
    // with argument when it is not undefined.
    Q_INVOKABLE void dismissAndRun(const QJSValue &callback, const QJSValue &argument = QJSValue());
    // Close buttons: light haptic and close.
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void openPersonalVoiceSheet();
    // The personal-voice sheet was dismissed: the settings sheet is on screen again.
    Q_INVOKABLE void personalVoiceSheetClosed();

    // ---- Hub card ----
    Q_INVOKABLE void toggleHub();
    Q_INVOKABLE void selectHubTab(const QString &id);

    // ---- Account card ----
    Q_INVOKABLE void googleSignIn();
    Q_INVOKABLE void cancelGoogleSignIn();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void registerAccount();
    Q_INVOKABLE void syncAccount();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void removeLinkedPc(const QString &pcId);
    Q_INVOKABLE void togglePasswordShown();

    // ---- Connection card ----
    // Before a new pairing starts: the next pairing adds a PC instead of replacing a saved one.
    Q_INVOKABLE void clearPendingReplace();
    // A tap on a saved PC's row: nothing for the current PC, else a light haptic and the switch.
    Q_INVOKABLE void selectSavedPc(const QString &pcId);
    Q_INVOKABLE void removeSavedPc(const QString &pcId);
    Q_INVOKABLE void wakePc();
    Q_INVOKABLE void unpair();

    // ---- Security card ----
    Q_INVOKABLE void registerDevice();
    // Starts the device list fetch (not awaited) and hands over to the devices sheet.
    Q_INVOKABLE void manageDevices(const QJSValue &openDevices);
    void manageDevices(std::function<void()> openDevices);

    // ---- Assistant brain ----
    Q_INVOKABLE void syncBrainDraftFromStore();
    Q_INVOKABLE void chooseBrainAgent();
    Q_INVOKABLE void chooseBrainApi();
    Q_INVOKABLE void changeProvider(const QString &provider);
    Q_INVOKABLE void saveBrainApiConfig();
    Q_INVOKABLE static QString defaultModel(const QString &provider) { return orloDefaultModel(provider); }

signals:
    void storeChanged();
    void langChanged();
    void brainChanged();
    void hubChanged();
    void identityChanged();
    void accountChanged();
    void appearanceChanged();
    // The sheet must close now.
    void dismissRequested();

private:
    enum class AccountAction { google, login, registration, sync, logout };
    void runAccountAction(AccountAction action);
    void setAccountFeedbackMsg(const std::optional<QString> &msg);
    void setIsSavingBrain(bool v);
    void toast(const QString &text);
    std::shared_ptr<OrloTimerSource> timers() const;

    QPointer<OrloAppStore> m_store;
    QString m_lang = QStringLiteral("en");
    std::shared_ptr<OrloTimerSource> m_timers;
    QList<QMetaObject::Connection> m_storeConnections;

    QString m_brainModeDraft = QStringLiteral("agent");
    QString m_apiProviderDraft = QStringLiteral("gemini");
    QString m_apiKeyDraft;
    QString m_apiModelDraft = QStringLiteral("gemini-2.5-flash");
    bool m_showApiKeyPlain = false;
    bool m_isSavingBrain = false;
    bool m_brainDraftInitialized = false;
    bool m_showAccountHubExpanded = false;
    int m_activeHubTab = 1;
    QString m_accountEmailDraft;
    QString m_accountPasswordDraft;
    QString m_accountNameDraft;
    bool m_showAccountPassword = false;
    std::optional<QString> m_accountFeedbackMsg;
    bool m_didAutoSyncHubOnOpen = false;
    bool m_showPersonalVoiceSheet = false;
    // Whose answer may end the save shown now: a newer save makes older answers stale.
    quint64 m_brainSaveSerial = 0;
};
