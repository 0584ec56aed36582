#pragma once

#include "platform/OrloSecureStore.h"

#include <QHash>

// A secure store in memory, for tests and tools. Can be told to fail reads or writes, and to answer
// later (on the event loop) like a real keychain.
class OrloMemorySecureStore : public OrloSecureStore {
    Q_OBJECT
public:
    explicit OrloMemorySecureStore(QObject *parent = nullptr);

    void read(const QString &key, ReadCallback done) override;
    void write(const QString &key, const QString &value, WriteCallback done) override;
    void remove(const QString &key, DoneCallback done) override;
    bool waitForIdle(int timeoutMs) override;
    void requestUnlock() override;
    bool isUnlockPending() const override { return m_unlockPending; }

    // Test controls.
    void setFailReads(bool fail) { m_failReads = fail; }
    // Reads fail as those of a locked keyring do.
    void setLockedReads(bool locked) { m_lockedReads = locked; }
    void setFailWrites(bool fail) { m_failWrites = fail; }
    // Writes fail as those into a locked keyring do.
    void setLockedWrites(bool locked) { m_lockedWrites = locked; }
    void setDeferred(bool deferred) { m_deferred = deferred; }
    QHash<QString, QString> items() const { return m_items; }
    void setItem(const QString &key, const QString &value) { m_items.insert(key, value); }
    bool contains(const QString &key) const { return m_items.contains(key); }
    QString item(const QString &key) const { return m_items.value(key); }
    int writeCount() const { return m_writeCount; }
    int readCount() const { return m_readCount; }
    // Unlock requests: how many were made, and the user's answer to the open one.
    int unlockRequestCount() const { return m_unlockRequestCount; }
    void answerUnlock(bool unlocked);
    // The keyring is unlocked by something else than this store's request (signing in, another program).
    void unlockElsewhere();

private:
    void complete(std::function<void()> fn);

    QHash<QString, QString> m_items;
    bool m_failReads = false;
    bool m_lockedReads = false;
    bool m_failWrites = false;
    bool m_lockedWrites = false;
    bool m_deferred = false;
    int m_pending = 0;
    int m_writeCount = 0;
    int m_readCount = 0;
    int m_unlockRequestCount = 0;
    bool m_unlockPending = false;
};
