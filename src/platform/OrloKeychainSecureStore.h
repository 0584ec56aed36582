#pragma once

#include "platform/OrloSecureStore.h"

#include <functional>
#include <QQueue>

// The secure store over the system keychain (QtKeychain: libsecret on Linux). The insecure plain-text
// fallback of QtKeychain is never enabled. Jobs run one at a time, in order.
class OrloKeychainSecureStore : public OrloSecureStore {
    Q_OBJECT
public:
    // service: the keychain service name under which the items live.
    explicit OrloKeychainSecureStore(const QString &service = defaultService(), QObject *parent = nullptr);
    ~OrloKeychainSecureStore() override;

    static QString defaultService();

    void read(const QString &key, ReadCallback done) override;
    void write(const QString &key, const QString &value, DoneCallback done) override;
    void remove(const QString &key, DoneCallback done) override;
    bool waitForIdle(int timeoutMs) override;

signals:
    void idle();

private:
    void enqueue(std::function<void()> start);
    void startNext();
    void finishCurrent();

    QString m_service;
    QQueue<std::function<void()>> m_queue;
    bool m_busy = false;
};
