#pragma once

#include "store/OrloDownloadLimits.h"
#include "store/OrloWebSocketFrameReader.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

class QAbstractSocket;
class QTimer;

// A WebSocket client (RFC 6455) on its own socket: ws:// over TCP, wss:// over TLS with the system's
// certificate checks, always straight to the PC, never through a proxy. Messages arrive whole; the
// client answers the server's pings and closes by itself, and sends pings and its own close. TLS is
// set up only for a wss:// address, so a plain link never loads it.
class OrloWebSocketClient : public QObject {
    Q_OBJECT
public:
    // The server's answer to the handshake, head only.
    static constexpr qsizetype kMaxHandshakeBytes = 16 * 1024;
    // How long a close waits for the server to end the connection before cutting it.
    static constexpr int kCloseWaitMs = 2000;
    // What the socket takes from the system ahead of being read: while the client holds its reading,
    // the rest waits in the system's buffers, and TCP holds the server back.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;

    // A message from the server larger than maxMessageBytes closes the connection (1009) as soon as
    // a frame's header says so, before any of it is kept.
    explicit OrloWebSocketClient(QObject *parent = nullptr,
                                 qint64 maxMessageBytes = OrloDownloadLimits::kJsonAnswerBytes);
    ~OrloWebSocketClient() override;

    // Connects to the request's ws:// or wss:// URL and asks for the upgrade, sending the request's
    // raw headers along. Once only; an address that cannot be used fails at once (queued).
    void open(const QNetworkRequest &request);
    // While open: a ping, answered by pong().
    void ping(const QByteArray &payload = {});
    // Open: sends a close frame and lets the server end the connection (disconnected() follows).
    // Otherwise cuts it (failed() follows).
    void close(quint16 code = OrloWebSocketFrameReader::kCloseNormal);

    // Held: no message or other event is reported and nothing more is read from the socket, so that a
    // server sending faster than the messages are used waits in TCP rather than in this process's memory.
    // Events already read wait in order and come first once reading goes on.
    void setReadingHeld(bool held);
    bool readingHeld() const { return m_held; }

    bool isOpen() const { return m_stage == Stage::Open; }
    // Bytes read from the server so far, handshake included: they show the link alive while a long
    // message is still on its way.
    qint64 receivedBytes() const { return m_receivedBytes; }

    // The Sec-WebSocket-Accept a server must answer to a key.
    static QByteArray acceptFor(const QByteArray &key);

signals:
    void connected();
    void disconnected(); // after connected(): closed by either side, broken or lost
    void failed();       // no connection, or the handshake was refused or broken
    void messageReceived(const QByteArray &bytes, bool text);
    void pong(const QByteArray &payload);

private:
    enum class Stage { Idle, Connecting, Handshake, Open, Closing, Done };

    void sendHandshake();
    void onReadyRead();
    void readHandshake();
    void readFrames(const QByteArray &bytes);
    // Reports the events read and not yet reported, in order, until reading is held again.
    void reportEvents();
    // Goes on where a hold left off: the events waiting, then what the socket holds.
    void resumeReading();
    // The server ended the connection: when something it sent is still to be reported (held, waiting,
    // or in the socket), the end is put off until it was, and true is returned.
    bool endAfterReading();
    void sendFrame(OrloWebSocketFrameReader::Opcode opcode, const QByteArray &payload);
    // Sends a close frame and waits (at most kCloseWaitMs) for the server to end the connection.
    void startClosing(quint16 code);
    // The connection is over: reports it once, as failed() before the handshake and disconnected() after.
    void finish();

    Stage m_stage = Stage::Idle;
    bool m_wasOpen = false;
    qint64 m_receivedBytes = 0;
    bool m_tls = false;
    QNetworkRequest m_request;
    QByteArray m_key;
    QByteArray m_head;
    QAbstractSocket *m_socket = nullptr;
    QTimer *m_closeTimer = nullptr;
    OrloWebSocketFrameReader m_reader;
    QList<OrloWebSocketFrameReader::Event> m_events; // read, not yet reported
    bool m_held = false;
    bool m_resumeQueued = false;
    bool m_socketEnded = false; // the server ended the connection with something still to be read
};
