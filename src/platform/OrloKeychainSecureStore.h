#pragma once

#include "platform/OrloSecureStore.h"

#include <functional>
#include <QByteArrayList>
#include <QQueue>

class QTimer;

// The secure store over the system keychain (QtKeychain: libsecret on Linux). The insecure plain-text
// fallback of QtKeychain is never enabled. Jobs run one at a time, in order. Each read first asks the
// Secret Service whether the item is locked, and each write whether the keyring it goes to is, as
// libsecret would otherwise raise the unlock prompt and wait for it; the prompt is raised only by
// requestUnlock().
class OrloKeychainSecureStore : public OrloSecureStore {
    Q_OBJECT
public:
    // service: the keychain service name under which the items live.
    explicit OrloKeychainSecureStore(const QString &service = defaultService(), QObject *parent = nullptr);
    ~OrloKeychainSecureStore() override;

    static QString defaultService();

    void read(const QString &key, ReadCallback done) override;
    void write(const QString &key, const QString &value, WriteCallback done) override;
    void remove(const QString &key, DoneCallback done) override;
    bool waitForIdle(int timeoutMs) override;
    void requestUnlock() override;
    bool isUnlockPending() const override { return bool(m_withdrawUnlock); }

signals:
    void idle();

private:
    void enqueue(std::function<void()> start);
    void startNext();
    void finishCurrent();
    void startKeychainRead(const QString &key, const ReadCallback &done);
    void startKeychainWrite(const QString &key, const QString &value, const WriteCallback &done);
    void noteLocked(const QByteArrayList &items);

    QByteArrayList m_lockedItems;           // locked items reads have met, for the unlock request
    std::function<void()> m_withdrawUnlock; // set while an unlock request is open
    std::function<void()> m_stopWatch;      // set once the collections are watched
    QTimer *m_lockChange = nullptr;         // one lockStateChanged for a burst of the service's signals

    QString m_service;
    QQueue<std::function<void()>> m_queue;
    bool m_busy = false;
};
