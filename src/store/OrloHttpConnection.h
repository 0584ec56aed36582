#pragma once

#include "store/OrloHttpResponseParser.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;

// One connection to one PC address (plain or TLS) that carries requests one after another. A request
// is written once and never again: when the peer closes the connection before a whole answer came,
// the exchange ends without an answer and the caller decides what happens next. The socket sends
// without Nagle's delay, so a request never waits for the peer's delayed acknowledgement.
class OrloHttpConnection : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool isHttp = false; // a whole HTTP answer arrived
        int status = 0;
        QByteArray body;
        bool tooLarge = false; // the answer's body was larger than allowed: cut off, nothing kept
    };
    using Done = std::function<void(const Result &)>;

    OrloHttpConnection(bool tls, const QString &host, quint16 port, QObject *parent = nullptr);
    ~OrloHttpConnection() override;

    // Connects when needed, writes the request (head and body) and reads the answer. `done` is called
    // exactly once, possibly before this returns. inactivityMs: longest silence in either direction;
    // overallMs: longest whole exchange, body included. maxBodyBytes: largest answer body taken
    // (negative: any); a larger answer is cut off and the connection closed.
    void exchange(const QByteArray &head, const QByteArray &body, bool headRequest, int inactivityMs,
                  int overallMs, Done done, qint64 maxBodyBytes = -1);
    bool busy() const { return static_cast<bool>(m_done); }
    // Ends the exchange in flight without an answer and closes the connection.
    void abortExchange();

    // An idle connection may carry the next request only while the peer has kept it open, sent
    // nothing unasked, and it has not been idle long enough for the peer to be closing it just now.
    bool canCarryAnother() const;
    static constexpr int kMaxIdleMs = 3000;

private:
    void writeRequest();
    void onReadyRead();
    void onClosed();
    void complete(const Result &result);
    void touch();
    bool peerHasClosed() const;

    QTcpSocket *m_socket = nullptr;
    bool m_tls = false;
    QString m_host;
    quint16 m_port = 0;
    bool m_ready = false;    // connected (and encrypted for TLS)
    bool m_reusable = false; // the last exchange left the connection fit for another
    QTimer *m_inactivity = nullptr;
    QTimer *m_overall = nullptr;
    QDeadlineTimer m_deadline; // the overall limit, also checked as bytes arrive
    QElapsedTimer m_idleSince;
    OrloHttpResponseParser m_parser;
    QByteArray m_pendingHead; // written once the connection is ready
    QByteArray m_pendingBody;
    Done m_done;
};
