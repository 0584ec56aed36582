/*
 * Holds messages back until a receiver is set, passes later ones straight to it, and falls silent
 * once marked closed.
 */
#include "remote/OrloRemoteStreamLink.h"

OrloRemoteStreamLink::Message OrloRemoteStreamLink::takeQueuedMessage() {
    return m_queue.takeFirst();
}

void OrloRemoteStreamLink::setReceiver(std::function<void(const Message &)> receiver) {
    m_receiver = std::move(receiver);
    // The receiver may close the link or replace itself while kept messages are handed over.
    while (m_receiver && !m_closed && !m_queue.isEmpty()) {
        const Message m = m_queue.takeFirst();
        // A copy is called, since replacing or clearing m_receiver during the call would destroy
        // the function being run.
        auto r = m_receiver;
        r(m);
    }
}

void OrloRemoteStreamLink::deliver(Message message) {
    if (m_closed) {
        return;
    }
    // A message arriving during the handover queues behind older ones that still wait.
    if (m_receiver && m_queue.isEmpty()) {
        auto r = m_receiver;
        r(message);
        return;
    }
    m_queue.append(std::move(message));
    Q_EMIT messageQueued();
}

void OrloRemoteStreamLink::reportFailure() {
    if (m_closed || m_failed) {
        return;
    }
    m_failed = true;
    Q_EMIT failed();
}

void OrloRemoteStreamLink::markClosed() {
    m_closed = true;
    m_receiver = nullptr;
    m_queue.clear();
}
