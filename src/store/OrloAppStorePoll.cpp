// The network path monitor, the state poll loop and the single state refresh.

#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "store/OrloFrameReading.h"
#include "store/OrloLinkRules.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

void OrloAppStore::startNetworkMonitor() {
    if (!m_pathMonitor) {
        m_pathMonitor = OrloPathMonitor::createDefault(this);
    }
    if (!m_pathMonitorWired) {
        m_pathMonitorWired = true;
        connect(m_pathMonitor, &OrloPathMonitor::pathUpdated, this, &OrloAppStore::applyPathUpdate,
                Qt::QueuedConnection);
    }
    m_pathMonitor->start();
}

void OrloAppStore::applyPathUpdate(OrloConnectionKind kind) {
    const OrloConnectionKind previous = m_connectionKind;
    setConnectionKind(kind);
    if (kind == previous) {
        return;
    }
    stickyBaseUrl.reset();
    if (kind == OrloConnectionKind::offline) {
        setConnected(false);
        disconnectWebSocket();
        return;
    }
    if (isStarted && m_prefs->isPaired()) {
        wsBackoffSec = 1.0;
        connectWebSocket();
        refreshStateOnce();
    }
}

void OrloAppStore::startPollingLoop() {
    // A new generation: the cycle of the replaced loop that may be running ends after its refresh.
    ++m_pollGeneration;
    m_pollRunning = true;
    m_pollTimer->stop();
    m_pollTimer->disconnect(this);
    const int generation = m_pollGeneration;
    connect(m_pollTimer, &QTimer::timeout, this, [this, generation] { pollCycleDue(generation); });
    m_pollTimer->start(OrloLinkRules::pollIntervalMs(wsConnected, m_connected, m_timings));
}

void OrloAppStore::pollCycleDue(int generation) {
    if (generation != m_pollGeneration) {
        return;
    }
    runPollCycle(generation);
}

QCoro::Task<> OrloAppStore::runPollCycle(int generation) {
    QPointer<OrloAppStore> self(this);
    if (isStarted && m_prefs->isPaired()) {
        if (m_connectionKind == OrloConnectionKind::offline) {
            setConnected(false);
        } else {
            co_await refreshStateOnce();
            if (!self || generation != self->m_pollGeneration) {
                co_return;
            }
            if (!wsConnected && !wsTask && !wsReconnectPending()) {
                connectWebSocket();
            }
        }
    }
    if (generation == m_pollGeneration) {
        m_pollTimer->start(OrloLinkRules::pollIntervalMs(wsConnected, m_connected, m_timings));
    }
}

QCoro::Task<> OrloAppStore::refreshStateOnce() {
    if (!m_prefs->isPaired()) {
        co_return;
    }
    QPointer<OrloAppStore> self(this);
    const int epoch = activePairingEpoch;
    const OrloJsonAnswer reply =
        co_await requestJsonAnswer(QStringLiteral("GET"), OrloLinkRules::statePath(m_activeCid), std::nullopt,
                                   true, 10.0, true, {}, false, false);
    const std::optional<QJsonObject> &answer = reply.object;
    if (!self || !answer) {
        co_return;
    }
    if (activePairingEpoch != epoch) {
        co_return;
    }
    const QJsonValue authError = answer->value(QLatin1String("auth_error"));
    if (authError.isBool() && authError.toBool()) {
        setConnected(false);
        setStatusText(effectiveLang() == QLatin1String("vi") ? QStringLiteral("Token không hợp lệ")
                                                             : QStringLiteral("Invalid token"));
        co_return;
    }
    // A long message list is read on a worker thread; the state applies when it is read, unless a newer
    // list was applied meanwhile.
    const std::optional<QJsonArray> items = OrloFrameReading::messageListOf(*answer);
    if (items && items->size() >= OrloFrameReading::kOffThreadItems) {
        const quint64 generation = m_readGeneration;
        // The job is a named local, not a lambda written inside the co_await: GCC 12 destroys such a
        // closure once too often, which dropped a reference its captured arrays still needed.
        auto readList = [items = *items, last = m_lastServerRead, generation] {
            return OrloFrameReading::readList(items, last, generation);
        };
        OrloFrameReading reading = co_await QtConcurrent::run(std::move(readList));
        if (!self || activePairingEpoch != epoch || m_readGeneration != generation) {
            co_return;
        }
        m_preRead = std::move(reading);
        applyStateDict(*answer, reply.origin());
        m_preRead.reset();
        co_return;
    }
    applyStateDict(*answer, reply.origin());
}
