/*
 * Keeps the items in memory and imitates the keychain store, with flags that make operations fail
 * or meet a lock. Each operation passes through complete(), which runs it at once or, when
 * deferred, from the event loop. The flags are read when the operation runs, so changing them
 * after a deferred call still affects its result.
 */
#include "platform/OrloMemorySecureStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

OrloMemorySecureStore::OrloMemorySecureStore(QObject *parent) : OrloSecureStore(parent) {}

void OrloMemorySecureStore::complete(std::function<void()> fn) {
    if (!m_deferred) {
        fn();
        return;
    }
    ++m_pending;
    QPointer<OrloMemorySecureStore> self(this);
    QTimer::singleShot(0, this, [self, fn = std::move(fn)] {
        if (!self)
            return;
        // Counted down before fn runs, so a callback that calls waitForIdle() does not wait for
        // itself.
        --self->m_pending;
        fn();
    });
}

void OrloMemorySecureStore::read(const QString &key, ReadCallback done) {
    // The outcome is decided when the operation runs, as a real keychain would.
    ++m_readCount;
    complete([this, key, done = std::move(done)] {
        // The locked flag is passed on even when m_failReads is set too; write() does the reverse
        // and reports a plain failure.
        if (m_failReads || m_lockedReads) {
            done(ReadResult{ReadStatus::Failed, QString(), m_lockedReads});
            return;
        }
        const auto it = m_items.constFind(key);
        if (it == m_items.constEnd())
            done(ReadResult{ReadStatus::NotFound, QString()});
        else
            done(ReadResult{ReadStatus::Found, *it});
    });
}

void OrloMemorySecureStore::write(const QString &key, const QString &value, WriteCallback done) {
    complete([this, key, value, done = std::move(done)] {
        if (m_failWrites || m_lockedWrites) {
            if (done)
                done(WriteResult{false, m_lockedWrites && !m_failWrites});
            return;
        }
        m_items.insert(key, value);
        ++m_writeCount;
        if (done)
            done(WriteResult{true});
    });
}

void OrloMemorySecureStore::remove(const QString &key, DoneCallback done) {
    complete([this, key, done = std::move(done)] {
        // Only m_failWrites stops a removal; m_lockedWrites has no effect on it.
        if (m_failWrites) {
            if (done)
                done(false);
            return;
        }
        m_items.remove(key);
        if (done)
            done(true);
    });
}

bool OrloMemorySecureStore::waitForIdle(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Events are handled in slices of up to 10 ms, so the deadline is looked at regularly. A
    // timeout of -1 never expires.
    while (m_pending > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return m_pending == 0;
}

void OrloMemorySecureStore::requestUnlock() {
    // As the keychain store: one open request at a time, and none while nothing is locked.
    if (m_unlockPending || !(m_lockedReads || m_lockedWrites))
        return;
    ++m_unlockRequestCount;
    m_unlockPending = true;
    emit unlockPendingChanged();
}

// A refusal leaves the lock flags set but still emits both signals, as the keychain store does.
// Without an open request the call is ignored.
void OrloMemorySecureStore::answerUnlock(bool unlocked) {
    if (!m_unlockPending)
        return;
    m_unlockPending = false;
    if (unlocked) {
        m_lockedReads = false;
        m_lockedWrites = false;
    }
    emit unlockPendingChanged();
    emit lockStateChanged();
}

// An open unlock request stays pending here until answerUnlock() ends it.
void OrloMemorySecureStore::unlockElsewhere() {
    m_lockedReads = false;
    m_lockedWrites = false;
    emit lockStateChanged();
}
