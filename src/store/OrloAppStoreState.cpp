// Applying the PC's state dictionary: state word, status, busy flag, conversation, pins, messages,
// image prefetch and the choice of spoken replies to play.

#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "store/OrloFrameReading.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QString nonEmptyString(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// An array of strings, or nothing when the value is anything else.
std::optional<QStringList> stringArray(const QJsonValue &v) {
    if (!v.isArray()) {
        return std::nullopt;
    }
    QStringList out;
    const QJsonArray a = v.toArray();
    out.reserve(a.size());
    for (const QJsonValue &e : a) {
        if (!e.isString()) {
            return std::nullopt;
        }
        out.append(e.toString());
    }
    return out;
}

struct StatusPart {
    bool busy = false;
    QStringList busyCids;
};

} // namespace

static StatusPart applyStatusFields(OrloAppStore &store, const QJsonObject &state) {
    const QString word = nonEmptyString(state, "state");
    if (!word.isEmpty()) {
        store.setServerState(word);
    }
    const QString status = nonEmptyString(state, "status_text");
    if (!status.isEmpty()) {
        store.setStatusText(status);
    }
    StatusPart part;
    const QJsonValue busy = state.value(QLatin1String("busy"));
    part.busy = busy.isBool() && busy.toBool();
    part.busyCids = stringArray(state.value(QLatin1String("active_busy_cids"))).value_or(QStringList());
    return part;
}

void OrloAppStore::applyStateDict(const QJsonObject &state, OrloAnswerOrigin origin) {
    // 1-3: state word, status line, busy flags.
    const StatusPart status = applyStatusFields(*this, state);

    // 4: the PC's open conversation, adopted only while the phone has none.
    if (m_activeCid.isEmpty()) {
        const QString cid = nonEmptyString(state, "active_cid");
        if (!cid.isEmpty()) {
            setActiveCid(cid);
            m_prefs->setSelectedCid(cid);
        }
    }

    // 5: busy.
    setServerBusy(status.busy || status.busyCids.contains(m_activeCid));

    // 6: title.
    const QString title = nonEmptyString(state, "active_title");
    if (!title.isEmpty()) {
        setActiveTitle(title);
    }

    // 7: pins.
    if (const auto pins = stringArray(state.value(QLatin1String("pinned_cids")))) {
        const QSet<QString> set(pins->cbegin(), pins->cend());
        if (set != pinnedCids) {
            pinnedCids = set;
            m_prefs->savePinnedCids(*pins);
        }
    }

    // 8: security metadata, then settings (so that automatic speaking is current for step 11).
    applyTierAndSecurityMetadata(state, origin);
    applySettingsFields(state);

    // 9-11.
    applyMessagesAndReplies(state);
}

void OrloAppStore::applyMessagesAndReplies(const QJsonObject &state) {
    const QString convKey = m_activeCid.isEmpty() ? QStringLiteral("default") : m_activeCid;

    // 9: messages. A dictionary that carries no message list (a partial push, a status-only answer)
    // leaves the chat as it is rather than blanking it.
    const QList<OrloMessage> &serverMsgs = m_lastServerRead.messages;
    // A list read on a worker thread comes from this same state, so it is not looked for again.
    const bool preRead = m_preRead && m_preRead->items;
    if (const std::optional<QJsonArray> items =
            preRead ? m_preRead->items : OrloFrameReading::messageListOf(state)) {
        qsizetype unchanged = 0;
        if (preRead && m_preRead->basis == m_readGeneration) {
            unchanged = OrloMessageReader::applyTail(std::move(m_preRead->tail), *items, m_lastServerRead);
        } else {
            // Also a worker's reading of a list that has changed since it started: it is read again
            // against the list as it is.
            unchanged = OrloMessageReader::readInto(*items, m_lastServerRead);
        }
        m_preRead.reset();
        ++m_readGeneration;
        auto it = optimisticUserMessages.find(convKey);
        if (it != optimisticUserMessages.end() && !it->isEmpty()) {
            QSet<QString> echoed;
            const qsizetype from = std::max<qsizetype>(0, serverMsgs.size() - 12);
            for (qsizetype i = from; i < serverMsgs.size(); ++i) {
                if (serverMsgs.at(i).role == QLatin1String("user")) {
                    echoed.insert(serverMsgs.at(i).text);
                }
            }
            QList<OrloMessage> remaining;
            for (const OrloMessage &m : std::as_const(*it)) {
                if (m.text.isEmpty() || !echoed.contains(m.text)) {
                    remaining.append(m);
                }
            }
            *it = remaining;
        }
        showServerMessages(unchanged, convKey);
    }

    // 10: fetch the images of the last 20 messages.
    const QList<OrloMessage> &shown = messages();
    const qsizetype firstShown = std::max<qsizetype>(0, shown.size() - 20);
    QStringList imageIds;
    for (qsizetype i = firstShown; i < shown.size(); ++i) {
        imageIds += shown.at(i).imageIds;
    }
    for (const QString &id : std::as_const(imageIds)) {
        fetchImageIfNeeded(id);
    }

    // 11: spoken replies.
    const qint64 latest = intVal(state.value(QLatin1String("latest_tts_id")));
    QList<qint64> recent;
    const QJsonValue recentValue = state.value(QLatin1String("recent_tts_ids"));
    if (recentValue.isArray()) {
        for (const QJsonValue &v : recentValue.toArray()) {
            const qint64 id = intVal(v);
            if (id > 0) {
                recent.append(id);
            }
        }
    }
    if (!bootTtsPrimed) {
        // The first state since (re)connecting only marks what the PC already holds.
        bootTtsPrimed = true;
        if (latest > 0) {
            playedTtsIds.insert(latest);
        }
        for (qint64 id : std::as_const(recent)) {
            playedTtsIds.insert(id);
        }
        // Every clip id of every message (what allTtsIds() lists, without building the lists).
        for (const OrloMessage &m : std::as_const(serverMsgs)) {
            if (m.ttsId > 0) {
                playedTtsIds.insert(m.ttsId);
            }
            for (qint64 id : m.ttsIds) {
                if (id > 0) {
                    playedTtsIds.insert(id);
                }
            }
            for (const OrloTtsSegment &segment : m.ttsSegments) {
                if (segment.ttsId > 0) {
                    playedTtsIds.insert(segment.ttsId);
                }
            }
        }
        return;
    }
    QList<qint64> fresh;
    for (qint64 id : std::as_const(recent)) {
        if (!playedTtsIds.contains(id) && !fresh.contains(id)) {
            fresh.append(id);
        }
    }
    if (latest > 0 && !playedTtsIds.contains(latest) && !fresh.contains(latest)) {
        fresh.append(latest);
    }
    std::sort(fresh.begin(), fresh.end());

    const QJsonValue perCidValue = state.value(QLatin1String("cid_latest_tts"));
    const QJsonObject perCid = perCidValue.isObject() ? perCidValue.toObject() : QJsonObject();
    const qint64 own = perCidValue.isObject() ? intVal(perCid.value(convKey)) : 0;

    for (qint64 id : std::as_const(fresh)) {
        playedTtsIds.insert(id);
        bool otherConversation = false;
        for (auto it = perCid.constBegin(); it != perCid.constEnd() && !otherConversation; ++it) {
            if (it.key() != convKey && intVal(it.value()) == id && id != own) {
                otherConversation = true;
            }
        }
        if (otherConversation) {
            continue;
        }
        if (m_prefs->playOnPhone() && m_serverSettings.autoSpeak) {
            if (!ttsQueue.contains(id)) {
                ttsQueue.append(id);
            }
            if (!isFetchingOrPlayingTtsQueue) {
                playNextQueuedTts();
            }
        }
    }
}

void OrloAppStore::applySettingsAndStatusOnly(const QJsonObject &state) {
    const StatusPart status = applyStatusFields(*this, state);
    setServerBusy(status.busy || status.busyCids.contains(m_activeCid));
    applySettingsFields(state);
}
