/*
 * Holds the state the QML front end shows, and fills it at construction from stored preferences so
 * that a screen can be drawn before anything connects. Both constructors go through init(), which
 * settles ownership, builds the list models, loads the cached conversations and wires the change
 * signals; start() then opens the link if a PC is paired. State changes go through setters that
 * compare first and signal after, with list models updated before the signal. Language, pairing
 * and keyring changes come back in as signals from the preferences, and are compared with
 * remembered values so that only a real difference redraws or reconnects.
 */
#include "store/OrloAppStore.h"

#include "platform/OrloKeychainSecureStore.h"
#include "platform/OrloMemoryTrim.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloTtsProgressTracker.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloRequestCore.h"
#include "store/OrloWebSocketSessionDelegate.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaMethod>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace {

// Rows enough to fill a tall phone screen even when all are short, so the rest of a conversation goes
// in above the first row on screen (only the rows on screen are built, however many these are).
constexpr qsizetype kMessagesInsertedFirst = 16;

// "auto" and "system" are a choice of no particular language.
bool isNoLanguageChoice(const QString &value) {
    // " Auto " counts, as spaces and case are dropped first. An empty string does not, so callers
    // test for that separately.
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("auto") || v == QLatin1String("system");
}

// Stores the value and answers true only when it differs, which is the setters' cue to emit. The
// field is already new when the signal goes out, so a slot that reads it back gets the current
// value.
template <typename T> bool assignIfChanged(T &field, const T &value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

// The short form: only the preferences and the voice controller are given, and everything else
// keeps the defaults of OrloAppStoreDeps.
OrloAppStore::OrloAppStore(OrloPrefs *prefs, OrloVoiceController *voice, QObject *parent) : QObject(parent) {
    OrloAppStoreDeps deps;
    deps.prefs = prefs;
    deps.voice = voice;
    init(deps);
}

OrloAppStore::OrloAppStore(const OrloAppStoreDeps &deps, QObject *parent) : QObject(parent) {
    init(deps);
}

OrloAppStore::~OrloAppStore() {
    // Silence the socket of the current attempt before its owner goes.
    if (m_wsDelegate) {
        m_wsDelegate->close();
    }
}

// The order matters. The preferences must be in place before the models and the cached state are
// read from them, the conversations and the active id before the title is looked up, and the
// language before its change signals are connected. The socket and the polling loop are not
// started here but in start().
void OrloAppStore::init(const OrloAppStoreDeps &deps) {
    m_timings = deps.timings;
    m_deviceLanguages = deps.deviceLanguages;
    // Only an unset name falls back to the host name; one that is set but empty is kept as it is.
    m_deviceName = deps.deviceName.value_or(QSysInfo::machineHostName());

    m_core = new OrloRequestCore(this);

    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
    m_wsReconnectTimer = new QTimer(this);
    m_wsReconnectTimer->setSingleShot(true);
    connect(m_wsReconnectTimer, &QTimer::timeout, this, [this] { connectWebSocket(); });
    // Not made single-shot, unlike the other timers here, so once started it repeats until it is
    // stopped.
    m_wsPingTimer = new QTimer(this);
    m_pollTimer = new QTimer(this);
    m_pollTimer->setSingleShot(true);

    m_prefs = deps.prefs;
    // Ownership rule for the preferences, the voice controller and the path monitor alike: an
    // object without a parent is adopted and goes with the store, while one that has a parent
    // stays with its owner, who must keep it alive as long as the store uses it.
    if (!m_prefs) {
        auto *settings = new QSettings(this);
        auto *secure = new OrloKeychainSecureStore(OrloKeychainSecureStore::defaultService(), this);
        m_prefs = new OrloPrefs(settings, secure, this);
    } else if (!m_prefs->parent()) {
        m_prefs->setParent(this);
    }
    m_voice = deps.voice;
    // A controller passed in wins over makeVoice. With neither, m_voice stays null, which is why
    // the code below tests it before use.
    if (!m_voice && deps.makeVoice) {
        m_voice = new OrloVoiceController(this);
    } else if (m_voice && !m_voice->parent()) {
        m_voice->setParent(this);
    }
    // There is no stand-by object for this one: without a monitor in the dependencies the member
    // is simply null.
    m_pathMonitor = deps.pathMonitor;
    if (m_pathMonitor && !m_pathMonitor->parent()) {
        m_pathMonitor->setParent(this);
    }

    // The first function gives a row's key, here the message id, and the table after it gives the
    // role names with a reader for each. Delegates use these names, so renaming one here means
    // changing the QML that reads it.
    m_messagesModel = new OrloTypedListModel<OrloMessage, qint64>(
        [](const OrloMessage &m) { return m.id; },
        {
            {"messageId",
             [](const OrloMessage &m) {
                 return QVariant::fromValue(m.id);
             }},
            {"ts",
             [](const OrloMessage &m) {
                 return QVariant(m.ts);
             }},
            {"role",
             [](const OrloMessage &m) {
                 return QVariant(m.role);
             }},
            {"source",
             [](const OrloMessage &m) {
                 return QVariant(m.source);
             }},
            {"text",
             [](const OrloMessage &m) {
                 return QVariant(m.text);
             }},
            {"ttsId",
             [](const OrloMessage &m) {
                 return QVariant::fromValue(m.ttsId);
             }},
            {"imageIds",
             [](const OrloMessage &m) {
                 return QVariant(m.imageIds);
             }},
            {"videoId",
             [](const OrloMessage &m) {
                 return QVariant(m.videoId);
             }},
            {"replyToText",
             [](const OrloMessage &m) {
                 // No quoted text gives an invalid QVariant, which QML sees as undefined, so it
                 // can be told apart from a quote that is empty.
                 return m.replyToText ? QVariant(*m.replyToText) : QVariant();
             }},
            {"message",
             [](const OrloMessage &m) {
                 // The whole message travels as one role too, in the form
                 // setActiveReplyQuoteValue() accepts when QML hands a message back.
                 return QVariant::fromValue(m);
             }},
        },
        this);
    // A conversation opened goes into the list end first, so the feed lays out only its last screenful.
    m_messagesModel->setEndRowsFirst(kMessagesInsertedFirst);
    // Same layout as the messages model, with the conversation's cid as the key. It holds a copy
    // of m_conversations, so whoever changes that list must call setItems() as well.
    m_conversationsModel =
        new OrloTypedListModel<OrloConversation>([](const OrloConversation &c) { return c.cid; },
                                                 {
                                                     {"cid",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.cid);
                                                      }},
                                                     {"title",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.title);
                                                      }},
                                                     {"pinned",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.pinned);
                                                      }},
                                                     {"unread",
                                                      [](const OrloConversation &c) {
                                                          return QVariant::fromValue(c.unread);
                                                      }},
                                                     {"updatedAt",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.updatedAt);
                                                      }},
                                                     {"preview",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.preview);
                                                      }},
                                                     {"workspace",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.workspace);
                                                      }},
                                                     {"starred",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.starred);
                                                      }},
                                                     {"archived",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.archived);
                                                      }},
                                                     {"running",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.running);
                                                      }},
                                                     {"runState",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.runState);
                                                      }},
                                                     {"projectId",
                                                      [](const OrloConversation &c) {
                                                          return QVariant(c.projectId);
                                                      }},
                                                     {"conversation",
                                                      [](const OrloConversation &c) {
                                                          return QVariant::fromValue(c);
                                                      }},
                                                 },
                                                 this);
    // Saved PCs for the switchers, one per scope: never the token or the key.
    m_savedPcsModel = new OrloTypedListModel<SavedPcProfile>(
        [](const SavedPcProfile &p) { return OrloPrefs::sanitizeScopeId(p.pcId); },
        {
            {"pcId",
             [](const SavedPcProfile &p) {
                 return QVariant(p.pcId);
             }},
            {"name",
             [](const SavedPcProfile &p) {
                 return QVariant(p.name);
             }},
            {"lan",
             [](const SavedPcProfile &p) {
                 return QVariant(p.lan);
             }},
            {"ts",
             [](const SavedPcProfile &p) {
                 return QVariant(p.ts);
             }},
            {"ext",
             [](const SavedPcProfile &p) {
                 return QVariant(p.ext);
             }},
            {"scopeId",
             [](const SavedPcProfile &p) {
                 return QVariant(OrloPrefs::sanitizeScopeId(p.pcId));
             }},
        },
        this);
    // Rows are keyed by the sanitized scope, so the list is first stripped of entries that share
    // one. The first fill is done by hand, as the signal connected next reports only later
    // changes.
    syncSavedPcsModel();
    connect(m_prefs, &OrloPrefs::savedPcsChanged, this, &OrloAppStore::syncSavedPcsModel);
    // Staged images for the composer's tray: the picture comes through the image provider.
    m_pendingAttachmentsModel = new OrloTypedListModel<PendingImageAttachment>(
        [](const PendingImageAttachment &a) { return OrloAttachmentStaging::uuidText(a.id); },
        {
            {"attachmentId",
             [](const PendingImageAttachment &a) {
                 return QVariant(OrloAttachmentStaging::uuidText(a.id));
             }},
            {"image",
             [](const PendingImageAttachment &a) {
                 // The address ends in the same text as the row's key, so a row and its picture
                 // are found by one id.
                 return QVariant(QStringLiteral("image://orlo/staged/") +
                                 OrloAttachmentStaging::uuidText(a.id));
             }},
        },
        this);

    // The window says so when the keyring cannot keep the pairing, in the language in force.
    refreshSecureStoreNotice();
    connect(m_prefs, &OrloPrefs::secureStoreErrorChanged, this, &OrloAppStore::refreshSecureStoreNotice);
    connect(m_prefs, &OrloPrefs::secureStoreLockedChanged, this, &OrloAppStore::onSecureStoreLockChanged);
    connect(m_prefs, &OrloPrefs::notKeptChanged, this, [this] {
        // Before start() the notice is held back, because start() shows it itself once it has
        // asked for the keyring.
        if (isStarted) {
            showNotKeptNotice();
        }
    });
    // The notice is stored as finished text, not as a key, so it has to be built again when the
    // language changes.
    connect(this, &OrloAppStore::uiLangChanged, this, &OrloAppStore::refreshSecureStoreNotice);

    // The voice controller is told where to report playback progress.
    m_ttsProgress = new OrloTtsProgressTracker(this);
    m_ttsProgressObject = m_ttsProgress;
    if (m_voice && m_ttsProgress) {
        m_voice->setProgressTracker(m_ttsProgress);
    }

    // The PC scope whose cached state is loaded now.
    lastScopeKey = currentScopeKey();
    const QStringList pins = m_prefs->loadPinnedCids();
    pinnedCids = QSet<QString>(pins.cbegin(), pins.cend());

    // The active conversation: this PC's own selection, else the global one while at most one PC is
    // saved.
    QString cid = m_prefs->loadScopedSelectedCid();
    if (cid.isEmpty()) {
        const QString global = m_prefs->selectedCid();
        // With two or more PCs saved, the global selection may belong to another one, so it is not
        // used and the active id stays empty. With one PC, or none, there is nothing to mix it up
        // with.
        if (!global.isEmpty() && m_prefs->savedPcs().size() <= 1) {
            cid = global;
        }
    }
    m_activeCid = cid;

    QList<OrloConversation> cached = m_prefs->loadCachedConversations();
    for (OrloConversation &c : cached) {
        // The stored pin list decides, whatever flag the cached copy carries: a conversation
        // cached as pinned but missing from the list comes out unpinned.
        c.pinned = pinnedCids.contains(c.cid);
    }
    // Set directly and not through setConversations(), so no signal goes out during construction;
    // the model therefore has to be filled by hand on the next line.
    m_conversations = cached;
    m_conversationsModel->setItems(m_conversations);

    // Looks at the stored override and then the device. The PC's own language is taken into
    // account further down, through effectiveLang().
    const QString lang = resolveDeviceLang(m_prefs->langOverride());
    m_statusText = defaultIdleText(lang);
    // Needs m_activeCid and m_conversations as set above; any earlier, the lookup would find no
    // conversation and give the default title.
    m_activeTitle = cachedActiveTitle(lang);

    initAccount();
    forwardVoiceChanges();

    // The UI language follows the stored override, the PC's language and the device.
    m_uiLang = effectiveLang();
    connect(m_prefs, &OrloPrefs::langOverrideChanged, this, &OrloAppStore::refreshUiLang);
    connect(this, &OrloAppStore::serverSettingsChanged, this, &OrloAppStore::refreshUiLang);
}

// A change in one source often leaves the result alone. With the override at "fr", a PC that
// switches from "de" to "ja" still gives "fr", and nothing is emitted.
void OrloAppStore::refreshUiLang() {
    const QString lang = effectiveLang();
    if (lang != m_uiLang) {
        m_uiLang = lang;
        Q_EMIT uiLangChanged();
    }
}

// The five signals are merged into one, so an observer is not told which value moved and has to
// read again what it shows.
void OrloAppStore::forwardVoiceChanges() {
    if (!m_voice) {
        return;
    }
    // Only these five reach the store's observers; input levels are drawn from the controller itself.
    // The controller's signals fire only on real changes.
    connect(m_voice, &OrloVoiceController::isRecordingChanged, this, &OrloAppStore::voiceStateChanged);
    connect(m_voice, &OrloVoiceController::isPlayingTtsChanged, this, &OrloAppStore::voiceStateChanged);
    connect(m_voice, &OrloVoiceController::activeTtsIdChanged, this, &OrloAppStore::voiceStateChanged);
    connect(m_voice, &OrloVoiceController::liveTranscriptChanged, this, &OrloAppStore::voiceStateChanged);
    connect(m_voice, &OrloVoiceController::voiceErrorChanged, this, &OrloAppStore::voiceStateChanged);
}

// The first entry of each scope wins and the order is kept: entries with scopes a, b, a come out
// as the first a and then b. The scope is compared, not the raw pcId, since two different ids can
// be sanitized to the same text.
QList<SavedPcProfile> OrloAppStore::dedupedSavedPcs(const QList<SavedPcProfile> &saved) {
    QList<SavedPcProfile> out;
    QSet<QString> seen;
    for (const SavedPcProfile &p : saved) {
        const QString scope = OrloPrefs::sanitizeScopeId(p.pcId);
        if (seen.contains(scope)) {
            continue;
        }
        seen.insert(scope);
        out.append(p);
    }
    return out;
}

QList<SavedPcProfile> OrloAppStore::dedupedSavedPcs() const {
    return dedupedSavedPcs(m_prefs->savedPcs());
}

void OrloAppStore::syncSavedPcsModel() {
    m_savedPcsModel->setItems(dedupedSavedPcs());
}

// With no PC known the key is the fixed word "default", so the result is not empty for want of an
// id and can be compared like the others.
QString OrloAppStore::currentScopeKey() const {
    const QString id = m_prefs->effectivePcId();
    return id.isEmpty() ? QStringLiteral("default") : OrloPrefs::sanitizeScopeId(id);
}

// ---- readers for QML ----

QObject *OrloAppStore::voiceObject() const {
    return m_voice;
}
QObject *OrloAppStore::ttsProgressObject() const {
    return m_ttsProgressObject;
}
OrloListModel *OrloAppStore::messagesModel() const {
    return m_messagesModel;
}
OrloListModel *OrloAppStore::conversationsModel() const {
    return m_conversationsModel;
}
OrloListModel *OrloAppStore::pendingAttachmentsModel() const {
    return m_pendingAttachmentsModel;
}
OrloListModel *OrloAppStore::savedPcsModel() const {
    return m_savedPcsModel;
}

// The switch has no default branch, so a compiler that checks enum switches can point out a newly
// added kind. The return after it covers a value outside the enum.
QString OrloAppStore::connectionKindName() const {
    switch (m_connectionKind) {
    case OrloConnectionKind::wifi:
        return QStringLiteral("wifi");
    case OrloConnectionKind::cellular:
        return QStringLiteral("cellular");
    case OrloConnectionKind::offline:
        return QStringLiteral("offline");
    }
    return QStringLiteral("wifi");
}

// No upload gives an invalid QVariant, undefined in QML, while 0 means an upload that has not
// moved yet. fileUploadProgressValue() follows the same rule.
QVariant OrloAppStore::videoUploadProgressValue() const {
    return m_videoUploadProgress ? QVariant(*m_videoUploadProgress) : QVariant();
}
QVariant OrloAppStore::fileUploadProgressValue() const {
    return m_fileUploadProgress ? QVariant(*m_fileUploadProgress) : QVariant();
}

QVariantMap OrloAppStore::downloadedFileUrlMap() const {
    QVariantMap out;
    for (auto it = m_downloadedFileUrls.cbegin(); it != m_downloadedFileUrls.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

// A QSet has no fixed order, so the ids are sorted: the same set then gives the same list on every
// call. imageCacheIds() sorts its hash keys for the same reason.
QStringList OrloAppStore::downloadingFileIdList() const {
    QStringList out(m_downloadingFileIds.cbegin(), m_downloadingFileIds.cend());
    out.sort();
    return out;
}

QVariant OrloAppStore::activeReplyQuoteValue() const {
    return m_activeReplyQuote ? QVariant::fromValue(*m_activeReplyQuote) : QVariant();
}

QStringList OrloAppStore::imageCacheIds() const {
    QStringList out = m_imageCache.keys();
    out.sort();
    return out;
}

// Unset comes out as an invalid QVariant and not as a number, because 0 is a valid int that a
// caller may have asked for.
QVariant OrloAppStore::requestedSettingsHubTabValue() const {
    return m_requestedSettingsHubTab ? QVariant(*m_requestedSettingsHubTab) : QVariant();
}

// An empty map means that no pairing is waiting. Of the encryption key the map tells only whether
// there is one; the key itself is left out.
QVariantMap OrloAppStore::pendingPairingMap() const {
    QVariantMap out;
    if (m_pendingPairing) {
        out.insert(QStringLiteral("name"), m_pendingPairing->name);
        out.insert(QStringLiteral("lan"), m_pendingPairing->lan);
        out.insert(QStringLiteral("ts"), m_pendingPairing->ts);
        out.insert(QStringLiteral("ext"), m_pendingPairing->ext);
        out.insert(QStringLiteral("pcId"), m_pendingPairing->pcId);
        out.insert(QStringLiteral("encrypted"), !m_pendingPairing->ek.isEmpty());
    }
    return out;
}

// ---- writers: each signal fires only on a real change ----

void OrloAppStore::setMessages(const QList<OrloMessage> &value) {
    // Reset on each call, even when the rows turn out to be the same, and before the signal, so
    // that a slot of messagesChanged does not see the old count.
    m_shownServerRows = -1;
    // There is no separate list to compare with here: the model holds the messages, and its answer
    // decides whether anything changed.
    if (m_messagesModel->setItems(value)) {
        emit messagesChanged();
        // Rows replaced (a conversation loaded or switched to, a reply streamed in): what the old ones
        // freed goes back to the system once things settle.
        OrloMemoryTrim::soon();
    }
}
void OrloAppStore::setConversations(const QList<OrloConversation> &value) {
    if (assignIfChanged(m_conversations, value)) {
        // The model comes before the signal, so a slot that looks up rows finds the new ones.
        // setPendingAttachments() keeps the same order.
        m_conversationsModel->setItems(m_conversations);
        emit conversationsChanged();
    }
}
void OrloAppStore::setActiveCid(const QString &value) {
    if (assignIfChanged(m_activeCid, value)) {
        emit activeCidChanged();
    }
}
void OrloAppStore::setActiveTitle(const QString &value) {
    if (assignIfChanged(m_activeTitle, value)) {
        emit activeTitleChanged();
    }
}
void OrloAppStore::setServerBusy(bool value) {
    if (assignIfChanged(m_serverBusy, value)) {
        emit serverBusyChanged();
    }
}
void OrloAppStore::setStatusText(const QString &value) {
    if (assignIfChanged(m_statusText, value)) {
        emit statusTextChanged();
    }
}
void OrloAppStore::setServerState(const QString &value) {
    if (assignIfChanged(m_serverState, value)) {
        emit serverStateChanged();
    }
}
void OrloAppStore::setConnected(bool value) {
    if (assignIfChanged(m_connected, value)) {
        emit connectedChanged();
    }
}
void OrloAppStore::setActiveEndpointLabel(const QString &value) {
    if (assignIfChanged(m_activeEndpointLabel, value)) {
        emit activeEndpointLabelChanged();
    }
}
void OrloAppStore::setConnectionKind(OrloConnectionKind value) {
    if (assignIfChanged(m_connectionKind, value)) {
        emit connectionKindChanged();
    }
}
void OrloAppStore::setServerSettings(const OrloServerSettings &value) {
    if (assignIfChanged(m_serverSettings, value)) {
        emit serverSettingsChanged();
    }
}
// Setting the text already on show emits nothing; std::nullopt takes the toast away.
void OrloAppStore::setToastMessage(const std::optional<QString> &value) {
    if (assignIfChanged(m_toastMessage, value)) {
        emit toastMessageChanged();
    }
}
void OrloAppStore::setPendingAttachments(const QList<PendingImageAttachment> &value) {
    if (assignIfChanged(m_pendingAttachments, value)) {
        m_pendingAttachmentsModel->setItems(m_pendingAttachments);
        emit pendingAttachmentsChanged();
    }
}
void OrloAppStore::setPendingVideo(const std::optional<PendingVideoAttachment> &value) {
    if (assignIfChanged(m_pendingVideo, value)) {
        emit pendingVideoChanged();
    }
}
void OrloAppStore::setPendingFile(const std::optional<PendingFileAttachment> &value) {
    if (assignIfChanged(m_pendingFile, value)) {
        emit pendingFileChanged();
    }
}
void OrloAppStore::setIsCompressingVideo(bool value) {
    if (assignIfChanged(m_isCompressingVideo, value)) {
        emit isCompressingVideoChanged();
    }
}
void OrloAppStore::setVideoUploadProgress(std::optional<double> value) {
    if (assignIfChanged(m_videoUploadProgress, value)) {
        emit videoUploadProgressChanged();
    }
}
void OrloAppStore::setFileUploadProgress(std::optional<double> value) {
    if (assignIfChanged(m_fileUploadProgress, value)) {
        emit fileUploadProgressChanged();
    }
}
void OrloAppStore::setDownloadedFileUrls(const QHash<QString, QUrl> &value) {
    if (assignIfChanged(m_downloadedFileUrls, value)) {
        emit downloadedFileUrlsChanged();
    }
}
void OrloAppStore::setDownloadingFileIds(const QSet<QString> &value) {
    if (assignIfChanged(m_downloadingFileIds, value)) {
        emit downloadingFileIdsChanged();
    }
}
void OrloAppStore::setActiveReplyQuote(const std::optional<OrloMessage> &value) {
    if (assignIfChanged(m_activeReplyQuote, value)) {
        emit activeReplyQuoteChanged();
    }
}
// The entry for QML. Anything that is not an OrloMessage, such as undefined, clears the quote
// instead of being refused.
void OrloAppStore::setActiveReplyQuoteValue(const QVariant &value) {
    if (value.isValid() && value.canConvert<OrloMessage>()) {
        setActiveReplyQuote(value.value<OrloMessage>());
    } else {
        setActiveReplyQuote(std::nullopt);
    }
}
void OrloAppStore::setImageCache(const QHash<QString, QImage> &value) {
    if (assignIfChanged(m_imageCache, value)) {
        // Brings the age list in line with the new cache: ids that are gone drop out, the rest
        // keep their places, and new ones go to the end as the youngest. With the order a, b, c
        // and a new cache of b and d, it becomes b, d. Several new ids follow the hash's own order
        // among themselves, which is arbitrary.
        m_imageCacheOrder.removeIf([this](const QString &id) { return !m_imageCache.contains(id); });
        for (auto it = m_imageCache.cbegin(); it != m_imageCache.cend(); ++it) {
            if (!m_imageCacheOrder.contains(it.key())) {
                m_imageCacheOrder.append(it.key());
            }
        }
        trimImageCache();
        emit imageCacheChanged();
    }
}
void OrloAppStore::insertCachedImage(const QString &id, const QImage &image) {
    const auto it = m_imageCache.constFind(id);
    // The same picture again only counts as a use: it moves to the young end, and no signal is
    // sent since nothing on screen would differ.
    if (it != m_imageCache.constEnd() && *it == image) {
        touchCachedImage(id);
        return;
    }
    m_imageCache.insert(id, image);
    // Must come before the trim, which spares the last id in the list; otherwise the picture just
    // added could be the one thrown out.
    touchCachedImage(id);
    trimImageCache();
    emit imageCacheChanged();
}
// The front of the list is the oldest and the end the most recently used. An id not yet listed is
// simply appended, so this serves new pictures and known ones alike.
void OrloAppStore::touchCachedImage(const QString &id) {
    m_imageCacheOrder.removeOne(id);
    m_imageCacheOrder.append(id);
}
void OrloAppStore::trimImageCache() {
    qint64 bytes = 0;
    for (const QImage &image : std::as_const(m_imageCache)) {
        // Counts the decoded pixels held in memory, which is usually far more than the size of the
        // compressed file.
        bytes += image.sizeInBytes();
    }
    // The newest one always stays, and so do staged pictures: they cannot be fetched again.
    qsizetype at = 0;
    // Drops from the old end until both limits hold. With room for 2 and the order local_1, a, b,
    // c: local_1 is stepped over, a and b go, and local_1 and c stay. With room for 1 the same two
    // stay, so the cache can end up above its limits.
    while (
        (m_imageCache.size() > m_downloadLimits.cachedImages || bytes > m_downloadLimits.cachedImageBytes) &&
        at + 1 < m_imageCacheOrder.size()) {
        const QString id = m_imageCacheOrder.at(at);
        if (id.startsWith(QLatin1String("local_"))) {
            ++at;
            continue;
        }
        // The size has to be read before the entry is removed, since afterwards value() would give
        // a null image of 0 bytes.
        bytes -= m_imageCache.value(id).sizeInBytes();
        m_imageCache.remove(id);
        // The next id moves into this position, so `at` is not advanced here, only when a staged
        // picture is skipped.
        m_imageCacheOrder.removeAt(at);
    }
}
void OrloAppStore::setDevicesList(const QList<OrloDeviceEntry> &value) {
    if (assignIfChanged(m_devicesList, value)) {
        emit devicesListChanged();
    }
}
void OrloAppStore::setIsAccountBusy(bool value) {
    if (assignIfChanged(m_isAccountBusy, value)) {
        emit isAccountBusyChanged();
    }
}
void OrloAppStore::setIsDevicesBusy(bool value) {
    if (assignIfChanged(m_isDevicesBusy, value)) {
        emit isDevicesBusyChanged();
    }
}
void OrloAppStore::setPersonalVoiceState(const PersonalVoiceState &value) {
    if (assignIfChanged(m_personalVoiceState, value)) {
        emit personalVoiceStateChanged();
    }
}
void OrloAppStore::setIsPersonalVoiceBusy(bool value) {
    if (assignIfChanged(m_isPersonalVoiceBusy, value)) {
        emit isPersonalVoiceBusyChanged();
    }
}
void OrloAppStore::setRequestedSettingsHubTab(std::optional<int> value) {
    if (assignIfChanged(m_requestedSettingsHubTab, value)) {
        emit requestedSettingsHubTabChanged();
    }
}
void OrloAppStore::setRequestedSettingsHubTabValue(const QVariant &value) {
    // A number, or text that reads as one, sets the tab: "2" gives 2. Undefined, null or other
    // text clears the request, so a failed conversion is not taken for tab 0.
    bool ok = false;
    const int tab = value.toInt(&ok);
    setRequestedSettingsHubTab(value.isValid() && !value.isNull() && ok ? std::optional<int>(tab)
                                                                        : std::nullopt);
}
void OrloAppStore::setTierInfo(const OrloTierInfo &value) {
    if (assignIfChanged(m_tierInfo, value)) {
        emit tierInfoChanged();
    }
}

// ---- start and language ----

void OrloAppStore::start() {
    // Further calls do nothing, so the monitor, the socket and the polling loop are not started
    // twice.
    if (isStarted) {
        return;
    }
    // Set before the keyring is asked, because the handlers for the lock and for secrets not kept
    // act only on a started store.
    isStarted = true;
    startNetworkMonitor();
    // One prompt, now; the notice asks again if it is dismissed.
    m_prefs->unlockSecureStore();
    showNotKeptNotice();
    // Records what the link is about to be opened with. When the keyring's lock changes later,
    // this is compared with the pairing then in force, and an equal one leaves the link alone.
    m_linkPairing = livePairingKey();
    if (m_prefs->isPaired()) {
        connectWebSocket();
        startPollingLoop();
        runStartTask();
    } else {
        // With no pairing there is nothing to connect to, so the state shown is put back to a
        // plain idle one.
        setConnected(false);
        setActiveEndpointLabel(QString());
        setStatusText(defaultIdleText(effectiveLang()));
    }
    showUploadsStoppedAtQuitNotice();
}

QCoro::Task<> OrloAppStore::runStartTask() {
    // The store may be destroyed while the refresh is awaited, and the coroutine would then resume
    // with a dangling `this`. After the wait, only the guarded pointer is used.
    QPointer<OrloAppStore> self(this);
    // The list is asked for only once this first refresh has ended. start() does not wait for
    // either; it carries on as soon as the coroutine first suspends.
    co_await refreshStateOnce();
    if (!self) {
        co_return;
    }
    self->loadConversations();
}

QString OrloAppStore::appVersion() {
    const QString v = QCoreApplication::applicationVersion().trimmed();
    return v.isEmpty() ? QStringLiteral("1.0.45") : v;
}

// Matches by prefix, so a region or script after the code does no harm: "zh-Hans-CN" gives "zh",
// "fr_CA" gives "fr". What fits none of the codes, including an empty string, becomes "en". A
// result passed in again comes back unchanged, so callers may normalize twice.
QString OrloAppStore::normalizeLang(const QString &value) {
    const QString v = value.trimmed().toLower();
    for (const char *code : {"vi", "fr", "de", "ja", "ko", "zh"}) {
        if (v.startsWith(QLatin1String(code))) {
            return QString::fromLatin1(code);
        }
    }
    return QStringLiteral("en");
}

QString OrloAppStore::resolveDeviceLang(const QString &override) const {
    if (!override.trimmed().isEmpty() && !isNoLanguageChoice(override)) {
        return normalizeLang(override);
    }
    const QStringList preferred = m_deviceLanguages ? *m_deviceLanguages : QLocale::system().uiLanguages();
    // Only the first preference counts: "pt-BR" followed by "fr-FR" gives "en", not "fr". An empty
    // list, given or from the system, falls through to the system locale's name.
    if (!preferred.isEmpty()) {
        return normalizeLang(preferred.constFirst());
    }
    return normalizeLang(QLocale::system().name());
}

// Takes any language tag, as it normalizes first: "fr-CA" gives the French text. A language added
// to normalizeLang() needs a branch here and in defaultSessionTitle(), or it will show the English
// text.
QString OrloAppStore::defaultIdleText(const QString &lang) {
    const QString l = normalizeLang(lang);
    if (l == QLatin1String("vi")) {
        return QStringLiteral("Sẵn sàng");
    }
    if (l == QLatin1String("fr")) {
        return QStringLiteral("Prêt");
    }
    if (l == QLatin1String("de")) {
        return QStringLiteral("Bereit");
    }
    if (l == QLatin1String("ja")) {
        return QStringLiteral("待機中");
    }
    if (l == QLatin1String("ko")) {
        return QStringLiteral("준비됨");
    }
    if (l == QLatin1String("zh")) {
        return QStringLiteral("就绪");
    }
    return QStringLiteral("Ready");
}

QString OrloAppStore::defaultSessionTitle(const QString &lang) {
    const QString l = normalizeLang(lang);
    if (l == QLatin1String("vi")) {
        return QStringLiteral("Cuộc trò chuyện mới");
    }
    if (l == QLatin1String("fr")) {
        return QStringLiteral("Nouvelle conversation");
    }
    if (l == QLatin1String("de")) {
        return QStringLiteral("Neues Gespräch");
    }
    if (l == QLatin1String("ja")) {
        return QStringLiteral("新しい会話");
    }
    if (l == QLatin1String("ko")) {
        return QStringLiteral("새 대화");
    }
    if (l == QLatin1String("zh")) {
        return QStringLiteral("新对话");
    }
    return QStringLiteral("New conversation");
}

// The first source with an answer wins: the user's override, the last language from the server,
// the one in the server settings, then the device. With the override at "auto", no last server
// language and "de-DE" in the settings, the result is "de".
QString OrloAppStore::effectiveLang() const {
    const QString override = m_prefs->langOverride();
    if (!override.trimmed().isEmpty() && !isNoLanguageChoice(override)) {
        return normalizeLang(override);
    }
    if (!lastServerLang.isEmpty()) {
        return normalizeLang(lastServerLang);
    }
    if (!m_serverSettings.lang.isEmpty()) {
        return normalizeLang(m_serverSettings.lang);
    }
    // The empty override skips the first test in resolveDeviceLang(), so only the device is asked.
    return resolveDeviceLang(QString());
}

QString OrloAppStore::cachedActiveTitle(const QString &lang) const {
    // A pairing locked in the keyring is not known yet: its conversation's title waits with it.
    if (m_prefs->pairingLocked()) {
        return defaultSessionTitle(lang);
    }
    const auto it = std::find_if(m_conversations.cbegin(), m_conversations.cend(),
                                 [&](const OrloConversation &c) { return c.cid == m_activeCid; });
    // A conversation that is not in the list and one with an empty title are treated alike: both
    // show the default title.
    return it != m_conversations.cend() && !it->title.isEmpty() ? it->title : defaultSessionTitle(lang);
}

// Runs when the keyring locks and when it unlocks. The notice is refreshed both ways, but the rest
// is for the unlocked state only.
void OrloAppStore::onSecureStoreLockChanged() {
    refreshSecureStoreNotice();
    if (m_prefs->secureStoreLocked()) {
        return;
    }
    // The pairing has just been read: carry on as a start with it would have. A secret that only waited
    // to be written leaves the pairing as the link already has it: a live link is kept.
    setActiveTitle(cachedActiveTitle(effectiveLang()));
    // Before start() nothing is reconnected, as start() opens the link itself. Afterwards a
    // reconnect needs a changed address, token or key, or another PC scope.
    if (isStarted && (livePairingKey() != m_linkPairing || currentScopeKey() != lastScopeKey)) {
        reconnect(false);
    }
}

// One text to compare a whole pairing by; empty when there is none. The line breaks keep the
// fields apart, so text moving from one address to the next still makes a difference. It contains
// the token and the key, so it is meant for comparing and not for display.
QString OrloAppStore::livePairingKey() const {
    if (!m_prefs->isPaired()) {
        return QString();
    }
    return QStringList{m_prefs->lanUrl(), m_prefs->tsUrl(), m_prefs->extUrl(), m_prefs->authToken(),
                       m_prefs->e2eeKeyB64()}
        .join(QLatin1Char('\n'));
}

void OrloAppStore::showNotKeptNotice() {
    const QString lang = effectiveLang();
    // Both messages are gathered into one toast, because a second showToast() would replace the
    // first before it could be read.
    QStringList said;
    if (!m_prefs->pairingNotKept().isEmpty()) {
        said << OrloI18n::tf(QStringLiteral("pairing_not_kept_toast"), lang, {m_prefs->pairingNotKept()});
    }
    if (m_prefs->accountNotKept()) {
        said << OrloI18n::t(QStringLiteral("account_not_kept_toast"), lang);
    }
    if (said.isEmpty()) {
        return;
    }
    // Cleared only after both texts are built, since they are made from what this forgets. Each
    // loss is thereby told once and not repeated by the next call.
    m_prefs->clearNotKept();
    showToast(said.join(QLatin1Char(' ')));
}

void OrloAppStore::refreshSecureStoreNotice() {
    // A locked keyring is not a missing one: it asks to be unlocked, not for a new pairing.
    const QString text = !m_prefs->secureStoreError() ? QString()
                         : m_prefs->secureStoreLocked()
                             ? OrloI18n::t(QStringLiteral("secure_store_locked"), effectiveLang())
                             : OrloI18n::t(QStringLiteral("secure_store_unavailable"), effectiveLang());
    // This also runs on language and lock changes that may leave the text as it was, so it is
    // compared before anything is emitted.
    if (text != m_secureStoreNotice) {
        m_secureStoreNotice = text;
        emit secureStoreNoticeChanged();
    }
}

// ---- toasts ----

void OrloAppStore::showToast(const QString &message) {
    const QString text = message.trimmed();
    // A blank message is ignored and leaves the toast on show, with its timer, as it is.
    if (text.isEmpty()) {
        return;
    }
    // Each toast gets its own token, and the timeout clears the text only if its token is still
    // the current one. A late timeout of an earlier toast therefore cannot take away a newer one.
    const QUuid token = QUuid::createUuid();
    activeToastToken = token;
    setToastMessage(text);
    m_toastTimer->stop();
    // Drops the previous toast's handler. Without this each toast would leave one more connected,
    // and all of them would run at every timeout.
    m_toastTimer->disconnect(this);
    connect(m_toastTimer, &QTimer::timeout, this, [this, token] {
        if (activeToastToken == token) {
            setToastMessage(std::nullopt);
        }
    });
    // Starts the full time afresh, so repeating the same message keeps it up longer even though
    // its text does not change.
    m_toastTimer->start(m_timings.toastMs);
}
