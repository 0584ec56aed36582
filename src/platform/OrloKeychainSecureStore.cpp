/*
 * Runs reads, writes and removals against the system keychain through one queue, so that a single
 * operation is under way at a time. An operation starts in startNext(), answers its caller, then
 * calls finishCurrent(), which brings on the next one. Reads and writes first ask the Secret
 * Service about locks; a locked answer is reported as a failure and remembered by noteLocked().
 * Those remembered items are what requestUnlock() later asks to have unlocked, and
 * lockStateChanged tells callers when to try again.
 */
#include "platform/OrloKeychainSecureStore.h"

#include "platform/OrloSecretServiceProbe.h"

#include <QEventLoop>
#include <QPointer>
#include <qt6keychain/keychain.h>
#include <QTimer>

#include <utility>

namespace {
template <typename Job> Job *makeJob(const QString &service, const QString &key) {
    auto *job = new Job(service);
    // The job deletes itself after its finished signal, so nothing here owns it and its results
    // must be read within the handler.
    job->setAutoDelete(true);
    // Never let QtKeychain fall back to a plain-text file when no keychain is available.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}
} // namespace

OrloKeychainSecureStore::OrloKeychainSecureStore(const QString &service, QObject *parent)
    : OrloSecureStore(parent), m_service(service) {
    // Starting a timer that is already pending only restarts it, so several start() calls in a row
    // end in one signal on a later pass of the event loop.
    m_lockChange = new QTimer(this);
    m_lockChange->setSingleShot(true);
    m_lockChange->setInterval(0);
    connect(m_lockChange, &QTimer::timeout, this, &OrloSecureStore::lockStateChanged);
}

OrloKeychainSecureStore::~OrloKeychainSecureStore() {
    // Nobody is told of an answer once the store is gone.
    if (m_withdrawUnlock) {
        // The member is emptied before the call, so anything that runs during the withdrawal
        // already sees no open request.
        std::exchange(m_withdrawUnlock, {})();
    }
    if (m_stopWatch) {
        std::exchange(m_stopWatch, {})();
    }
}

QString OrloKeychainSecureStore::defaultService() {
    return QStringLiteral("Ovalin");
}

// On an idle store the operation starts before this returns; otherwise it waits behind those
// queued earlier.
void OrloKeychainSecureStore::enqueue(std::function<void()> start) {
    m_queue.enqueue(std::move(start));
    if (!m_busy)
        startNext();
}

void OrloKeychainSecureStore::startNext() {
    if (m_queue.isEmpty()) {
        // Cleared before idle() goes out, so a slot that queues a new operation gets it started at
        // once.
        m_busy = false;
        emit idle();
        return;
    }
    m_busy = true;
    auto start = m_queue.dequeue();
    start();
}

// Every operation has to get here once its answer is given, or the queue stands still. m_busy
// stays true until startNext() runs, so whatever the callback adds joins the end of the queue.
void OrloKeychainSecureStore::finishCurrent() {
    // Continue from the event loop so a callback that starts another operation cannot recurse deeply.
    QTimer::singleShot(0, this, [this] { startNext(); });
}

void OrloKeychainSecureStore::read(const QString &key, ReadCallback done) {
    QPointer<OrloKeychainSecureStore> self(this);
    enqueue([self, key, done = std::move(done)] {
        // Asked first: libsecret would meet a locked item by raising the unlock prompt and waiting.
        OrloSecretServiceProbe::askItemState(
            self, self->m_service, key,
            [self, key, done](OrloSecretServiceProbe::ItemState state, const QByteArrayList &lockedItems) {
                // Only a definite Locked stops the read here. Any other state goes on to the
                // keychain, whose own result then decides.
                if (state != OrloSecretServiceProbe::ItemState::Locked) {
                    self->startKeychainRead(key, done);
                    return;
                }
                self->noteLocked(lockedItems);
                if (done)
                    done(ReadResult{ReadStatus::Failed, QString(), true});
                self->finishCurrent();
            });
    });
}

void OrloKeychainSecureStore::startKeychainRead(const QString &key, const ReadCallback &done) {
    QPointer<OrloKeychainSecureStore> self(this);
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, this, [self, key, done](QKeychain::Job *j) {
        auto *rj = static_cast<QKeychain::ReadPasswordJob *>(j);
        const auto answer = [self, done](const ReadResult &r) {
            if (done)
                done(r);
            // The callback may delete the store, so self is tested after it has run and not
            // before.
            if (self)
                self->finishCurrent();
        };
        if (rj->error() == QKeychain::NoError) {
            answer(ReadResult{ReadStatus::Found, rj->textData()});
            return;
        }
        // Copied out of the job now, because the job may be gone by the time the second probe
        // answers.
        const bool notFound = rj->error() == QKeychain::EntryNotFound;
        if (!self) {
            answer(ReadResult{ReadStatus::Failed, QString()});
            return;
        }
        // Not found, or failed: the keyring may have been locked since it was asked.
        OrloSecretServiceProbe::askItemState(
            self, self->m_service, key,
            [self, answer, notFound](OrloSecretServiceProbe::ItemState state,
                                     const QByteArrayList &lockedItems) {
                // An item whose keyring was locked after the first probe can look missing.
                // Reporting it as Failed with the locked flag keeps the caller from taking a
                // stored value for one that never existed.
                if (state == OrloSecretServiceProbe::ItemState::Locked) {
                    self->noteLocked(lockedItems);
                    answer(ReadResult{ReadStatus::Failed, QString(), true});
                } else {
                    answer(ReadResult{notFound ? ReadStatus::NotFound : ReadStatus::Failed, QString()});
                }
            });
    });
    job->start();
}

// Repeated reads of one locked item add it once. The watch is started on the first call and runs
// until the store is destroyed.
void OrloKeychainSecureStore::noteLocked(const QByteArrayList &items) {
    for (const QByteArray &item : items) {
        if (!m_lockedItems.contains(item))
            m_lockedItems.append(item);
    }
    // Unlocked elsewhere (by signing in, or another program's prompt) counts as much as by our prompt.
    if (!m_stopWatch)
        m_stopWatch = OrloSecretServiceProbe::watchCollections(this, [this] { m_lockChange->start(); });
}

void OrloKeychainSecureStore::requestUnlock() {
    if (m_withdrawUnlock || m_lockedItems.isEmpty())
        return;
    QPointer<OrloKeychainSecureStore> self(this);
    // Set before the request starts, as an answer known at once ends it before the call returns.
    m_withdrawUnlock = [] {
    };
    emit unlockPendingChanged();
    auto withdraw = OrloSecretServiceProbe::requestUnlock(this, m_lockedItems, [self](bool unlocked) {
        if (!self)
            return;
        // Emptied before the signal, so isUnlockPending() is already false for its receivers.
        // After a refusal the locked items stay listed, and a later requestUnlock() can ask for
        // them again.
        self->m_withdrawUnlock = {};
        if (unlocked)
            self->m_lockedItems.clear();
        emit self->unlockPendingChanged();
        self->m_lockChange->start();
    });
    // If the answer came during the call, the callback has emptied the member. Storing withdraw
    // then would leave the request looking open and block all later ones.
    if (m_withdrawUnlock)
        m_withdrawUnlock = std::move(withdraw);
}

void OrloKeychainSecureStore::write(const QString &key, const QString &value, WriteCallback done) {
    QPointer<OrloKeychainSecureStore> self(this);
    enqueue([self, key, value, done = std::move(done)] {
        // Asked first: libsecret would store into a locked keyring by raising its own unlock prompt,
        // a second one right after the user dismissed ours. The caller keeps the value and writes it
        // again once the keyring is unlocked.
        OrloSecretServiceProbe::askWriteTarget(
            self,
            [self, key, value, done](OrloSecretServiceProbe::ItemState state, const QByteArray &collection) {
                if (state == OrloSecretServiceProbe::ItemState::Locked) {
                    // The keyring itself is noted, not an item, since the value to be written may
                    // have no item yet.
                    self->noteLocked({collection});
                    if (done)
                        done(WriteResult{false, true});
                    self->finishCurrent();
                    return;
                }
                self->startKeychainWrite(key, value, done);
            });
    });
}

void OrloKeychainSecureStore::startKeychainWrite(const QString &key, const QString &value,
                                                 const WriteCallback &done) {
    QPointer<OrloKeychainSecureStore> self(this);
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, this, [self, done](QKeychain::Job *j) {
        if (done)
            done(WriteResult{j->error() == QKeychain::NoError});
        if (self)
            self->finishCurrent();
    });
    job->start();
}

void OrloKeychainSecureStore::remove(const QString &key, DoneCallback done) {
    QPointer<OrloKeychainSecureStore> self(this);
    enqueue([self, key, done = std::move(done)] {
        auto *job = makeJob<QKeychain::DeletePasswordJob>(self->m_service, key);
        QObject::connect(job, &QKeychain::Job::finished, self, [self, done](QKeychain::Job *j) {
            // An entry that is already absent counts as removed, so removing a key twice succeeds
            // both times.
            const bool ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
            if (done)
                done(ok);
            if (self)
                self->finishCurrent();
        });
        job->start();
    });
}

bool OrloKeychainSecureStore::waitForIdle(int timeoutMs) {
    if (!m_busy && m_queue.isEmpty())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &OrloKeychainSecureStore::idle, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Keychain answers arrive through this nested loop, while user input is held back so that
    // clicks and keys cannot act in the middle of the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Checked again, as the loop also ends on the timeout, and a slot on idle() may have queued
    // more.
    return !m_busy && m_queue.isEmpty();
}
