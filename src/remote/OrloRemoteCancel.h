#pragma once

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// Cancellation of one connection attempt. Coroutines cannot be cancelled from outside, so every wait
// of an attempt also ends when its token is cancelled, and the attempt checks the token afterwards.
class OrloRemoteCancel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isCancelled() const { return m_cancelled; }
    void cancel() {
        if (!m_cancelled) {
            m_cancelled = true;
            Q_EMIT cancelled();
        }
    }
signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A one-shot event a coroutine waits for: whichever source fires first ends the wait. Lives in the
// waiting coroutine's frame, so it is there as long as anyone waits on it.
class OrloRemoteLatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isFired() const { return m_fired; }
    void fire() {
        if (!m_fired) {
            m_fired = true;
            Q_EMIT fired();
        }
    }
    // Ends the wait when the token is cancelled (at once when it already is).
    void watch(OrloRemoteCancel *cancel) {
        if (!cancel) {
            return;
        }
        if (cancel->isCancelled()) {
            fire();
            return;
        }
        connect(cancel, &OrloRemoteCancel::cancelled, this, &OrloRemoteLatch::fire);
        connect(cancel, &QObject::destroyed, this, &OrloRemoteLatch::fire);
    }
    QCoro::Task<> wait() {
        if (!m_fired) {
            co_await qCoro(this, &OrloRemoteLatch::fired);
        }
    }
signals:
    void fired();

private:
    bool m_fired = false;
};
