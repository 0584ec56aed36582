// The store's WebSocket to the PC: connect, drop, backoff, ping and the frames it receives.

#include "records/OrloCrypto.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "store/OrloFrameReading.h"
#include "store/OrloLinkRules.h"
#include "store/OrloWebSocketSessionDelegate.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

std::optional<QUrl> OrloAppStore::buildWebSocketUrl(const QString &baseUrl, const QString &token) {
    return OrloLinkRules::buildWebSocketUrl(baseUrl, token);
}

bool OrloAppStore::wsReconnectPending() const {
    return m_wsReconnectTimer->isActive();
}

int OrloAppStore::wsReconnectDelayMs() const {
    return m_wsReconnectTimer->isActive() ? m_wsReconnectTimer->interval() : -1;
}

void OrloAppStore::connectWebSocket() {
    if (!isStarted || !m_prefs->isPaired() || m_connectionKind == OrloConnectionKind::offline) {
        return;
    }
    disconnectWebSocket();
    const QStringList candidates = orderedCandidates();
    if (candidates.isEmpty()) {
        return;
    }
    // Only the first address: a failure there is handled by the drop and the backoff.
    const QString base = candidates.constFirst();
    const QString token = m_prefs->authToken();
    const std::optional<QUrl> url = buildWebSocketUrl(base, token);
    if (!url) {
        scheduleWebSocketReconnect();
        return;
    }
    QNetworkRequest request(*url);
    request.setRawHeader("X-Orlo-Token", token.toUtf8());
    request.setRawHeader("X-Pelto-Token", token.toUtf8());
    request.setRawHeader("X-Orlo-Device-Id", m_prefs->deviceId().toUtf8());
    request.setRawHeader("X-Orlo-Device-Name", m_deviceName.toUtf8());
    if (OrloCrypto::isValidKeyB64(m_prefs->e2eeKeyB64())) {
        request.setRawHeader("X-Orlo-E2EE", OrloCrypto::kEnvelopeVersion);
    }

    auto *delegate = new OrloWebSocketSessionDelegate(m_downloadLimits.jsonAnswerBytes, this);
    QPointer<OrloWebSocketSessionDelegate> task = delegate;
    // Each callback acts only while its socket is still the current one.
    delegate->onOpen = [this, task, base] {
        onWebSocketOpen(task, base);
    };
    delegate->onClose = [this, task, base] {
        onWebSocketLost(task, base);
    };
    delegate->onError = [this, task, base] {
        onWebSocketLost(task, base);
    };
    delegate->onMessage = [this, task, base](const QByteArray &bytes) {
        onWebSocketFrame(task, bytes, base);
    };
    delegate->onPong = [this, task] {
        if (task && task == wsTask) {
            m_wsPingAwaitingPong = false;
        }
    };
    m_wsDelegate = delegate;
    wsTask = task;
    // A frame of an earlier socket still being read holds this one too.
    holdWebSocketReading(m_frameReading);
    delegate->open(request, m_timings.wsHandshakeMs);
}

void OrloAppStore::disconnectWebSocket() {
    startWebSocketPingLoop(nullptr);
    wsConnected = false;
    if (m_wsDelegate) {
        OrloWebSocketSessionDelegate *old = m_wsDelegate;
        old->close();
        old->deleteLater();
    }
    m_wsDelegate.clear();
    wsTask.clear();
    // A pending reconnect is left to run.
}

void OrloAppStore::scheduleWebSocketReconnect() {
    if (!isStarted || !m_prefs->isPaired() || m_connectionKind == OrloConnectionKind::offline) {
        return;
    }
    m_wsReconnectTimer->stop();
    const int delay = OrloLinkRules::takeReconnectDelayMs(wsBackoffSec, m_timings.wsBackoffUnitMs);
    m_wsReconnectTimer->start(delay);
    emit webSocketReconnectScheduled(delay);
}

void OrloAppStore::handleWebSocketDrop(const QString &failedBase) {
    if (stickyBaseUrl && stickyBaseUrl->compare(failedBase, Qt::CaseInsensitive) == 0) {
        stickyBaseUrl.reset();
    }
    disconnectWebSocket();
    scheduleWebSocketReconnect();
}

void OrloAppStore::startWebSocketPingLoop(OrloWebSocketSessionDelegate *task) {
    m_wsPingTimer->stop();
    m_wsPingTimer->disconnect(this);
    m_wsPingAwaitingPong = false;
    if (!task) {
        return;
    }
    m_wsPingClock.start();
    m_wsPingReadingHeld = task->readingHeld();
    QPointer<OrloWebSocketSessionDelegate> guarded(task);
    connect(m_wsPingTimer, &QTimer::timeout, this, [this, guarded] { onWebSocketPingDue(guarded); });
    m_wsPingTimer->start(m_timings.wsPingMs);
}

void OrloAppStore::onWebSocketPingDue(OrloWebSocketSessionDelegate *task) {
    if (!task || task != wsTask || !wsConnected) {
        m_wsPingTimer->stop();
        return;
    }
    const qint64 received = task->receivedBytes();
    // The pong may be waiting unread when this side did not read for the whole period: its reading was
    // held, or its loop stood still past the check's time (and the check then comes before the bytes).
    const bool onTime = m_wsPingClock.restart() < qint64(m_timings.wsPingMs) * 3 / 2;
    const bool readWholePeriod = onTime && !m_wsPingReadingHeld;
    m_wsPingReadingHeld = task->readingHeld();
    if (m_wsPingAwaitingPong && received == m_wsPingReceivedMark && readWholePeriod) {
        // The last ping went unanswered for a whole period and nothing else came: the socket is dead.
        // The drop clears the sticky address whatever it is.
        handleWebSocketDrop(stickyBaseUrl.value_or(QString()));
        return;
    }
    // A pong still out while bytes keep coming is queued behind a long message on a slow link: the
    // socket is alive, and dropping it would lose that message and have the PC send it again, to be
    // dropped again.
    m_wsPingAwaitingPong = true;
    m_wsPingReceivedMark = received;
    task->ping();
}

void OrloAppStore::onWebSocketOpen(OrloWebSocketSessionDelegate *task, const QString &baseUrl) {
    if (!task || task != wsTask) {
        return;
    }
    wsConnected = true;
    wsBackoffSec = 1.0;
    stickyBaseUrl = baseUrl;
    m_prefs->setLastWorkingUrl(baseUrl);
    setConnected(true);
    setActiveEndpointLabel(endpointLabel(baseUrl));
    startWebSocketPingLoop(task);
}

void OrloAppStore::onWebSocketLost(OrloWebSocketSessionDelegate *task, const QString &baseUrl) {
    if (!task || task != wsTask) {
        return;
    }
    handleWebSocketDrop(baseUrl);
}

void OrloAppStore::onWebSocketFrame(OrloWebSocketSessionDelegate *task, const QByteArray &bytes,
                                    const QString &baseUrl) {
    if (!task || task != wsTask) {
        return;
    }
    applyWebSocketMessage(bytes, baseUrl);
}

void OrloAppStore::applyWebSocketMessage(const QByteArray &bytes, const QString &baseUrl) {
    // A large frame is read on a worker thread (a long conversation takes tens of milliseconds and more
    // to read); frames apply in the order they came, so any frame behind it waits its turn. Meanwhile
    // the socket reads nothing more (see holdWebSocketReading), so the wait stays short whatever the
    // PC sends.
    m_frameQueue.append(QueuedFrame{bytes, baseUrl, activePairingEpoch});
    applyQueuedFrames();
}

void OrloAppStore::applyQueuedFrames() {
    while (!m_frameReading && !m_frameQueue.isEmpty()) {
        const QueuedFrame frame = m_frameQueue.takeFirst();
        if (frame.epoch != activePairingEpoch) {
            continue; // a frame of the PC before a switch
        }
        const QString key = m_prefs->e2eeKeyB64();
        const bool repeat = frame.text == m_lastFrameText && key == m_lastFrameKey;
        if (repeat || frame.text.size() < OrloFrameSplice::kMinReusedBytes) {
            if (!repeat) {
                const OrloCrypto::ReceivedJson received = OrloCrypto::openJsonText(frame.text, key);
                // Small frames are read whole: no scan, and nothing of them kept for the next one.
                rememberFrame(frame.text, key, received, nullptr);
            }
            applyLastFrame(frame.baseUrl);
            continue;
        }
        if (frame.text.size() < OrloFrameReading::kOffThreadBytes) {
            // Mid-sized frames are read here, but still only in what differs from the last frame.
            applyFrameReading(frame.text, key, frame.baseUrl,
                              OrloFrameReading::read(frame.text, key, m_lastServerRead, m_readGeneration,
                                                     m_lastFrameSplice));
            continue;
        }
        m_frameReading = true;
        auto *watcher = new QFutureWatcher<OrloFrameReading>(this);
        connect(watcher, &QFutureWatcher<OrloFrameReading>::finished, this, [this, watcher, frame, key] {
            watcher->deleteLater();
            m_frameReading = false;
            if (frame.epoch == activePairingEpoch) {
                applyFrameReading(frame.text, key, frame.baseUrl, watcher->result());
            }
            applyQueuedFrames();
        });
        watcher->setFuture(QtConcurrent::run(&OrloFrameReading::read, frame.text, key, m_lastServerRead,
                                             m_readGeneration, m_lastFrameSplice));
    }
    holdWebSocketReading(m_frameReading);
}

void OrloAppStore::holdWebSocketReading(bool held) {
    if (held) {
        m_wsPingReadingHeld = true;
    }
    if (m_wsDelegate) {
        m_wsDelegate->setReadingHeld(held);
    }
}

void OrloAppStore::applyFrameReading(const QByteArray &text, const QString &key, const QString &baseUrl,
                                     OrloFrameReading reading) {
    rememberFrame(text, key, reading.received, std::move(reading.frame));
    m_preRead = std::move(reading);
    applyLastFrame(baseUrl);
    m_preRead.reset();
}

void OrloAppStore::rememberFrame(const QByteArray &text, const QString &key,
                                 const OrloCrypto::ReceivedJson &received,
                                 std::shared_ptr<const OrloFrameSplice::Memory> splice) {
    // Read once: a frame that repeats the last one is not read again (the PC pushes the same state
    // while nothing changes).
    m_lastFrameText = text;
    m_lastFrameKey = key;
    m_lastFrameObject = received.object;
    m_lastFrameOpened = received.opened;
    m_lastFrameSplice = std::move(splice);
}

void OrloAppStore::applyLastFrame(const QString &baseUrl) {
    if (!m_lastFrameObject) {
        return;
    }
    const QJsonObject object = *m_lastFrameObject;
    const OrloAnswerOrigin origin =
        m_lastFrameOpened ? OrloAnswerOrigin::pcSealed : OrloAnswerOrigin::pcPlain;
    // Any JSON object proves the link alive, whether or not it opened.
    wsConnected = true;
    wsBackoffSec = 1.0;
    setConnected(true);
    stickyBaseUrl = baseUrl;
    setActiveEndpointLabel(endpointLabel(baseUrl));

    const std::optional<QJsonObject> state = OrloFrameReading::stateOf(object);
    if (!state) {
        return;
    }
    if (object.value(QLatin1String("state")).isObject()) {
        const QJsonValue cidValue = state->value(QLatin1String("active_cid"));
        const QString cid = cidValue.isString() ? cidValue.toString() : QString();
        if (!cid.isEmpty() && cid != m_activeCid && !m_activeCid.isEmpty()) {
            // A push about another conversation: status and settings only, the chat stays.
            applySettingsAndStatusOnly(*state);
            return;
        }
    }
    applyStateDict(*state, origin);
}
