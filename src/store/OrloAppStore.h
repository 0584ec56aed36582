#pragma once

#include <QHashFunctions>

#include "platform/OrloPathMonitor.h"
#include "records/CloudLinkedPc.h"
#include "records/OrloConnectionKind.h"
#include "records/OrloConversation.h"
#include "records/OrloDeviceEntry.h"
#include "records/OrloMessage.h"
#include "records/OrloQrPayload.h"
#include "records/OrloServerSettings.h"
#include "records/OrloTierInfo.h"
#include "records/PendingFileAttachment.h"
#include "records/PendingImageAttachment.h"
#include "records/PendingVideoAttachment.h"
#include "records/PersonalVoiceEnrollResult.h"
#include "records/PersonalVoiceState.h"
#include "records/PersonalVoiceStepResult.h"
#include "records/SavedPcProfile.h"
#include "store/account/OrloAccountResult.h"
#include "store/account/OrloOneShotResult.h"
#include "store/account/OrloWebAuthSession.h"
#include "store/conversation/OrloJsonNumber.h"
#include "store/conversation/OrloMessageReader.h"
#include "store/conversation/OrloUploadTypes.h"
#include "store/OrloDownloadLimits.h"
#include "store/OrloFrameReading.h"
#include "store/OrloListModel.h"
#include "store/OrloSettingsSaveOutcome.h"
#include "store/OrloStoreTimings.h"
#include "store/OrloWebSocketSessionDelegate.h"
#include "store/voice/OrloPersonalVoiceResults.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class OrloPrefs;
class OrloVoiceController;
class OrloTtsProgressTracker;
class OrloRequestCore;
class OrloUrlOpener;
class QNetworkAccessManager;
class QEventLoop;
class QTimer;

// Extra request headers in the order they are sent.
using OrloHeaderList = QList<QPair<QByteArray, QByteArray>>;

// Where an answer came from, for what it may change: with a pairing key stored, a PC answer that was
// not sealed may update the chat, the status and the settings, but never the account, the linked
// PCs, the device lock or the tier.
enum class OrloAnswerOrigin {
    cloud,    // the cloud account service, at its own origin
    pcSealed, // the PC, in an envelope that opened with the pairing's key
    pcPlain,  // the PC, not sealed
};

// A JSON answer of the PC and whether it came sealed (a refusal counts as sealed when the PC's own
// error body did).
struct OrloJsonAnswer {
    std::optional<QJsonObject> object;
    bool sealed = false;
    OrloAnswerOrigin origin() const {
        return sealed ? OrloAnswerOrigin::pcSealed : OrloAnswerOrigin::pcPlain;
    }
};

// What a store is built from. Everything left empty is made by the store itself (settings over the
// standard defaults, a new speech controller, the platform's path monitor, the product's timings).
struct OrloAppStoreDeps {
    OrloPrefs *prefs = nullptr;             // the store becomes its parent when it has none
    OrloVoiceController *voice = nullptr;   // likewise
    bool makeVoice = true;                  // without a given controller: make one (false: none, for tests)
    OrloPathMonitor *pathMonitor = nullptr; // likewise
    OrloStoreTimings timings;
    std::optional<QStringList> deviceLanguages; // the device's preferred languages; the system's when unset
    std::optional<QString> deviceName;          // the phone's name; the host name when unset
};

// The one application store: everything more than one screen shows, the PC link (HTTP core,
// WebSocket, poll loop, network monitor) and the operations the views call. Lives on the GUI thread
// for the life of the process; every published value has its own change signal, which fires only
// when the value really changes.
class OrloAppStore : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("records/OrloPrefs.h")

    Q_PROPERTY(OrloPrefs *prefs READ prefs CONSTANT)
    Q_PROPERTY(QObject *voice READ voiceObject CONSTANT)
    Q_PROPERTY(QObject *ttsProgress READ ttsProgressObject CONSTANT)
    Q_PROPERTY(QList<OrloMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(OrloListModel *messagesModel READ messagesModel CONSTANT)
    Q_PROPERTY(QList<OrloConversation> conversations READ conversations NOTIFY conversationsChanged)
    Q_PROPERTY(OrloListModel *conversationsModel READ conversationsModel CONSTANT)
    Q_PROPERTY(OrloListModel *savedPcsModel READ savedPcsModel CONSTANT)
    Q_PROPERTY(QString activeCid READ activeCid WRITE setActiveCid NOTIFY activeCidChanged)
    Q_PROPERTY(QString activeTitle READ activeTitle WRITE setActiveTitle NOTIFY activeTitleChanged)
    Q_PROPERTY(bool serverBusy READ serverBusy WRITE setServerBusy NOTIFY serverBusyChanged)
    Q_PROPERTY(QString statusText READ statusText WRITE setStatusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString serverState READ serverState WRITE setServerState NOTIFY serverStateChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(QString activeEndpointLabel READ activeEndpointLabel WRITE setActiveEndpointLabel NOTIFY
                   activeEndpointLabelChanged)
    Q_PROPERTY(OrloConnectionKind connectionKind READ connectionKind NOTIFY connectionKindChanged)
    Q_PROPERTY(QString connectionKindName READ connectionKindName NOTIFY connectionKindChanged)
    Q_PROPERTY(OrloServerSettings serverSettings READ serverSettings NOTIFY serverSettingsChanged)
    Q_PROPERTY(QString toastMessage READ toastText NOTIFY toastMessageChanged)
    Q_PROPERTY(QList<PendingImageAttachment> pendingAttachments READ pendingAttachments NOTIFY
                   pendingAttachmentsChanged)
    Q_PROPERTY(bool hasPendingVideo READ hasPendingVideo NOTIFY pendingVideoChanged)
    Q_PROPERTY(bool hasPendingFile READ hasPendingFile NOTIFY pendingFileChanged)
    // The staged images as rows keyed by id ("attachmentId", and "image" as an image://orlo/staged/
    // URL), and the staged video and file as null or a small map (see pendingVideoInfo()).
    Q_PROPERTY(OrloListModel *pendingAttachmentsModel READ pendingAttachmentsModel CONSTANT)
    Q_PROPERTY(QVariant pendingVideoInfo READ pendingVideoInfo NOTIFY pendingVideoChanged)
    Q_PROPERTY(QVariant pendingFileInfo READ pendingFileInfo NOTIFY pendingFileChanged)
    Q_PROPERTY(bool isCompressingVideo READ isCompressingVideo WRITE setIsCompressingVideo NOTIFY
                   isCompressingVideoChanged)
    Q_PROPERTY(QVariant videoUploadProgress READ videoUploadProgressValue NOTIFY videoUploadProgressChanged)
    Q_PROPERTY(QVariant fileUploadProgress READ fileUploadProgressValue NOTIFY fileUploadProgressChanged)
    Q_PROPERTY(QVariantMap downloadedFileUrls READ downloadedFileUrlMap NOTIFY downloadedFileUrlsChanged)
    Q_PROPERTY(QStringList downloadingFileIds READ downloadingFileIdList NOTIFY downloadingFileIdsChanged)
    Q_PROPERTY(QVariant activeReplyQuote READ activeReplyQuoteValue WRITE setActiveReplyQuoteValue NOTIFY
                   activeReplyQuoteChanged)
    Q_PROPERTY(QStringList imageCacheIds READ imageCacheIds NOTIFY imageCacheChanged)
    Q_PROPERTY(QList<OrloDeviceEntry> devicesList READ devicesList NOTIFY devicesListChanged)
    Q_PROPERTY(bool isAccountBusy READ isAccountBusy WRITE setIsAccountBusy NOTIFY isAccountBusyChanged)
    Q_PROPERTY(bool isDevicesBusy READ isDevicesBusy WRITE setIsDevicesBusy NOTIFY isDevicesBusyChanged)
    Q_PROPERTY(PersonalVoiceState personalVoiceState READ personalVoiceState NOTIFY personalVoiceStateChanged)
    Q_PROPERTY(bool isPersonalVoiceBusy READ isPersonalVoiceBusy WRITE setIsPersonalVoiceBusy NOTIFY
                   isPersonalVoiceBusyChanged)
    Q_PROPERTY(QVariant requestedSettingsHubTab READ requestedSettingsHubTabValue WRITE
                   setRequestedSettingsHubTabValue NOTIFY requestedSettingsHubTabChanged)
    Q_PROPERTY(OrloTierInfo tierInfo READ tierInfo NOTIFY tierInfoChanged)
    // A pairing that arrived by link and waits for the user's yes: name and addresses only (never
    // the token or key); an empty map when none waits.
    Q_PROPERTY(QVariantMap pendingPairing READ pendingPairingMap NOTIFY pendingPairingChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    // Empty while the keyring works; otherwise a plain sentence that the pairing cannot be kept.
    Q_PROPERTY(QString secureStoreNotice READ secureStoreNotice NOTIFY secureStoreNoticeChanged)
    // Account and devices: the linked PCs and the PC's phones as list models, and whether a browser
    // sign-in waits for its callback.
    Q_PROPERTY(OrloListModel *linkedPcsModel READ linkedPcsModel CONSTANT)
    Q_PROPERTY(OrloListModel *devicesModel READ devicesModel CONSTANT)
    Q_PROPERTY(bool isGoogleSignInWaiting READ isGoogleSignInWaiting NOTIFY isGoogleSignInWaitingChanged)
    // The UI language code (effectiveLang()) that views translate with; signalled when it changes.
    Q_PROPERTY(QString uiLang READ effectiveLang NOTIFY uiLangChanged)

public:
    explicit OrloAppStore(OrloPrefs *prefs = nullptr, OrloVoiceController *voice = nullptr,
                          QObject *parent = nullptr);
    explicit OrloAppStore(const OrloAppStoreDeps &deps, QObject *parent = nullptr);
    ~OrloAppStore() override;

    // ---- Published state: readers ----
    OrloPrefs *prefs() const { return m_prefs; }
    OrloVoiceController *voice() const { return m_voice; }
    QObject *voiceObject() const;
    OrloTtsProgressTracker *ttsProgress() const { return m_ttsProgress; }
    QObject *ttsProgressObject() const;
    const QList<OrloMessage> &messages() const { return m_messagesModel->items(); }
    OrloListModel *messagesModel() const;
    const QList<OrloConversation> &conversations() const { return m_conversations; }
    OrloListModel *conversationsModel() const;
    // The saved PCs with one profile per sanitized id (the first in stored order; an empty id counts
    // as "default"): what the PC switchers show. savedPcsModel holds it, with each row's scopeId.
    static QList<SavedPcProfile> dedupedSavedPcs(const QList<SavedPcProfile> &saved);
    QList<SavedPcProfile> dedupedSavedPcs() const;
    OrloListModel *savedPcsModel() const;
    QString activeCid() const { return m_activeCid; }
    QString activeTitle() const { return m_activeTitle; }
    bool serverBusy() const { return m_serverBusy; }
    QString statusText() const { return m_statusText; }
    QString serverState() const { return m_serverState; }
    bool connected() const { return m_connected; }
    QString activeEndpointLabel() const { return m_activeEndpointLabel; }
    OrloConnectionKind connectionKind() const { return m_connectionKind; }
    QString connectionKindName() const;
    const OrloServerSettings &serverSettings() const { return m_serverSettings; }
    std::optional<QString> toastMessage() const { return m_toastMessage; }
    QString toastText() const { return m_toastMessage.value_or(QString()); }
    const QList<PendingImageAttachment> &pendingAttachments() const { return m_pendingAttachments; }
    const std::optional<PendingVideoAttachment> &pendingVideo() const { return m_pendingVideo; }
    bool hasPendingVideo() const { return m_pendingVideo.has_value(); }
    const std::optional<PendingFileAttachment> &pendingFile() const { return m_pendingFile; }
    bool hasPendingFile() const { return m_pendingFile.has_value(); }
    OrloListModel *pendingAttachmentsModel() const;
    // Null, or {"name", "size", "hasThumbnail", "thumbnail"}: the thumbnail's image URL (with the
    // video's id as a revision, so a newly staged video is not shown from the old picture), "" when
    // the video has none.
    QVariant pendingVideoInfo() const;
    // Null, or {"name", "size"}.
    QVariant pendingFileInfo() const;
    bool isCompressingVideo() const { return m_isCompressingVideo; }
    std::optional<double> videoUploadProgress() const { return m_videoUploadProgress; }
    QVariant videoUploadProgressValue() const;
    std::optional<double> fileUploadProgress() const { return m_fileUploadProgress; }
    QVariant fileUploadProgressValue() const;
    const QHash<QString, QUrl> &downloadedFileUrls() const { return m_downloadedFileUrls; }
    QVariantMap downloadedFileUrlMap() const;
    const QSet<QString> &downloadingFileIds() const { return m_downloadingFileIds; }
    QStringList downloadingFileIdList() const;
    const std::optional<OrloMessage> &activeReplyQuote() const { return m_activeReplyQuote; }
    QVariant activeReplyQuoteValue() const;
    const QHash<QString, QImage> &imageCache() const { return m_imageCache; }
    QStringList imageCacheIds() const;
    const QList<OrloDeviceEntry> &devicesList() const { return m_devicesList; }
    bool isAccountBusy() const { return m_isAccountBusy; }
    bool isDevicesBusy() const { return m_isDevicesBusy; }
    const PersonalVoiceState &personalVoiceState() const { return m_personalVoiceState; }
    bool isPersonalVoiceBusy() const { return m_isPersonalVoiceBusy; }
    std::optional<int> requestedSettingsHubTab() const { return m_requestedSettingsHubTab; }
    QVariant requestedSettingsHubTabValue() const;
    const OrloTierInfo &tierInfo() const { return m_tierInfo; }
    const std::optional<OrloQrPayload> &pendingPairing() const { return m_pendingPairing; }
    QString secureStoreNotice() const { return m_secureStoreNotice; }
    QVariantMap pendingPairingMap() const;

    // ---- Published state: writers (each emits only when the value really changes) ----
    void setMessages(const QList<OrloMessage> &value);
    void setConversations(const QList<OrloConversation> &value);
    void setActiveCid(const QString &value);
    void setActiveTitle(const QString &value);
    void setServerBusy(bool value);
    void setStatusText(const QString &value);
    void setServerState(const QString &value);
    void setConnected(bool value);
    void setActiveEndpointLabel(const QString &value);
    void setConnectionKind(OrloConnectionKind value);
    void setServerSettings(const OrloServerSettings &value);
    void setToastMessage(const std::optional<QString> &value);
    void setPendingAttachments(const QList<PendingImageAttachment> &value);
    void setPendingVideo(const std::optional<PendingVideoAttachment> &value);
    void setPendingFile(const std::optional<PendingFileAttachment> &value);
    void setIsCompressingVideo(bool value);
    void setVideoUploadProgress(std::optional<double> value);
    void setFileUploadProgress(std::optional<double> value);
    void setDownloadedFileUrls(const QHash<QString, QUrl> &value);
    void setDownloadingFileIds(const QSet<QString> &value);
    void setActiveReplyQuote(const std::optional<OrloMessage> &value);
    void setActiveReplyQuoteValue(const QVariant &value); // an OrloMessage, or null to clear
    void setImageCache(const QHash<QString, QImage> &value);
    void insertCachedImage(const QString &id, const QImage &image);
    // Marks a cached picture as just used (a tile shows it), so it is the last to leave the cache.
    void touchCachedImage(const QString &id);
    void setDevicesList(const QList<OrloDeviceEntry> &value);
    void setIsAccountBusy(bool value);
    void setIsDevicesBusy(bool value);
    void setPersonalVoiceState(const PersonalVoiceState &value);
    void setIsPersonalVoiceBusy(bool value);
    void setRequestedSettingsHubTab(std::optional<int> value);
    void setRequestedSettingsHubTabValue(const QVariant &value); // an int, or null to clear
    void setTierInfo(const OrloTierInfo &value);

    // ---- Creation, start and language ----
    // Starts the PC link once; every later call does nothing.
    Q_INVOKABLE void start();
    // The shown version: the application version, else "1.0.45".
    static QString appVersion();
    // One of "en", "vi", "fr", "de", "ja", "ko", "zh" by prefix of the trimmed, lower-cased text.
    static QString normalizeLang(const QString &value);
    // The override's language when one is set ("auto" and "system" are none), else the device's.
    QString resolveDeviceLang(const QString &override) const;
    static QString defaultIdleText(const QString &lang);
    static QString defaultSessionTitle(const QString &lang);
    const OrloStoreTimings &timings() const { return m_timings; }
    // The phone's name as the PC is told it.
    QString deviceName() const { return m_deviceName; }

    // ---- HTTP request core ----
    // Sends to the PC's candidate addresses in turn; the answer's bytes for 2xx, a failure object
    // (as JSON bytes) for 4xx and 501 when Accept is exactly "application/json", nothing otherwise.
    // A larger answer than maxBodyBytes (negative: the JSON answer limit) is refused: nothing comes back
    // for it, and it is cut off as soon as its Content-Length says so or its bytes pass the limit.
    QCoro::Task<std::optional<QByteArray>>
    requestRawData(QString method, QString pathAndQuery, std::optional<QByteArray> body,
                   std::optional<QString> contentType, bool includeToken, double timeoutSec,
                   QString acceptHeader, OrloHeaderList extraHeaders = {}, bool allowLongLanTimeout = false,
                   qint64 maxBodyBytes = -1);
    // Largest JSON answer, picture, file and spoken reply taken from the PC, and the image cache's bound.
    const OrloDownloadLimits &downloadLimits() const { return m_downloadLimits; }
    void setDownloadLimits(const OrloDownloadLimits &limits) { m_downloadLimits = limits; }
    // JSON body (sealed when a valid key is stored) and JSON answer (opened when it is an envelope).
    // With a valid key, a body that cannot be sealed is not sent at all: the result is nothing.
    QCoro::Task<std::optional<QJsonObject>>
    requestJson(QString method, QString pathAndQuery, std::optional<QJsonObject> bodyDict, bool includeToken,
                double timeoutSec, bool encryptIfEnabled = true, OrloHeaderList extraHeaders = {},
                bool allowLongLanTimeout = false);
    // requestJson, telling whether the answer came sealed. A secret body (a password, the account
    // session token) that is not sealed goes only to https addresses; with none, nothing is sent.
    QCoro::Task<OrloJsonAnswer> requestJsonAnswer(QString method, QString pathAndQuery,
                                                  std::optional<QJsonObject> bodyDict, bool includeToken,
                                                  double timeoutSec, bool encryptIfEnabled,
                                                  OrloHeaderList extraHeaders, bool allowLongLanTimeout,
                                                  bool secretBody);
    // Whether an answer of this origin may set who the user is (account, linked PCs, lock, tier).
    bool identityTrusted(OrloAnswerOrigin origin) const;
    // The base URLs in the order they are tried now.
    QStringList orderedCandidates() const;
    // "http://host:port/" -> "host:port".
    static QString endpointLabel(const QString &baseUrl);
    // The one HTTP session of the store (no cookies, no cache, redirects not followed).
    QNetworkAccessManager *urlSession() const;

    // ---- PC WebSocket ----
    void connectWebSocket();
    void disconnectWebSocket();
    void scheduleWebSocketReconnect();
    static std::optional<QUrl> buildWebSocketUrl(const QString &baseUrl, const QString &token);
    void handleWebSocketDrop(const QString &failedBase);
    void startWebSocketPingLoop(OrloWebSocketSessionDelegate *task);
    // One frame as received from the PC's socket (text as UTF-8, or binary): marks the link alive and
    // applies what it carries.
    void applyWebSocketMessage(const QByteArray &bytes, const QString &baseUrl);
    bool wsReconnectPending() const;
    int wsReconnectDelayMs() const; // the wait of the pending reconnect, -1 when none

    // ---- Network monitor, poll loop and state refresh ----
    void startNetworkMonitor();
    void startPollingLoop();
    QCoro::Task<> refreshStateOnce();
    bool pollLoopRunning() const { return m_pollTimer != nullptr && m_pollRunning; }
    // One path update as the monitor delivers it.
    void applyPathUpdate(OrloConnectionKind kind);

    // ---- Applying the PC's state, settings sync and security metadata ----
    void applyStateDict(const QJsonObject &state, OrloAnswerOrigin origin = OrloAnswerOrigin::pcPlain);
    void applySettingsAndStatusOnly(const QJsonObject &state);
    void updateServerSettings(const QJsonObject &changes);
    Q_INVOKABLE void updateServerSettings(const QVariantMap &changes);
    // The local half of updateServerSettings: the mirror (and the phone's theme and language) at once.
    void applyServerSettingsLocally(const QJsonObject &changes);
    // A settings change whose outcome the user is told (the assistant brain): sent to the PC, and
    // applied to the mirror only when the PC answers "ok" true; the model API key counts as set only
    // then (the PC's "orlo_api_key_set" when it says). The key leaves the phone only sealed or to an
    // https address; otherwise nothing is sent.
    QCoro::Task<OrloSettingsSaveOutcome> saveServerSettingsConfirmed(QJsonObject changes);
    // Whether a secret setting may be sent now: a valid pairing key, or an https address of the PC.
    bool canSendSecretSettings() const;
    void applySettingsFields(const QJsonObject &state);
    void applyTierAndSecurityMetadata(const QJsonObject &answer,
                                      OrloAnswerOrigin origin = OrloAnswerOrigin::pcPlain);

    // ---- Switching PCs, reconnect, unpairing, toasts ----
    Q_INVOKABLE QString effectiveLang() const;
    Q_INVOKABLE void switchPairedPc(const QString &pcId);
    Q_INVOKABLE void reconnect(bool syncAccountAndDevice = true);
    Q_INVOKABLE void unpairDevice();
    QCoro::Task<> pushPairedDeviceAndAccountSync();
    Q_INVOKABLE void showToast(const QString &message);

    // ---- Pairing by link: nothing is stored or sent until the user says yes ----
    // Holds a payload that came by link; replaces one that was waiting.
    void offerPendingPairing(const OrloQrPayload &payload);
    // Saves and connects the waiting pairing and shows the paired toast; false when none waited.
    Q_INVOKABLE bool confirmPendingPairing();
    Q_INVOKABLE void rejectPendingPairing();

    // ---- Connection test ----
    // GET "/api/ping" on each address in turn, no token; the first that answers {"ok": true} wins.
    QCoro::Task<std::optional<QString>> testPing(QStringList urls);
    Q_INVOKABLE void testPingForQml(const QStringList &urls); // answers with testPingFinished
    // The addresses the winning ping reported. They are not trusted for the pairing in force; they
    // complete the pairing made next with the tested address (taken by reconnect()).
    struct PingDiscovery {
        QString baseUrl;
        QString lanUrl;
        QString tsUrl;
        QString extUrl;
        bool operator==(const PingDiscovery &) const = default;
    };
    const std::optional<PingDiscovery> &pingDiscovery() const { return m_pingDiscovery; }
    void syncDiscoveredUrlsFromPing(const QJsonObject &answer, const QString &baseUrl);

    // ---- Lenient number readers (shared with the conversation engine) ----
    static qint64 intVal(const QJsonValue &value) { return OrloJsonNumber::intVal(value); }
    static double doubleVal(const QJsonValue &value) { return OrloJsonNumber::doubleVal(value); }

    // ---- Link state (not published) ----
    bool isStarted = false;
    std::optional<QString> stickyBaseUrl;
    std::optional<QString> activeVideoUploadId;
    bool videoUploadCancelled = false;
    std::optional<QString> activeFileUploadId;
    bool fileUploadCancelled = false;
    QPointer<OrloWebSocketSessionDelegate> wsTask; // the current attempt
    bool wsConnected = false;
    double wsBackoffSec = 1.0;
    QUuid activeToastToken = QUuid::createUuid();
    bool bootTtsPrimed = false;
    QSet<qint64> playedTtsIds;
    QList<qint64> ttsQueue;
    bool isFetchingOrPlayingTtsQueue = false;
    int ttsPlaybackEpoch = 0;
    QHash<QString, QList<OrloMessage>> optimisticUserMessages;
    QSet<QString> fetchingImageIds;
    QDeadlineTimer settingsGuardUntil{0}; // expired: PC settings are taken
    QSet<QString> pinnedCids;
    QString lastServerLang;
    QString lastServerTheme;
    int activePairingEpoch = 0;
    QString lastScopeKey;

    // ---- Conversation engine ----
    // (operations and state of sending, conversations, attachments, speech and playback; defined in
    // src/store/conversation/)
    QList<OrloMessage> parseMessages(const QJsonArray &items) const;
    void rebuildMessagesWithOptimistic(const QList<OrloMessage> &serverMsgs, const QString &cid);
    // Shows the messages last read from the PC, of which the first `unchanged` are as they were at the
    // last read, followed by the conversation's optimistic messages.
    void showServerMessages(qsizetype unchanged, const QString &cid);
    Q_INVOKABLE void fetchImageIfNeeded(const QString &imageId);
    void playNextQueuedTts();
    // Spoken-reply queue (conversation/OrloAppStoreSpokenReplies.cpp).
    void enqueueTtsPlayback(qint64 ttsId);
    Q_INVOKABLE void stopTtsPlayback();
    Q_INVOKABLE void replayTts(const OrloMessage &message);
    // Makes every clip still being fetched stale (it will never play) and empties the queue, without
    // stopping a clip that already plays. For cancel, speech start, PC switch and reconnect.
    void invalidatePendingPlayback();
    Q_INVOKABLE void loadConversations();
    void hydrateScopedSessionCache();
    Q_INVOKABLE void clearPendingFile();
    // Sending typed text with what is staged (conversation/OrloAppStoreSend.cpp). True when the send
    // was taken (the staged items and the quote went with it); false when there was nothing to send
    // or no PC is paired (then everything stays staged and the not-paired toast shows).
    Q_INVOKABLE bool sendText(const QString &text);
    // Voice input, cancel and wake (conversation/OrloAppStoreVoice.cpp).
    Q_INVOKABLE void sendVoiceTranscript(const QString &transcript);
    // What a send says when no pairing is known: that none exists, or that the keyring holding it is
    // locked (then pairing again is not what is needed).
    QString unpairedSendToast() const;
    // Stops listening (sending what was heard) or starts it; continuous: none for the stored setting.
    void startOrStopVoice(std::optional<bool> continuous = std::nullopt);
    Q_INVOKABLE void startOrStopVoiceForQml(const QVariant &continuous = QVariant()); // bool or null
    Q_INVOKABLE void cancelGeneration();
    Q_INVOKABLE void wakeDesktop();
    // The voice send's optimistic id from the clock: like optimisticIdFromClock, but -2 for a zero.
    static qint64 voiceOptimisticIdFromClock(double nowSec);
    // A negative id for an optimistic message from the clock (seconds since 1970); never 0.
    static qint64 optimisticIdFromClock(double nowSec);
    // The clock's id (the voice send's form when spoken), moved down while it equals one still in use
    // or the last one given.
    qint64 nextOptimisticId(double nowSec, bool spoken = false);
    static QList<OrloConversation> parseConversations(const QJsonArray &items,
                                                      const QSet<QString> &pinnedSet);
    // Conversation list operations (conversation/OrloAppStoreConversations.cpp).
    Q_INVOKABLE void createConversation(const QString &title = QString());
    Q_INVOKABLE void selectConversation(const QString &cid);
    Q_INVOKABLE void pinConversation(const QString &cid, const QVariant &pinned = QVariant()); // bool or null
    Q_INVOKABLE void renameConversation(const QString &cid, const QString &title);
    Q_INVOKABLE void starConversation(const QString &cid, bool starred);
    Q_INVOKABLE void archiveConversation(const QString &cid, bool archived);
    Q_INVOKABLE void deleteConversation(const QString &cid);
    // Staging (conversation/OrloAppStoreStaging.cpp).
    Q_INVOKABLE void addPendingImage(const QImage &image);
    Q_INVOKABLE void addPendingImageFromFile(const QUrl &url);
    void removePendingImage(const QUuid &id);
    Q_INVOKABLE void removePendingImage(const QString &id);
    Q_INVOKABLE void stagePendingVideo(const QUrl &url);
    Q_INVOKABLE void clearPendingVideo();
    Q_INVOKABLE void stagePendingFile(const QUrl &url);
    Q_INVOKABLE void cancelVideoUpload();
    Q_INVOKABLE void cancelFileUpload();
    // The program quits: every upload whose send still runs is cancelled as the user's cancel does
    // (the PC is told to abort it), the temporary copies of those sends are deleted, and the next start
    // is left a note naming what was not sent. Runs the event loop until the PC has answered the aborts,
    // at most `bound`. The names of what was stopped (those the user had cancelled already excluded).
    QStringList stopUploadsForQuit(std::chrono::milliseconds bound);
    // Tells, once, what the last quit stopped (start() calls it).
    void showUploadsStoppedAtQuitNotice();
    // Uploads (conversation/OrloAppStoreUploads.cpp). The video and file uploads belong to the upload
    // of their kind that is current when they start.
    QCoro::Task<std::optional<QString>> uploadImageBytes(QByteArray bytes);
    QCoro::Task<OrloUploadResult> uploadVideoFile(QUrl url, std::optional<QImage> thumbnail, QString caption,
                                                  QString targetMode, QString cid);
    QCoro::Task<OrloUploadResult> uploadGeneralFile(QUrl url, QString fileName, QString mime, qint64 fileSize,
                                                    QString caption, QString targetMode, QString cid);
    QCoro::Task<OrloUploadResult> uploadVideoChunksParallel(QUrl url, QString uploadId, qint64 totalBytes,
                                                            qint64 chunkSize, qint64 totalChunks,
                                                            QString targetMode, QString cid);
    QCoro::Task<OrloUploadResult> uploadFileChunksParallel(QUrl url, QString uploadId, qint64 totalBytes,
                                                           qint64 chunkSize, qint64 totalChunks,
                                                           QString targetMode, QString cid);
    QCoro::Task<OrloUploadResult> uploadVideoLegacySingleShot(QUrl url, QString mime, QString caption,
                                                              QString targetMode, QString cid,
                                                              std::optional<QString> thumbB64);
    QCoro::Task<OrloUploadResult> uploadFileSingleShot(QUrl url, QString fileName, QString mime,
                                                       QString caption, QString targetMode, QString cid);
    QString formatVideoLimitError(const std::optional<QJsonObject> &resp) const;
    QString formatFileLimitError(const std::optional<QJsonObject> &resp) const;
    // A new upload of the kind becomes the current one (its cancel flag cleared).
    OrloUploadTicketPtr beginUpload(OrloUploadKind kind);
    OrloUploadTicketPtr currentUpload(OrloUploadKind kind) const;
    OrloUploadIo makeUploadIo(const OrloUploadTicketPtr &ticket);
    // The wait between chunk attempts (0.5 s); tests shorten it.
    void setUploadRetryWait(std::chrono::milliseconds wait) { m_uploadRetryWait = wait; }
    // Image fetch and file download (conversation/OrloAppStoreMedia.cpp).
    QCoro::Task<std::optional<QUrl>> downloadFileAttachment(OrloFileAttachment file);
    Q_INVOKABLE void downloadFileAttachmentForQml(const QString &fileId, const QString &name);

    // ---- Account and devices ----
    // (cloud account, sign-in, linked PCs, phone registry; defined in src/store/account/)
    // Cloud account client (account/OrloAppStoreCloud.cpp). Origins are settings with a built default.
    static QString cloudBaseUrl();
    static QString authOriginBase();
    // Never fails otherwise than by its result object ("ok" false with "http_code", "auth_error",
    // "network_error", "error", "message", "detail" as far as they apply).
    QCoro::Task<QJsonObject> performCloudHttpJson(QString baseUrl, QString method, QString pathAndQuery,
                                                  std::optional<QJsonObject> bodyDict, double timeoutSec);
    // Nothing is taken from an answer whose origin may not set the account (see identityTrusted).
    void applyAccountAuthResponse(const QJsonObject &answer, const QString &fallbackEmail,
                                  const QString &fallbackDisplayName,
                                  OrloAnswerOrigin origin = OrloAnswerOrigin::cloud);
    // E-mail account: the PC first, the cloud when the PC gives no answer (account/OrloAppStoreAccount.cpp).
    QCoro::Task<OrloAccountResult> accountLogin(QString email, QString password);
    QCoro::Task<OrloAccountResult> accountRegister(QString email, QString password, QString displayName);
    QCoro::Task<OrloAccountResult> accountLogout();
    QCoro::Task<OrloAccountResult> accountSync();
    // Removes a PC from the saved and the linked lists, and unlinks it from the signed-in account.
    QCoro::Task<OrloAccountResult> removeSavedOrLinkedPc(QString pcId);
    // Google sign-in in the system browser (account/OrloAppStoreGoogle.cpp). A ticket that arrives by
    // link is exchanged only for a sign-in that this program started and that still waits.
    QCoro::Task<OrloAccountResult> accountGoogleSignIn();
    QCoro::Task<OrloAccountResult> exchangeGoogleTicket(QString ticket, bool replaceOldest = false);
    struct AuthCallbackParams {
        QString ticket;
        QString error;
        bool operator==(const AuthCallbackParams &) const = default;
    };
    static AuthCallbackParams parseAuthCallbackParams(const QUrl &url);
    // Hands a callback of the "ovalin" scheme to the waiting sign-in; false when none waits.
    bool completeWebAuthSession(const QUrl &callbackUrl);
    Q_INVOKABLE void cancelGoogleSignIn();
    bool isGoogleSignInWaiting() const { return webAuthContinuation != nullptr; }
    // The browser opener (the system's unless set) and how long a sign-in waits for its callback.
    void setUrlOpener(OrloUrlOpener *opener);
    OrloUrlOpener *urlOpener() const;
    void setGoogleSignInTimeoutMs(int ms);
    int googleSignInTimeoutMs() const { return m_googleSignInTimeoutMs; }
    // Phone registry on the PC (account/OrloAppStoreDevices.cpp).
    QCoro::Task<> registerPairedDevice();
    QCoro::Task<> syncAccountToPairedPc();
    QCoro::Task<OrloAccountResult> fetchDevices();
    QCoro::Task<OrloAccountResult> registerCurrentDevice();
    QCoro::Task<OrloAccountResult> revokeDevice(QString deviceId);

    // Feedback (account/OrloAppStoreFeedback.cpp): the paired PC first, then the cloud service.
    QCoro::Task<OrloAccountResult> sendFeedback(QString topic, QString contact, QString message);
    // The body both receive: trimmed texts, "general" for an empty topic, and the UI language.
    static QJsonObject feedbackBody(const QString &topic, const QString &contact, const QString &message,
                                    const QString &lang);

    // ---- Personal voices on the PC ----
    // "X-Orlo-Accept-E2EE" when a valid key is stored, so the PC seals its answers too.
    OrloHeaderList personalVoiceExtraHeaders() const;
    QCoro::Task<std::optional<PersonalVoiceState>> fetchPersonalVoices();
    QCoro::Task<PersonalVoiceChallengeOutcome> createPersonalVoiceChallenge(QString lang, bool ownerOrConsent,
                                                                            bool noImpersonationOrFraud,
                                                                            bool contentResponsibilityAndLaw);
    QCoro::Task<PersonalVoiceStepResult> enrollPersonalVoiceStep(QString challengeId, qint64 stepIndex,
                                                                 QString displayName, QByteArray wavData,
                                                                 bool setAsDefault);
    QCoro::Task<PersonalVoiceEnrollResult> enrollPersonalVoice(QString challengeId, QString displayName,
                                                               QByteArray wavData, bool setAsDefault);
    QCoro::Task<PersonalVoiceActionResult> selectPersonalVoice(QString voiceKey);
    QCoro::Task<PersonalVoicePreviewResult> previewPersonalVoice(QString voiceKey, QString lang);
    QCoro::Task<PersonalVoiceActionResult> deletePersonalVoice(QString voiceId);
    QString personalVoiceErrorMessage(const QString &code, const std::optional<QJsonObject> &resp,
                                      const QString &lang) const;
    static std::optional<PersonalVoiceItem> parsePersonalVoiceItem(const QJsonObject &obj);
    static std::optional<PersonalVoiceChallengeStep> parsePersonalVoiceChallengeStep(const QJsonObject &obj);
    // Busy while any personal-voice call that changes state runs, nested refetches included.
    void beginPersonalVoiceBusy();
    void endPersonalVoiceBusy();
    static QList<OrloDeviceEntry> parseDeviceEntries(const QJsonValue &devices, const QString &ownDeviceId);
    // Lists for QML, beside the plain values.
    OrloListModel *linkedPcsModel() const;
    OrloListModel *devicesModel() const;
    // QML entry points; each answers with accountOperationFinished or devicesOperationFinished
    // (account/OrloAppStoreAccountQml.cpp).
    Q_INVOKABLE void accountLoginForQml(const QString &email, const QString &password);
    Q_INVOKABLE void accountRegisterForQml(const QString &email, const QString &password,
                                           const QString &displayName);
    Q_INVOKABLE void accountLogoutForQml();
    Q_INVOKABLE void accountSyncForQml();
    Q_INVOKABLE void accountGoogleSignInForQml();
    // Answers with accountOperationFinished("removePc", ...) and with savedPcRemovalFinished carrying
    // the returned ticket, so a caller can tell its own removal from another view's.
    Q_INVOKABLE int removeSavedOrLinkedPcForQml(const QString &pcId);
    Q_INVOKABLE void fetchDevicesForQml();
    Q_INVOKABLE void registerCurrentDeviceForQml();
    Q_INVOKABLE void revokeDeviceForQml(const QString &deviceId);
    // Busy state shared by overlapping calls: busy until the last of them ends.
    void beginAccountBusy();
    void endAccountBusy();
    void beginDevicesBusy();
    void endDevicesBusy();
    // Google sign-in state.
    QPointer<OrloWebAuthSession> activeWebAuthSession;
    std::shared_ptr<OrloOneShotResult<OrloWebAuthOutcome>> webAuthContinuation;
    QSet<QString> inflightGoogleTickets;
    QSet<QString> completedGoogleTickets;

signals:
    void messagesChanged();
    void conversationsChanged();
    void activeCidChanged();
    void activeTitleChanged();
    void serverBusyChanged();
    void statusTextChanged();
    void serverStateChanged();
    void connectedChanged();
    void activeEndpointLabelChanged();
    void connectionKindChanged();
    void serverSettingsChanged();
    void toastMessageChanged();
    void pendingAttachmentsChanged();
    void pendingVideoChanged();
    void pendingFileChanged();
    void isCompressingVideoChanged();
    void videoUploadProgressChanged();
    void fileUploadProgressChanged();
    void downloadedFileUrlsChanged();
    void downloadingFileIdsChanged();
    void activeReplyQuoteChanged();
    void imageCacheChanged();
    void devicesListChanged();
    void isAccountBusyChanged();
    void isDevicesBusyChanged();
    void personalVoiceStateChanged();
    void isPersonalVoiceBusyChanged();
    void requestedSettingsHubTabChanged();
    void tierInfoChanged();
    void pendingPairingChanged();
    void uiLangChanged();
    void secureStoreNoticeChanged();
    // The speech controller's recording, playback, clip, transcript or error changed.
    void voiceStateChanged();
    // A WebSocket reconnect was scheduled after this wait.
    void webSocketReconnectScheduled(int delayMs);
    // Answer of testPingForQml: the winning base URL, or "" when none answered.
    void testPingFinished(const QString &baseUrl);
    // Account and devices: a browser sign-in started or stopped waiting; answers of the QML entry
    // points (operation: "login", "register", "logout", "sync", "google", "removePc"; "fetch",
    // "register", "revoke").
    void isGoogleSignInWaitingChanged();
    void accountOperationFinished(const QString &operation, bool ok, const QString &message);
    void savedPcRemovalFinished(int ticket, bool ok, const QString &message);
    void devicesOperationFinished(const QString &operation, bool ok, const QString &message);

private:
    // One answer of the HTTP core: the bytes for the caller, whether they are a refusal the core built
    // and whether the PC's own part of them came sealed.
    struct RawAnswer {
        std::optional<QByteArray> bytes;
        bool isFailure = false;
        bool sealed = false;
    };
    QCoro::Task<RawAnswer> requestRawAnswer(QString method, QString pathAndQuery,
                                            std::optional<QByteArray> body,
                                            std::optional<QString> contentType, bool includeToken,
                                            double timeoutSec, QString acceptHeader,
                                            OrloHeaderList extraHeaders, bool allowLongLanTimeout,
                                            bool httpsOnly, qint64 maxBodyBytes = -1);
    void init(const OrloAppStoreDeps &deps);
    void initAccount();
    void forwardVoiceChanges();
    void syncSavedPcsModel();
    void refreshSecureStoreNotice();
    void onSecureStoreLockChanged();
    // The pairing the link runs with (addresses, id, token, key); empty while not paired.
    QString livePairingKey() const;
    // Says once what this start found not kept because the keyring stayed locked at the last quit.
    void showNotKeptNotice();
    QString cachedActiveTitle(const QString &lang) const;
    QString currentScopeKey() const;
    void pollCycleDue(int generation);
    QCoro::Task<> runPollCycle(int generation);
    QCoro::Task<> runStartTask();
    // Tells the PC to abort a chunked upload; the answer is not looked at.
    QCoro::Task<> sendUploadAbort(QString path, QString uploadId);
    QCoro::Task<> runReconnectTask(int epoch, bool syncAccountAndDevice);
    QCoro::Task<> runSettingsRequest(QJsonObject changes);
    void applyPendingPingDiscovery();
    // Leaves the old PC's session behind: drafts, link state, chat, conversation list and title.
    void clearSessionView();
    void onWebSocketOpen(OrloWebSocketSessionDelegate *task, const QString &baseUrl);
    void onWebSocketFrame(OrloWebSocketSessionDelegate *task, const QByteArray &bytes,
                          const QString &baseUrl);
    void onWebSocketLost(OrloWebSocketSessionDelegate *task, const QString &baseUrl);
    void onWebSocketPingDue(OrloWebSocketSessionDelegate *task);
    void applyMessagesAndReplies(const QJsonObject &state);
    // Emits uiLangChanged when effectiveLang() differs from the last value announced.
    void refreshUiLang();

    OrloPrefs *m_prefs = nullptr;
    OrloVoiceController *m_voice = nullptr;
    OrloTtsProgressTracker *m_ttsProgress = nullptr;
    QObject *m_ttsProgressObject = nullptr; // the same tracker, as QML sees it
    OrloPathMonitor *m_pathMonitor = nullptr;
    bool m_pathMonitorWired = false;
    OrloRequestCore *m_core = nullptr;
    OrloStoreTimings m_timings;
    std::optional<QStringList> m_deviceLanguages;
    QString m_deviceName;

    // The last message list read from the PC and what it read as: a state that repeats the list (every
    // poll while nothing happens) is not read again, and one that grew or shrank at its end reads only
    // the entries from the first change on. Reading is a pure function of the list.
    OrloMessageReader::ReadList m_lastServerRead;
    // How many leading rows of the shown list are m_lastServerRead's messages as they stand, or -1 when
    // the shown list was last set from elsewhere: an update then touches only the rows after them.
    qsizetype m_shownServerRows = -1;
    // The last socket frame and what it read as, for the same reason; reading depends only on the
    // text and the key.
    QByteArray m_lastFrameText;
    QString m_lastFrameKey;
    std::optional<QJsonObject> m_lastFrameObject;
    bool m_lastFrameOpened = false;
    // The last frame read with its list's layout (every frame but the small ones), kept so that the next
    // one parses only what differs in its message list (a plain frame's text is m_lastFrameText itself,
    // not a copy).
    std::shared_ptr<const OrloFrameSplice::Memory> m_lastFrameSplice;
    // Frames waiting to be applied, in arrival order, behind the one being read on a worker thread (only
    // those the socket had already read when its reading was held).
    struct QueuedFrame {
        QByteArray text;
        QString baseUrl;
        int epoch = 0;
    };
    QList<QueuedFrame> m_frameQueue;
    bool m_frameReading = false;
    // Counts the readings of m_lastServerRead, so that a reading made from an older one is known.
    quint64 m_readGeneration = 0;
    // The reading of the frame being applied, made ahead of the apply (on a worker for large frames).
    std::optional<OrloFrameReading> m_preRead;
    void applyQueuedFrames();
    // Holds the current socket's reading while a frame is read on a worker, so that a PC sending
    // faster than its frames are applied waits in TCP, not in a queue here.
    void holdWebSocketReading(bool held);
    void rememberFrame(const QByteArray &text, const QString &key, const OrloCrypto::ReceivedJson &received,
                       std::shared_ptr<const OrloFrameSplice::Memory> splice);
    void applyLastFrame(const QString &baseUrl);
    // Remembers a frame read through OrloFrameReading and applies it with its reading.
    void applyFrameReading(const QByteArray &text, const QString &key, const QString &baseUrl,
                           OrloFrameReading reading);
    QList<OrloConversation> m_conversations;
    QString m_activeCid;
    QString m_activeTitle;
    QString m_uiLang; // the last effectiveLang() announced
    bool m_serverBusy = false;
    QString m_statusText;
    QString m_serverState = QStringLiteral("idle");
    bool m_connected = false;
    QString m_activeEndpointLabel;
    OrloConnectionKind m_connectionKind = OrloConnectionKind::wifi;
    OrloServerSettings m_serverSettings;
    std::optional<QString> m_toastMessage;
    QList<PendingImageAttachment> m_pendingAttachments;
    std::optional<PendingVideoAttachment> m_pendingVideo;
    std::optional<PendingFileAttachment> m_pendingFile;
    bool m_isCompressingVideo = false;
    std::optional<double> m_videoUploadProgress;
    std::optional<double> m_fileUploadProgress;
    QHash<QString, QUrl> m_downloadedFileUrls;
    QSet<QString> m_downloadingFileIds;
    std::optional<OrloMessage> m_activeReplyQuote;
    QHash<QString, QImage> m_imageCache;
    QStringList m_imageCacheOrder; // the cache's ids, least recently used first
    OrloDownloadLimits m_downloadLimits;
    void trimImageCache();
    QList<OrloDeviceEntry> m_devicesList;
    bool m_isAccountBusy = false;
    bool m_isDevicesBusy = false;
    PersonalVoiceState m_personalVoiceState;
    bool m_isPersonalVoiceBusy = false;
    std::optional<int> m_requestedSettingsHubTab;
    OrloTierInfo m_tierInfo;
    std::optional<OrloQrPayload> m_pendingPairing;
    std::optional<PingDiscovery> m_pingDiscovery;
    QString m_secureStoreNotice;
    QString m_linkPairing; // livePairingKey() when the link was last (re)started

    OrloTypedListModel<OrloMessage, qint64> *m_messagesModel = nullptr;
    OrloTypedListModel<OrloConversation> *m_conversationsModel = nullptr;
    OrloTypedListModel<SavedPcProfile> *m_savedPcsModel = nullptr;
    OrloTypedListModel<PendingImageAttachment> *m_pendingAttachmentsModel = nullptr;

    // The socket of the current attempt and its ping, handshake and reconnect timers.
    QPointer<OrloWebSocketSessionDelegate> m_wsDelegate;
    QTimer *m_wsPingTimer = nullptr;
    QTimer *m_wsReconnectTimer = nullptr;
    bool m_wsPingAwaitingPong = false;
    qint64 m_wsPingReceivedMark = 0; // the socket's received bytes when the last ping went out
    // When the last ping check ran, and whether the socket's reading was held since: a period in which
    // this side did not read says nothing about the PC.
    QElapsedTimer m_wsPingClock;
    bool m_wsPingReadingHeld = false;
    // The poll loop: a generation per start, so that a replaced loop ends after its current cycle.
    QTimer *m_pollTimer = nullptr;
    int m_pollGeneration = 0;
    bool m_pollRunning = false;
    QTimer *m_toastTimer = nullptr;

    // Conversation engine (sending and uploads).
    OrloUploadTicketPtr m_videoUpload;
    OrloUploadTicketPtr m_fileUpload;
    // Every upload begun and still held by its send, for a quit meanwhile.
    QList<std::weak_ptr<OrloUploadTicket>> m_uploadTickets;
    int m_uploadAbortsInFlight = 0;
    QPointer<QEventLoop> m_quitAbortWait; // the quit's wait for the aborts' answers
    std::chrono::milliseconds m_uploadRetryWait{500};
    qint64 m_lastOptimisticId = 0;

    // Account and devices.
    QCoro::Task<OrloAccountResult> runGoogleTicketExchange(QString ticket, bool replaceOldest);
    // The PC's answer (with its origin), or the cloud's when the PC gives none. A secret body goes to
    // the PC only sealed or over https, else straight to the cloud.
    QCoro::Task<std::pair<QJsonObject, OrloAnswerOrigin>>
    accountAnswerPcFirst(QString path, QJsonObject body, double cloudTimeoutSec, bool secretBody);
    void onWebAuthSessionCompleted(OrloWebAuthSession *session, const OrloWebAuthOutcome &outcome);
    void setWebAuthContinuation(std::shared_ptr<OrloOneShotResult<OrloWebAuthOutcome>> value);
    OrloTypedListModel<CloudLinkedPc> *m_linkedPcsModel = nullptr;
    OrloTypedListModel<OrloDeviceEntry> *m_devicesModel = nullptr;
    QPointer<OrloUrlOpener> m_urlOpener;
    int m_googleSignInTimeoutMs = 5 * 60 * 1000;
    int m_accountBusyCount = 0;
    int m_devicesBusyCount = 0;
    int m_personalVoiceBusyCount = 0;
    int m_lastRemovalTicket = 0;
    QHash<QString, std::shared_ptr<OrloOneShotResult<OrloAccountResult>>> m_googleExchanges;
};
