/*
 * Turns the signals of one OrloWebSocketClient into optional callbacks for a single connection
 * attempt. open() starts the handshake timer and then the socket; connected, disconnected or
 * failed stops the timer, while its expiry closes the socket and calls onError. m_closed is the
 * shared gate: the time-out, close() and the destructor set it, and from then on the socket's
 * handlers call nothing.
 */
#include "store/OrloWebSocketSessionDelegate.h"

#include "store/OrloWebSocketClient.h"

#include <QTimer>

OrloWebSocketSessionDelegate::OrloWebSocketSessionDelegate(qint64 maxMessageBytes, QObject *parent)
    : QObject(parent), m_socket(new OrloWebSocketClient(this, maxMessageBytes)),
      m_handshakeTimer(new QTimer(this)) {
    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_closed) {
            return;
        }
        // Set before the socket is closed, so a disconnected signal raised by close() cannot add
        // an onClose: a time-out reports onError alone.
        m_closed = true;
        m_socket->close();
        if (onError) {
            onError();
        }
    });
    connect(m_socket, &OrloWebSocketClient::connected, this, [this] {
        m_handshakeTimer->stop();
        if (!m_closed && onOpen) {
            onOpen();
        }
    });
    connect(m_socket, &OrloWebSocketClient::disconnected, this, [this] {
        m_handshakeTimer->stop();
        if (!m_closed && onClose) {
            onClose();
        }
    });
    connect(m_socket, &OrloWebSocketClient::failed, this, [this] {
        m_handshakeTimer->stop();
        if (!m_closed && onError) {
            onError();
        }
    });
    connect(m_socket, &OrloWebSocketClient::messageReceived, this, [this](const QByteArray &bytes, bool) {
        if (!m_closed && onMessage) {
            onMessage(bytes);
        }
    });
    connect(m_socket, &OrloWebSocketClient::pong, this, [this](const QByteArray &) {
        if (!m_closed && onPong) {
            onPong();
        }
    });
}

OrloWebSocketSessionDelegate::~OrloWebSocketSessionDelegate() {
    m_closed = true;
}

void OrloWebSocketSessionDelegate::open(const QNetworkRequest &request, int handshakeTimeoutMs) {
    // The timer starts first, so a failure raised inside the socket's open() finds it running and
    // stops it; the other way round it would start afterwards and report a second error.
    m_handshakeTimer->start(handshakeTimeoutMs);
    m_socket->open(request);
}

void OrloWebSocketSessionDelegate::ping() {
    m_socket->ping();
}

qint64 OrloWebSocketSessionDelegate::receivedBytes() const {
    return m_socket->receivedBytes();
}

void OrloWebSocketSessionDelegate::setReadingHeld(bool held) {
    m_socket->setReadingHeld(held);
}

bool OrloWebSocketSessionDelegate::readingHeld() const {
    return m_socket->readingHeld();
}

void OrloWebSocketSessionDelegate::close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_handshakeTimer->stop();
    m_socket->close(); // says goodbye when open, cuts a connection still being made
}
