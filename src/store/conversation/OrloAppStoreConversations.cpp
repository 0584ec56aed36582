// The conversation list: loading it from the PC or from the phone's per-PC cache, and the editing
// operations of the drawer. Every request runs in its own task and is dropped when the active PC
// changed meanwhile (pairing epoch).

#include "records/OrloPrefs.h"
#include "store/conversation/OrloConversationReader.h"
#include "store/conversation/OrloMessageReader.h"
#include "store/OrloAppStore.h"

namespace {

constexpr double kListTimeout = 10;
constexpr double kShortEditTimeout = 10;
constexpr double kLongEditTimeout = 12;

using Store = QPointer<OrloAppStore>;

// A missing value, a value of another type and an empty text all come back as an empty string, so
// callers need only one isEmpty() test.
QString nonEmptyString(const QJsonValue &v) {
    return v.isString() ? v.toString() : QString();
}

// The parameters are taken by value because the coroutine frame keeps its own copies; references
// could dangle once the caller has returned. No result means that the store is gone or the request
// gave nothing.
QCoro::Task<std::optional<QJsonObject>> post(Store self, QString path, QJsonObject body, double timeout) {
    if (!self) {
        co_return std::nullopt;
    }
    co_return co_await self->requestJson(QStringLiteral("POST"), path, body, true, timeout, true, {}, false);
}

// To be asked after each wait and before the store is touched: the store may have been destroyed
// or another PC made active while the coroutine was suspended.
bool stillCurrent(const Store &self, int epoch) {
    return self && self->activePairingEpoch == epoch;
}

// Epoch and scope key are those of the moment the load was requested. Both must still match when
// the answer comes, otherwise one PC's list could be shown and cached under another.
QCoro::Task<> runLoad(Store self, int epoch, QString scopeKey) {
    if (!self) {
        co_return;
    }
    const std::optional<QJsonObject> answer =
        co_await self->requestJson(QStringLiteral("GET"), QStringLiteral("/api/orlo/conversations"),
                                   std::nullopt, true, kListTimeout, true, {}, false);
    if (!answer || !stillCurrent(self, epoch) || self->prefs()->deviceScopeKey() != scopeKey) {
        co_return;
    }
    const QString active = nonEmptyString(answer->value(QLatin1String("active_cid")));
    // The PC's choice is adopted only while nothing is selected here, so a late answer cannot pull
    // the user out of a conversation opened in the meantime.
    if (!active.isEmpty() && self->activeCid().isEmpty()) {
        self->setActiveCid(active);
        self->prefs()->setSelectedCid(active);
    }
    const QJsonValue list = answer->value(QLatin1String("conversations"));
    if (!list.isArray()) {
        co_return;
    }
    const QJsonArray items = list.toArray();
    // All items are checked before anything is stored: an answer such as [{...}, 5] leaves both
    // the shown list and the cache as they were.
    for (const QJsonValue &item : items) {
        if (!item.isObject()) {
            co_return; // a list with anything but objects is not trusted at all
        }
    }
    // The pinned set is read after the wait, so a pin changed while the request was running is
    // already taken into account.
    const QList<OrloConversation> parsed = OrloAppStore::parseConversations(items, self->pinnedCids);
    self->setConversations(parsed);
    self->prefs()->saveCachedConversations(parsed);
}

// The caller must have checked the store just before, since it is used here without a test. The
// list is loaded only after the refresh has ended, and only if the same pairing is still active.
QCoro::Task<> refreshThenReload(Store self, int epoch) {
    co_await self->refreshStateOnce();
    if (stillCurrent(self, epoch)) {
        self->loadConversations();
    }
}

// Nothing changes on this side until the PC answers, because the id of the new conversation comes
// from the answer.
QCoro::Task<> runCreate(Store self, int epoch, QJsonObject body) {
    const std::optional<QJsonObject> answer =
        co_await post(self, QStringLiteral("/api/orlo/conversations/new"), body, kLongEditTimeout);
    if (!answer || !stillCurrent(self, epoch)) {
        co_return;
    }
    const QJsonValue conversation = answer->value(QLatin1String("conversation"));
    const QJsonObject conv = conversation.isObject() ? conversation.toObject() : QJsonObject();
    // "active_cid" wins over the "cid" inside "conversation". If neither is a non-empty text, the
    // selection stays and the reload below brings the list up to date.
    QString newCid = nonEmptyString(answer->value(QLatin1String("active_cid")));
    if (newCid.isEmpty()) {
        newCid = nonEmptyString(conv.value(QLatin1String("cid")));
    }
    if (!newCid.isEmpty()) {
        self->setActiveCid(newCid);
        self->prefs()->setSelectedCid(newCid);
    }
    const QString title = nonEmptyString(conv.value(QLatin1String("title")));
    if (!title.isEmpty()) {
        self->setActiveTitle(title);
    }
    // Emptied before the refresh, so the messages of the previous conversation do not stand under
    // the new title during the wait.
    self->setMessages({});
    co_await refreshThenReload(self, epoch);
}

QCoro::Task<> runEditThenReload(Store self, int epoch, QString path, QJsonObject body, double timeout,
                                bool refreshFirst) {
    // The answer is deliberately left unread: the reload follows a failed edit too, so a change
    // already made in the local list is replaced by the PC's state once a list arrives.
    co_await post(self, path, body, timeout);
    if (!stillCurrent(self, epoch)) {
        co_return;
    }
    if (refreshFirst) {
        co_await refreshThenReload(self, epoch);
    } else {
        self->loadConversations();
    }
}

// Unlike renaming and starring, pinning makes no local change in advance; the set is replaced only
// by the full list that the PC returns.
QCoro::Task<> runPin(Store self, int epoch, QJsonObject body) {
    const std::optional<QJsonObject> answer =
        co_await post(self, QStringLiteral("/api/orlo/conversations/pin"), body, kShortEditTimeout);
    if (!answer || !stillCurrent(self, epoch)) {
        co_return;
    }
    const QJsonValue pinned = answer->value(QLatin1String("pinned_cids"));
    if (pinned.isArray()) {
        QStringList ids;
        // All or nothing: a list such as ["a", 3] leaves the pinned set and its saved copy
        // unchanged rather than dropping some of the pins.
        bool allText = true;
        for (const QJsonValue &v : pinned.toArray()) {
            if (!v.isString()) {
                allText = false;
                break;
            }
            ids.append(v.toString());
        }
        if (allText) {
            // The set serves lookups and has no order; the saved list keeps the order in which the
            // PC sent the ids.
            self->pinnedCids = QSet<QString>(ids.cbegin(), ids.cend());
            self->prefs()->savePinnedCids(ids);
        }
    }
    // This runs after the set is updated, because runLoad() hands pinnedCids to the parser to mark
    // the rows.
    self->loadConversations();
}

} // namespace

QList<OrloMessage> OrloAppStore::parseMessages(const QJsonArray &items) const {
    return OrloMessageReader::parseMessages(items);
}

QList<OrloConversation> OrloAppStore::parseConversations(const QJsonArray &items,
                                                         const QSet<QString> &pinnedSet) {
    return OrloConversationReader::parseConversations(items, pinnedSet);
}

// The task is not awaited: it starts at once and runs on by itself after this returns. The epoch
// and scope key are taken here, before the first suspension.
void OrloAppStore::loadConversations() {
    if (!m_prefs->isPaired()) {
        return;
    }
    runLoad(Store(this), activePairingEpoch, m_prefs->deviceScopeKey());
}

// Fills the store from the saved data of the current scope without any request. A later
// loadConversations() replaces the list with that of the PC.
void OrloAppStore::hydrateScopedSessionCache() {
    const QString selected = m_prefs->loadScopedSelectedCid();
    const QStringList pinnedList = m_prefs->loadPinnedCids();
    const QSet<QString> pinned(pinnedList.cbegin(), pinnedList.cend());
    QList<OrloConversation> cached = m_prefs->loadCachedConversations();
    for (OrloConversation &c : cached) {
        // The saved pin list decides, not the flag stored with the cached row, so the two cannot
        // disagree after loading.
        c.pinned = pinned.contains(c.cid);
    }
    pinnedCids = pinned;
    setActiveCid(selected);
    m_prefs->setSelectedCid(selected);
    setConversations(cached);
    // The title stays empty when the selected id is not in the cache or its row has no title; both
    // cases end in the default title.
    QString title;
    for (const OrloConversation &c : std::as_const(cached)) {
        if (c.cid == selected) {
            title = c.title;
            break;
        }
    }
    setActiveTitle(title.isEmpty() ? defaultSessionTitle(effectiveLang()) : title);
}

void OrloAppStore::createConversation(const QString &title) {
    if (!m_prefs->isPaired()) {
        return;
    }
    QJsonObject body;
    // A title of blanks only is left out of the body rather than sent as an empty text.
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty()) {
        body.insert(QStringLiteral("title"), trimmed);
    }
    runCreate(Store(this), activePairingEpoch, body);
}

void OrloAppStore::selectConversation(const QString &rawCid) {
    const QString cid = rawCid.trimmed();
    if (cid.isEmpty() || !m_prefs->isPaired()) {
        return;
    }
    // The selection takes effect here before the PC is told, so the drawer reacts at once. The
    // request then ends in a state refresh and a reload of the list.
    setActiveCid(cid);
    m_prefs->setSelectedCid(cid);
    for (const OrloConversation &c : std::as_const(m_conversations)) {
        if (c.cid == cid) {
            setActiveTitle(c.title);
            break;
        }
    }
    runEditThenReload(Store(this), activePairingEpoch, QStringLiteral("/api/orlo/conversations/select"),
                      QJsonObject{{QStringLiteral("cid"), cid}}, kLongEditTimeout, true);
}

void OrloAppStore::pinConversation(const QString &rawCid, const QVariant &pinned) {
    const QString cid = rawCid.trimmed();
    if (cid.isEmpty() || !m_prefs->isPaired()) {
        return;
    }
    QJsonObject body{{QStringLiteral("cid"), cid}};
    // An invalid or null variant means that the caller states no wish; the key is then left out,
    // which is different from sending false.
    if (pinned.isValid() && !pinned.isNull()) {
        body.insert(QStringLiteral("pinned"), pinned.toBool());
    }
    runPin(Store(this), activePairingEpoch, body);
}

void OrloAppStore::renameConversation(const QString &rawCid, const QString &rawTitle) {
    const QString cid = rawCid.trimmed();
    const QString title = rawTitle.trimmed();
    if (cid.isEmpty() || title.isEmpty() || !m_prefs->isPaired()) {
        return;
    }
    // The copy shares its data with m_conversations until the loop writes to it. The store's own
    // list therefore stays as it was until setConversations() receives the finished one.
    QList<OrloConversation> next = m_conversations;
    for (OrloConversation &c : next) {
        if (c.cid == cid) {
            c.title = title;
        }
    }
    setConversations(next);
    if (m_activeCid == cid) {
        setActiveTitle(title);
    }
    // The cache is changed along with the shown list, so the new title survives a restart even
    // before the reload has come back.
    m_prefs->saveCachedConversations(next);
    runEditThenReload(Store(this), activePairingEpoch, QStringLiteral("/api/orlo/conversations/rename"),
                      QJsonObject{{QStringLiteral("cid"), cid}, {QStringLiteral("title"), title}},
                      kShortEditTimeout, false);
}

void OrloAppStore::starConversation(const QString &rawCid, bool starred) {
    const QString cid = rawCid.trimmed();
    if (cid.isEmpty() || !m_prefs->isPaired()) {
        return;
    }
    QList<OrloConversation> next = m_conversations;
    for (OrloConversation &c : next) {
        if (c.cid == cid) {
            c.starred = starred;
        }
    }
    // The star shows at once; the reload after the request then brings the PC's version, also when
    // the request failed.
    setConversations(next);
    m_prefs->saveCachedConversations(next);
    runEditThenReload(Store(this), activePairingEpoch, QStringLiteral("/api/orlo/conversations/star"),
                      QJsonObject{{QStringLiteral("cid"), cid}, {QStringLiteral("starred"), starred}},
                      kShortEditTimeout, false);
}

void OrloAppStore::archiveConversation(const QString &rawCid, bool archived) {
    const QString cid = rawCid.trimmed();
    if (cid.isEmpty() || !m_prefs->isPaired()) {
        return;
    }
    QList<OrloConversation> next = m_conversations;
    // Only archiving takes the row out at once. When a conversation is brought back there is no
    // row data to insert here, so it appears with the reload.
    if (archived) {
        next.removeIf([&cid](const OrloConversation &c) { return c.cid == cid; });
    }
    setConversations(next);
    m_prefs->saveCachedConversations(next);
    runEditThenReload(Store(this), activePairingEpoch, QStringLiteral("/api/orlo/conversations/archive"),
                      QJsonObject{{QStringLiteral("cid"), cid}, {QStringLiteral("archived"), archived}},
                      kShortEditTimeout, true);
}

void OrloAppStore::deleteConversation(const QString &rawCid) {
    const QString cid = rawCid.trimmed();
    // "default" is the id that sendText() uses when no conversation is active, so it must not be
    // deleted; "new" is refused in the same way.
    if (cid.isEmpty() || cid == QLatin1String("default") || cid == QLatin1String("new") ||
        !m_prefs->isPaired()) {
        return;
    }
    QList<OrloConversation> next = m_conversations;
    next.removeIf([&cid](const OrloConversation &c) { return c.cid == cid; });
    setConversations(next);
    // The pin goes with the conversation, in memory and in the saved list, so no id without a row
    // remains pinned.
    pinnedCids.remove(cid);
    m_prefs->savePinnedCids(QStringList(pinnedCids.cbegin(), pinnedCids.cend()));
    m_prefs->saveCachedConversations(next);
    // Leave a deleted open conversation at once, so nothing more is shown in it or sent into it; the
    // refresh below adopts whichever conversation the PC makes active.
    if (m_activeCid == cid) {
        optimisticUserMessages.remove(cid);
        // The empty id is also what allows runLoad() to adopt the PC's "active_cid", which it
        // ignores while something is selected.
        setActiveCid(QString());
        m_prefs->setSelectedCid(QString());
        setActiveTitle(defaultSessionTitle(effectiveLang()));
        setMessages({});
    }
    runEditThenReload(Store(this), activePairingEpoch, QStringLiteral("/api/orlo/conversations/delete"),
                      QJsonObject{{QStringLiteral("cid"), cid}}, kLongEditTimeout, true);
}
