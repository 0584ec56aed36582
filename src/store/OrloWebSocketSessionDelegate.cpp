#include "store/OrloWebSocketSessionDelegate.h"

#include <QTimer>
#include <QWebSocket>

OrloWebSocketSessionDelegate::OrloWebSocketSessionDelegate(QObject *parent)
    : QObject(parent), m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)),
      m_handshakeTimer(new QTimer(this)) {
    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_closed) {
            return;
        }
        m_closed = true;
        m_socket->abort();
        if (onError) {
            onError();
        }
    });
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_handshakeTimer->stop();
        if (!m_closed && onOpen) {
            onOpen();
        }
    });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        m_handshakeTimer->stop();
        if (!m_closed && onClose) {
            onClose();
        }
    });
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                m_handshakeTimer->stop();
                if (!m_closed && onError) {
                    onError();
                }
            });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (!m_closed && onMessage) {
            onMessage(text.toUtf8());
        }
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        if (!m_closed && onMessage) {
            onMessage(bytes);
        }
    });
    connect(m_socket, &QWebSocket::pong, this, [this](quint64, const QByteArray &) {
        if (!m_closed && onPong) {
            onPong();
        }
    });
}

OrloWebSocketSessionDelegate::~OrloWebSocketSessionDelegate() {
    m_closed = true;
}

void OrloWebSocketSessionDelegate::open(const QNetworkRequest &request, int handshakeTimeoutMs) {
    m_handshakeTimer->start(handshakeTimeoutMs);
    m_socket->open(request);
}

void OrloWebSocketSessionDelegate::close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_handshakeTimer->stop();
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    } else {
        m_socket->abort(); // still connecting: there is no one to say goodbye to
    }
}
