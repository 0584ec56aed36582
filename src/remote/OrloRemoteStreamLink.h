#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One stream socket to the PC's add-on, as the session sees it. Messages that arrive before a
// receiver is set are kept in order and handed over when it is set, so nothing is lost between the
// first-message test and the start of the receive loop. After close() it reports nothing more.
class OrloRemoteStreamLink : public QObject {
    Q_OBJECT
public:
    struct Message {
        bool binary = false;
        QByteArray data; // UTF-8 for text messages
    };

    using QObject::QObject;

    virtual void sendText(const QString &text) = 0;
    // Closes with the given close code and no reason; silent afterwards.
    virtual void close(int closeCode) = 0;

    bool hasQueuedMessage() const { return !m_queue.isEmpty(); }
    Message takeQueuedMessage(); // the oldest kept message (call only when one is kept)
    // Receives every kept message at once, in order, and then each new one as it arrives.
    void setReceiver(std::function<void(const Message &)> receiver);
    bool hasFailed() const { return m_failed; }
    bool isClosed() const { return m_closed; }

signals:
    void messageQueued(); // a message was kept (no receiver yet)
    void failed();        // the socket broke or the PC closed it (once)

protected:
    void deliver(Message message);
    void reportFailure();
    void markClosed();

private:
    QList<Message> m_queue;
    std::function<void(const Message &)> m_receiver;
    bool m_failed = false;
    bool m_closed = false;
};

struct OrloDeleteLater {
    void operator()(QObject *o) const {
        if (o) {
            o->deleteLater();
        }
    }
};
using OrloRemoteLinkPtr = std::unique_ptr<OrloRemoteStreamLink, OrloDeleteLater>;
