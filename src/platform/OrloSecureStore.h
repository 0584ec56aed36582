#pragma once

#include <functional>
#include <QObject>
#include <QString>

// The platform's secure credential store (the keychain): one text item per key. Operations are
// asynchronous; callbacks run on the store's thread, either later or before the call returns.
// Implementations run operations in the order they were started. A failed read is never reported
// as "not found". A read never waits for the user: a locked keyring answers Failed and locked at once,
// and only requestUnlock() asks the user to unlock it.
class OrloSecureStore : public QObject {
    Q_OBJECT
public:
    enum class ReadStatus { Found, NotFound, Failed };
    struct ReadResult {
        ReadStatus status = ReadStatus::Failed;
        QString value;
        bool locked = false; // Failed because the keyring holding the item is locked
    };
    // Reads as a bool (ok), so a callback that only wants to know whether it worked may take a bool.
    struct WriteResult {
        bool ok = false;
        bool locked = false;                 // not written because the keyring it would go to is locked
        operator bool() const { return ok; } // NOLINT(google-explicit-constructor)
    };
    using ReadCallback = std::function<void(const ReadResult &)>;
    using WriteCallback = std::function<void(const WriteResult &)>;
    using DoneCallback = std::function<void(bool ok)>;

    explicit OrloSecureStore(QObject *parent = nullptr);
    ~OrloSecureStore() override;

    virtual void read(const QString &key, ReadCallback done) = 0;
    // Stores the text under the key, replacing any earlier item. Like a read, a write never waits for the
    // user: into a locked keyring it fails as locked at once (and requestUnlock() may then ask for it).
    virtual void write(const QString &key, const QString &value, WriteCallback done) = 0;
    // Deletes the item; ok also when there was none.
    virtual void remove(const QString &key, DoneCallback done) = 0;

    // Waits for one read, spinning a local event loop only if the backend is asynchronous; a read that
    // has not finished after timeoutMs counts as Failed.
    ReadResult readBlocking(const QString &key, int timeoutMs);
    // Waits until every operation started so far has finished; false on timeout.
    virtual bool waitForIdle(int timeoutMs);

    // Asks for the keyring that a locked read met to be unlocked, which may show the desktop's unlock
    // prompt. One request at a time: asking while one is open changes nothing. lockStateChanged follows
    // when it unlocks; a dismissed prompt leaves the keyring locked. The base store has nothing to unlock.
    virtual void requestUnlock();
    virtual bool isUnlockPending() const;

signals:
    // The keyring may have been unlocked or locked: reads that failed as locked are worth another try.
    void lockStateChanged();
    void unlockPendingChanged();
};
