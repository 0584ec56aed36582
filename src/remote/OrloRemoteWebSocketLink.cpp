#include "remote/OrloRemoteWebSocketLink.h"

#include <QTimer>
#include <QWebSocket>

OrloRemoteWebSocketLink::OrloRemoteWebSocketLink(QObject *parent) : OrloRemoteStreamLink(parent) {
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        deliver(Message{false, text.toUtf8()});
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        deliver(Message{true, bytes});
    });
    connect(socket, &QWebSocket::disconnected, this, [this] { reportFailure(); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { reportFailure(); });
}

OrloRemoteWebSocketLink::~OrloRemoteWebSocketLink() {
    markClosed();
    if (m_socket) {
        m_socket->disconnect(this);
    }
}

void OrloRemoteWebSocketLink::open(const QNetworkRequest &request) {
    if (m_socket) {
        m_socket->open(request);
    }
}

void OrloRemoteWebSocketLink::sendText(const QString &text) {
    if (isClosed() || !m_socket) {
        return;
    }
    // Completion and failure of a send are not followed up; a broken socket reports itself.
    m_socket->sendTextMessage(text);
}

void OrloRemoteWebSocketLink::close(int closeCode) {
    if (isClosed()) {
        return;
    }
    markClosed();
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket) {
        return;
    }
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort(); // still in the handshake: nothing to say goodbye on
        socket->deleteLater();
        return;
    }
    // The socket outlives the link until the closing handshake is done (or two seconds passed), so
    // the last messages and the close frame really leave before it goes.
    socket->setParent(nullptr);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(2000, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCode(closeCode));
}
