#include "platform/OrloKeychainSecureStore.h"

#include "platform/OrloSecretServiceProbe.h"

#include <QEventLoop>
#include <QPointer>
#include <qt6keychain/keychain.h>
#include <QTimer>

namespace {
template <typename Job> Job *makeJob(const QString &service, const QString &key) {
    auto *job = new Job(service);
    job->setAutoDelete(true);
    // Never let QtKeychain fall back to a plain-text file when no keychain is available.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}
} // namespace

OrloKeychainSecureStore::OrloKeychainSecureStore(const QString &service, QObject *parent)
    : OrloSecureStore(parent), m_service(service) {}

OrloKeychainSecureStore::~OrloKeychainSecureStore() = default;

QString OrloKeychainSecureStore::defaultService() {
    return QStringLiteral("Ovalin");
}

void OrloKeychainSecureStore::enqueue(std::function<void()> start) {
    m_queue.enqueue(std::move(start));
    if (!m_busy)
        startNext();
}

void OrloKeychainSecureStore::startNext() {
    if (m_queue.isEmpty()) {
        m_busy = false;
        emit idle();
        return;
    }
    m_busy = true;
    auto start = m_queue.dequeue();
    start();
}

void OrloKeychainSecureStore::finishCurrent() {
    // Continue from the event loop so a callback that starts another operation cannot recurse deeply.
    QTimer::singleShot(0, this, [this] { startNext(); });
}

void OrloKeychainSecureStore::read(const QString &key, ReadCallback done) {
    QPointer<OrloKeychainSecureStore> self(this);
    enqueue([self, key, done = std::move(done)] {
        auto *job = makeJob<QKeychain::ReadPasswordJob>(self->m_service, key);
        QObject::connect(job, &QKeychain::Job::finished, self, [self, key, done](QKeychain::Job *j) {
            auto *rj = static_cast<QKeychain::ReadPasswordJob *>(j);
            const auto answer = [self, done](const ReadResult &r) {
                if (done)
                    done(r);
                if (self)
                    self->finishCurrent();
            };
            if (rj->error() == QKeychain::NoError) {
                answer(ReadResult{ReadStatus::Found, rj->textData()});
                return;
            }
            const bool notFound = rj->error() == QKeychain::EntryNotFound;
            if (!self) {
                answer(ReadResult{ReadStatus::Failed, QString()});
                return;
            }
            // Not found, or failed: a locked keyring is neither empty nor broken, and says so.
            OrloSecretServiceProbe::askWhetherLocked(
                self, self->m_service, key, [answer, notFound](bool locked) {
                    if (locked)
                        answer(ReadResult{ReadStatus::Failed, QString(), true});
                    else
                        answer(ReadResult{notFound ? ReadStatus::NotFound : ReadStatus::Failed, QString()});
                });
        });
        job->start();
    });
}

void OrloKeychainSecureStore::write(const QString &key, const QString &value, DoneCallback done) {
    QPointer<OrloKeychainSecureStore> self(this);
    enqueue([self, key, value, done = std::move(done)] {
        auto *job = makeJob<QKeychain::WritePasswordJob>(self->m_service, key);
        job->setTextData(value);
        QObject::connect(job, &QKeychain::Job::finished, self, [self, done](QKeychain::Job *j) {
            if (done)
                done(j->error() == QKeychain::NoError);
            if (self)
                self->finishCurrent();
        });
        job->start();
    });
}

void OrloKeychainSecureStore::remove(const QString &key, DoneCallback done) {
    QPointer<OrloKeychainSecureStore> self(this);
    enqueue([self, key, done = std::move(done)] {
        auto *job = makeJob<QKeychain::DeletePasswordJob>(self->m_service, key);
        QObject::connect(job, &QKeychain::Job::finished, self, [self, done](QKeychain::Job *j) {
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
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !m_busy && m_queue.isEmpty();
}
