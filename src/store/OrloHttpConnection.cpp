#include "store/OrloHttpConnection.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#endif

namespace {

// Head and body go out in one write up to this size (an upload chunk fits), so that they leave in
// as few segments as possible; larger bodies follow their head in a second write.
constexpr qsizetype kJoinedWriteBytes = 512 * 1024;

} // namespace

OrloHttpConnection::OrloHttpConnection(bool tls, const QString &host, quint16 port, QObject *parent)
    : QObject(parent), m_tls(tls), m_host(host), m_port(port) {
    if (tls) {
        auto *ssl = new QSslSocket(this);
        QSslConfiguration config = ssl->sslConfiguration();
        config.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
        ssl->setSslConfiguration(config);
        connect(ssl, &QSslSocket::encrypted, this, [this] {
            m_ready = true;
            touch();
            writeRequest();
        });
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this] { touch(); });
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
    }
    // The PC is reached directly, never through a proxy of the environment.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QAbstractSocket::connected, this, [this] {
        // Without this, a body written right after its head (or the next request) can wait for the
        // peer's delayed acknowledgement: 40 ms per request on loopback.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        touch();
        if (!m_tls) {
            m_ready = true;
            writeRequest();
        }
    });
    connect(m_socket, &QIODevice::readyRead, this, &OrloHttpConnection::onReadyRead);
    connect(m_socket, &QIODevice::bytesWritten, this, [this] { touch(); });
    connect(m_socket, &QAbstractSocket::disconnected, this, &OrloHttpConnection::onClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &OrloHttpConnection::onClosed);

    m_inactivity = new QTimer(this);
    m_inactivity->setSingleShot(true);
    connect(m_inactivity, &QTimer::timeout, this, &OrloHttpConnection::abortExchange);
    m_overall = new QTimer(this);
    m_overall->setSingleShot(true);
    connect(m_overall, &QTimer::timeout, this, &OrloHttpConnection::abortExchange);
}

OrloHttpConnection::~OrloHttpConnection() {
    m_socket->disconnect(this);
    abortExchange();
}

void OrloHttpConnection::exchange(const QByteArray &head, const QByteArray &body, bool headRequest,
                                  int inactivityMs, int overallMs, Done done, qint64 maxBodyBytes) {
    if (m_done) {
        // One exchange at a time; the pool never hands out a busy connection.
        done(Result{});
        return;
    }
    m_done = std::move(done);
    m_reusable = false;
    m_parser = OrloHttpResponseParser(headRequest);
    m_parser.setMaxBodyBytes(maxBodyBytes);
    m_pendingHead = head;
    m_pendingBody = body;
    m_inactivity->start(std::max(1, inactivityMs));
    m_overall->start(std::max(1, overallMs));
    m_deadline.setRemainingTime(std::max(1, overallMs));

    if (m_ready && m_socket->state() == QAbstractSocket::ConnectedState) {
        writeRequest();
        return;
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // A connection that is neither ready nor closed cannot be trusted with a request.
        abortExchange();
        return;
    }
    m_ready = false;
    if (m_tls) {
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_host, m_port);
    } else {
        m_socket->connectToHost(m_host, m_port);
    }
}

void OrloHttpConnection::writeRequest() {
    if (!m_done || m_pendingHead.isEmpty()) {
        return;
    }
    const QByteArray head = std::exchange(m_pendingHead, QByteArray());
    const QByteArray body = std::exchange(m_pendingBody, QByteArray());
    if (body.size() <= kJoinedWriteBytes) {
        m_socket->write(head + body);
    } else {
        m_socket->write(head);
        m_socket->write(body);
    }
}

void OrloHttpConnection::touch() {
    if (m_done) {
        m_inactivity->start();
    }
}

void OrloHttpConnection::onReadyRead() {
    if (!m_done) {
        // Nothing was asked: whatever this is, the connection is out of step.
        m_reusable = false;
        m_socket->readAll();
        m_socket->abort();
        return;
    }
    if (m_deadline.hasExpired()) {
        // A peer that keeps the event loop busy with bytes must not outlast the limit either.
        abortExchange();
        return;
    }
    touch();
    const OrloHttpResponseParser::State state = m_parser.feed(m_socket->readAll());
    if (state == OrloHttpResponseParser::State::Done) {
        complete(Result{true, m_parser.status(), m_parser.body()});
    } else if (state == OrloHttpResponseParser::State::Failed) {
        // Also an answer growing past its limit: the connection is closed on it, nothing more is read.
        Result failed;
        failed.tooLarge = m_parser.bodyTooLarge();
        complete(failed);
    }
}

void OrloHttpConnection::onClosed() {
    m_ready = false;
    if (!m_done) {
        m_reusable = false;
        return;
    }
    // What arrived before the close still counts: an answer whose body runs to the close ends here.
    if (m_socket->bytesAvailable() > 0) {
        m_parser.feed(m_socket->readAll());
    }
    const OrloHttpResponseParser::State state = m_parser.finish();
    if (state == OrloHttpResponseParser::State::Done) {
        complete(Result{true, m_parser.status(), m_parser.body()});
    } else {
        Result failed;
        failed.tooLarge = m_parser.bodyTooLarge();
        complete(failed);
    }
}

void OrloHttpConnection::complete(const Result &result) {
    m_inactivity->stop();
    m_overall->stop();
    m_pendingHead.clear();
    m_pendingBody.clear();
    qint64 unsent = m_socket->bytesToWrite();
    if (m_tls) {
        unsent += static_cast<QSslSocket *>(m_socket)->encryptedBytesToWrite();
    }
    m_reusable = result.isHttp && m_parser.keepAlive() && unsent == 0 &&
                 m_socket->state() == QAbstractSocket::ConnectedState;
    Done done = std::exchange(m_done, nullptr);
    if (!m_reusable) {
        m_socket->abort();
    }
    m_idleSince.start();
    done(result);
}

void OrloHttpConnection::abortExchange() {
    m_inactivity->stop();
    m_overall->stop();
    m_pendingHead.clear();
    m_pendingBody.clear();
    m_reusable = false;
    Done done = std::exchange(m_done, nullptr);
    m_socket->abort();
    if (done) {
        done(Result{});
    }
}

bool OrloHttpConnection::peerHasClosed() const {
#ifdef Q_OS_UNIX
    // The close may have reached the socket without the event loop having seen it yet.
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0) {
        return true;
    }
    char probe = 0;
    const ssize_t n = ::recv(int(fd), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
        return true; // orderly close
    }
    if (n < 0) {
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
    return true; // bytes nobody asked for
#else
    return false;
#endif
}

bool OrloHttpConnection::canCarryAnother() const {
    return !m_done && m_reusable && m_ready && m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesAvailable() == 0 && m_idleSince.isValid() && m_idleSince.elapsed() < kMaxIdleMs &&
           !peerHasClosed();
}
