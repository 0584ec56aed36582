/*
 * Each start() puts a one-shot timer handle into m_pending under a new id, and the timer's
 * callback takes that entry out before it emits fired().
 */
#include "ui/kit/OrloDelayedCall.h"

#include "platform/OrloTimerSource.h"

#include <QPointer>

OrloDelayedCall::OrloDelayedCall(QObject *parent) : QObject(parent) {}

OrloDelayedCall::~OrloDelayedCall() = default;

void OrloDelayedCall::setDelay(double seconds) {
    if (m_delay == seconds) {
        return;
    }
    m_delay = seconds;
    emit delayChanged();
}

void OrloDelayedCall::start() {
    const int id = ++m_next;
    // The callback may outlive this object, so it checks a QPointer before touching members.
    QPointer<OrloDelayedCall> self(this);
    std::unique_ptr<OrloTimerHandle> handle = OrloTimerSource::forViews()->singleShot(m_delay, [self, id] {
        if (!self) {
            return;
        }
        // Keep the handle alive until this call returns: it may be the one running us.
        const std::shared_ptr<OrloTimerHandle> running = self->m_pending.take(id);
        // Emitted after the entry is gone, so pendingCount() read in a slot no longer counts this
        // run.
        emit self->fired();
    });
    m_pending.insert(id, std::shared_ptr<OrloTimerHandle>(std::move(handle)));
}
