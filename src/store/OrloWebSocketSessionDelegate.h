#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class OrloWebSocketClient;

// One WebSocket connection attempt to the PC: its socket, its handshake time-out and the callbacks
// the store installs. A new one is made for every attempt; once closed by the phone it reports
// nothing more, so late events of an old attempt never reach the store.
class OrloWebSocketSessionDelegate : public QObject {
    Q_OBJECT
public:
    // maxMessageBytes: the largest message taken from the PC; a larger one ends the connection.
    explicit OrloWebSocketSessionDelegate(qint64 maxMessageBytes, QObject *parent = nullptr);
    ~OrloWebSocketSessionDelegate() override;

    std::function<void()> onOpen;
    std::function<void()> onClose; // closed by the PC or lost
    std::function<void()> onError; // handshake refused, failed or timed out
    std::function<void(const QByteArray &)> onMessage;
    std::function<void()> onPong;

    // Starts the handshake; the request carries the URL and the handshake headers.
    void open(const QNetworkRequest &request, int handshakeTimeoutMs);
    // While open: a ping, answered through onPong.
    void ping();
    // Bytes the PC has sent on this connection so far.
    qint64 receivedBytes() const;
    // Held: nothing more is read or reported, and the PC waits in TCP (see OrloWebSocketClient).
    void setReadingHeld(bool held);
    bool readingHeld() const;
    // Closes with code 1000 and no reason and silences every callback.
    void close();

private:
    OrloWebSocketClient *m_socket = nullptr;
    QTimer *m_handshakeTimer = nullptr;
    bool m_closed = false;
};
