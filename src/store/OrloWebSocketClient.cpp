/*
 * Runs one WebSocket connection per object: it connects, checks the server's upgrade answer and
 * turns the bytes that follow into signals. Control starts in open() and reaches sendHandshake()
 * once the link is up. From then on onReadyRead() passes bytes to readHandshake() or readFrames()
 * as m_stage says, and the frame reader's events queue in m_events until reportEvents() works them
 * off. m_stage only moves forward and ends in Done, so an object is not reused. A slot may hold,
 * close or delete the client from inside a signal, which is why the stage is set before an emit
 * and looked at again after it.
 */
#include "store/OrloWebSocketClient.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Fixed by RFC 6455: both sides append this text to the key before hashing, so changing one
// character makes every handshake fail.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The handshake's own fields: a caller's raw header of the same name is not sent twice.
bool isHandshakeField(const QByteArray &name) {
    // These stay in lower case because the name is lowered before the comparison; an entry with a
    // capital would not match.
    static const QByteArray own[] = {"host",
                                     "upgrade",
                                     "connection",
                                     "sec-websocket-key",
                                     "sec-websocket-version",
                                     "sec-websocket-extensions",
                                     "sec-websocket-protocol"};
    const QByteArray lower = name.toLower();
    for (const QByteArray &field : own) {
        if (lower == field) {
            return true;
        }
    }
    return false;
}

// A header name or value never ends its line early: line breaks and NULs become spaces.
QByteArray oneLine(QByteArray text) {
    // Replaced one for one, so "a\r\nb" becomes "a", two spaces and "b", and cannot start a header
    // line of its own.
    for (char &c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return text;
}

// Whether a comma-separated field holds a token, in any case.
bool hasToken(const QByteArray &field, const QByteArray &token) {
    // Whole parts are compared: "keep-alive, Upgrade" holds the token "upgrade", while
    // "upgrade-later" does not.
    for (const QByteArray &part : field.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

OrloWebSocketClient::OrloWebSocketClient(QObject *parent, qint64 maxMessageBytes)
    : QObject(parent), m_closeTimer(new QTimer(this)), m_reader(maxMessageBytes) {
    m_closeTimer->setSingleShot(true);
    // Reached when the server has not ended the connection within kCloseWaitMs of our close frame.
    // abort() may already lead to finish() through the socket's signals; the second call then does
    // nothing.
    connect(m_closeTimer, &QTimer::timeout, this, [this] {
        if (m_socket) {
            m_socket->abort();
        }
        finish();
    });
}

// The socket is a child and is destroyed only after this destructor, when the members its slots
// use are gone. Cutting the signals first keeps its last ones from reaching them.
OrloWebSocketClient::~OrloWebSocketClient() {
    if (m_socket) {
        m_socket->disconnect(this);
    }
}

// The key is hashed in its base64 form, not decoded first. The 20 bytes of SHA-1 become 28
// characters, which readHandshake() compares exactly.
QByteArray OrloWebSocketClient::acceptFor(const QByteArray &key) {
    return QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
}

void OrloWebSocketClient::open(const QNetworkRequest &request) {
    if (m_stage != Stage::Idle) {
        return;
    }
    m_request = request;
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    m_tls = scheme == QLatin1String("wss");
    if ((scheme != QLatin1String("ws") && !m_tls) || url.host().isEmpty()) {
        m_stage = Stage::Done;
        // Queued, so that open() returns before the signal is emitted. With the stage already
        // Done, a close() in between does not report a second failure.
        QMetaObject::invokeMethod(this, &OrloWebSocketClient::failed, Qt::QueuedConnection);
        return;
    }
    m_stage = Stage::Connecting;
    const quint16 port = quint16(url.port(m_tls ? 443 : 80));
    if (m_tls) {
        auto *ssl = new QSslSocket(this);
        QSslConfiguration config = ssl->sslConfiguration();
        // Only HTTP/1.1 is offered in the TLS negotiation, because the Upgrade handshake does not
        // exist in HTTP/2.
        config.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
        ssl->setSslConfiguration(config);
        // The handshake waits for encrypted(), not connected(): with TLS the latter comes before
        // there is a secure channel to write to.
        connect(ssl, &QSslSocket::encrypted, this, &OrloWebSocketClient::sendHandshake);
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &OrloWebSocketClient::sendHandshake);
    }
    // The PC is reached directly, never through a proxy of the environment.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QAbstractSocket::connected, this,
            [this] { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    // Bounded, so that bytes not yet read stay with the system and hold the server back.
    m_socket->setReadBufferSize(kReadBufferBytes);
    connect(m_socket, &QIODevice::readyRead, this, &OrloWebSocketClient::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
        if (!endAfterReading()) {
            finish();
        }
    });
    // When the server closes, this signal comes before disconnected(). If something is still to be
    // reported, the socket must be left alone, since abort() would throw away its unread bytes.
    // After any other error nothing more is awaited.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError && endAfterReading()) {
            return;
        }
        if (m_socket->state() != QAbstractSocket::UnconnectedState) {
            m_socket->abort();
        }
        finish();
    });
    if (m_tls) {
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(url.host(), port);
    } else {
        m_socket->connectToHost(url.host(), port);
    }
}

void OrloWebSocketClient::sendHandshake() {
    if (m_stage != Stage::Connecting) {
        return;
    }
    m_stage = Stage::Handshake;
    QByteArray nonce(16, Qt::Uninitialized);
    // Four 32-bit values fill the 16 bytes the protocol asks for. The key is kept in m_key because
    // the answer is checked against it.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
    m_key = nonce.toBase64();

    const QUrl url = m_request.url();
    QByteArray resource = url.path(QUrl::FullyEncoded).toUtf8();
    if (resource.isEmpty()) {
        resource = "/";
    }
    if (url.hasQuery()) {
        resource += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 address without its brackets; they are put back so that its colons are
    // not taken for the port's.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1) {
        host += ':' + QByteArray::number(url.port());
    }

    QByteArray head = "GET " + oneLine(resource) + " HTTP/1.1\r\nHost: " + oneLine(host) +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                      "\r\nSec-WebSocket-Version: 13\r\n";
    for (const QByteArray &name : m_request.rawHeaderList()) {
        if (isHandshakeField(name)) {
            continue;
        }
        head += oneLine(name) + ": " + oneLine(m_request.rawHeader(name)) + "\r\n";
    }
    head += "\r\n";
    m_socket->write(head);
}

void OrloWebSocketClient::setReadingHeld(bool held) {
    if (held == m_held) {
        return;
    }
    m_held = held;
    // One queued call is enough however often the hold changes before it runs, because
    // resumeReading() looks at m_held as it stands then.
    if (!held && !m_resumeQueued) {
        // Later, not from inside the caller (which may be handling a message of this client).
        m_resumeQueued = true;
        QMetaObject::invokeMethod(this, &OrloWebSocketClient::resumeReading, Qt::QueuedConnection);
    }
}

bool OrloWebSocketClient::endAfterReading() {
    // Only an open connection has anything left to report. While held, the answer is true even
    // with nothing waiting, so that the end is not reported during a hold either;
    // setReadingHeld(false) then queues the call that finishes.
    if (m_stage != Stage::Open ||
        (!m_held && m_events.isEmpty() && (!m_socket || m_socket->bytesAvailable() == 0))) {
        return false;
    }
    // What the server sent before it left is still reported, in order, before the end.
    m_socketEnded = true;
    if (!m_held && !m_resumeQueued) {
        m_resumeQueued = true;
        QMetaObject::invokeMethod(this, &OrloWebSocketClient::resumeReading, Qt::QueuedConnection);
    }
    return true;
}

void OrloWebSocketClient::resumeReading() {
    m_resumeQueued = false;
    if (m_held || m_stage == Stage::Done) {
        return;
    }
    const QPointer<OrloWebSocketClient> alive(this);
    // The order matters: waiting events are older than the bytes in the socket, and both come
    // before the end. Slots run in each step, so after each one the object, the hold and the stage
    // are checked again.
    reportEvents();
    if (!alive || m_held || m_stage == Stage::Done) {
        return;
    }
    if (m_socket && m_socket->bytesAvailable() > 0) {
        onReadyRead();
        if (!alive || m_held || m_stage == Stage::Done) {
            return;
        }
    }
    // The socket has already given its last signal, so nobody else would call finish() after a
    // put-off end.
    if (m_socketEnded && m_events.isEmpty()) {
        finish();
    }
}

void OrloWebSocketClient::onReadyRead() {
    // A hold applies only once open, so the handshake still completes. readyRead() is not repeated
    // for bytes left here, which is why resumeReading() calls this method itself.
    if (m_held && m_stage == Stage::Open) {
        return; // left in the socket until reading goes on
    }
    const QByteArray bytes = m_socket->readAll();
    m_receivedBytes += bytes.size();
    if (m_stage == Stage::Handshake) {
        m_head += bytes;
        readHandshake();
    } else if (m_stage == Stage::Open || m_stage == Stage::Closing) {
        readFrames(bytes);
    }
    // Anything else (bytes before the handshake was sent, or after the end) is dropped.
}

void OrloWebSocketClient::readHandshake() {
    // The head may arrive in pieces; it gathers in m_head until the empty line that ends it.
    const qsizetype end = m_head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_head.size() > kMaxHandshakeBytes) {
            m_socket->abort();
            finish();
        }
        return;
    }
    // Measured up to the empty line, because m_head may also contain frames that came right behind
    // the head.
    if (end > kMaxHandshakeBytes) {
        m_socket->abort();
        finish();
        return;
    }
    const QList<QByteArray> lines = m_head.left(end).split('\n');
    const QByteArray rest = m_head.mid(end + 4);
    m_head.clear();

    // "HTTP/1.1 101 Switching Protocols" passes; any other status, such as 401 or a redirect, is
    // refused.
    const QList<QByteArray> status = lines.constFirst().trimmed().split(' ');
    bool accepted = status.size() >= 2 && status.at(0).startsWith("HTTP/1.") && status.at(1) == "101";
    QByteArray upgrade;
    QByteArray connection;
    QByteArray accept;
    for (qsizetype i = 1; accepted && i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            accepted = false;
            break;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade") {
            upgrade = value;
        } else if (name == "connection") {
            // A repeated field is joined into one list: "keep-alive" and "Upgrade" become
            // ",keep-alive,Upgrade". The empty first part matches no token.
            connection += ',' + value;
        } else if (name == "sec-websocket-accept") {
            accept = value;
        } else if ((name == "sec-websocket-extensions" || name == "sec-websocket-protocol") &&
                   !value.isEmpty()) {
            accepted = false; // neither was asked for
        }
    }
    // The accept value ties the answer to this very key, so an answer made for another request is
    // not taken for an upgrade.
    accepted = accepted && upgrade.compare("websocket", Qt::CaseInsensitive) == 0 &&
               hasToken(connection, "upgrade") && accept == acceptFor(m_key);
    if (!accepted) {
        m_socket->abort();
        finish();
        return;
    }
    // Set before the emit, so that a slot of connected() can already ping or close, and a later
    // end is reported as disconnected().
    m_stage = Stage::Open;
    m_wasOpen = true;
    const QPointer<OrloWebSocketClient> alive(this);
    emit connected();
    if (alive && m_stage == Stage::Open && !rest.isEmpty()) {
        readFrames(rest); // frames that came with the answer
    }
}

void OrloWebSocketClient::readFrames(const QByteArray &bytes) {
    // Appended even while held, behind what already waits, so that events keep the order in which
    // they arrived.
    m_events.append(m_reader.feed(bytes));
    reportEvents();
}

void OrloWebSocketClient::reportEvents() {
    const QPointer<OrloWebSocketClient> alive(this);
    while (alive && !m_held && m_stage != Stage::Done && !m_events.isEmpty()) {
        // Taken off the list before anything is emitted: a slot may end the connection, which
        // clears the list, or start a nested run, which must go on with the next event.
        const OrloWebSocketFrameReader::Event event = m_events.takeFirst();
        using Kind = OrloWebSocketFrameReader::Event::Kind;
        switch (event.kind) {
        case Kind::Message:
            if (m_stage == Stage::Open) {
                emit messageReceived(event.payload, event.text);
            }
            break;
        case Kind::Ping:
            // After our close frame no further frame may be sent, so a ping that arrives while
            // closing gets no pong.
            if (m_stage == Stage::Open) {
                sendFrame(OrloWebSocketFrameReader::Opcode::Pong, event.payload);
            }
            break;
        case Kind::Pong:
            if (m_stage == Stage::Open) {
                emit pong(event.payload);
            }
            break;
        case Kind::Close:
            if (m_stage == Stage::Open) {
                // Answer with the same code, as the protocol asks, then let the server end it.
                startClosing(event.closeCode == OrloWebSocketFrameReader::kCloseNoStatus
                                 ? OrloWebSocketFrameReader::kCloseNormal
                                 : event.closeCode);
            }
            break;
        case Kind::Failed:
            if (m_stage == Stage::Open) {
                startClosing(event.closeCode);
            } else {
                // Our close frame is already out and the reader takes no more, so waiting for the
                // server would gain nothing.
                m_socket->abort();
                finish();
            }
            break;
        }
    }
}

void OrloWebSocketClient::sendFrame(OrloWebSocketFrameReader::Opcode opcode, const QByteArray &payload) {
    // The protocol asks for an unpredictable mask, new for each frame, hence the system's
    // generator.
    m_socket->write(
        OrloWebSocketFrameReader::clientFrame(opcode, payload, QRandomGenerator::system()->generate()));
}

void OrloWebSocketClient::ping(const QByteArray &payload) {
    if (m_stage == Stage::Open) {
        // A control frame holds at most 125 bytes; of a 200-byte payload the first 125 are sent.
        sendFrame(OrloWebSocketFrameReader::Opcode::Ping, payload.left(125));
    }
}

void OrloWebSocketClient::startClosing(quint16 code) {
    // The stage changes first, so that from here on messages and pongs are dropped and close()
    // does nothing more.
    m_stage = Stage::Closing;
    sendFrame(OrloWebSocketFrameReader::Opcode::Close, OrloWebSocketFrameReader::closePayload(code));
    m_socket->flush();
    m_closeTimer->start(kCloseWaitMs);
}

void OrloWebSocketClient::close(quint16 code) {
    if (m_stage == Stage::Open) {
        startClosing(code);
    } else if (m_stage != Stage::Closing && m_stage != Stage::Done) {
        if (m_socket) {
            m_socket->abort(); // still connecting: there is no one to say goodbye to
        }
        finish();
    }
}

void OrloWebSocketClient::finish() {
    if (m_stage == Stage::Done) {
        return;
    }
    // Set before the emit, so that a call coming back through abort() or from a slot ends at the
    // check above. The signal comes last because its slot may delete this object.
    m_stage = Stage::Done;
    m_events.clear();
    m_closeTimer->stop();
    if (m_wasOpen) {
        emit disconnected();
    } else {
        emit failed();
    }
}
