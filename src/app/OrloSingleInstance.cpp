#include "app/OrloSingleInstance.h"

#include "app/OrloDeepLinkRouter.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

struct HandOver {
    QStringList links;
    bool openVoice = false;
};

QByteArray encodeMessage(const QStringList &links, bool openVoice) {
    QJsonObject o;
    o.insert(QStringLiteral("links"), QJsonArray::fromStringList(links));
    if (openVoice) {
        o.insert(QStringLiteral("open_voice"), true);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// Reads one hand-over line; nullopt when it is not the expected shape.
std::optional<HandOver> decodeMessage(const QByteArray &line) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonValue v = doc.object().value(QStringLiteral("links"));
    if (!v.isArray()) {
        return std::nullopt;
    }
    HandOver handOver;
    for (const QJsonValue &item : v.toArray()) {
        // A launch refuses such a link itself; one that arrives anyway is no hand-over of ours.
        if (!item.isString() || OrloDeepLinkRouter::holdsControlCharacter(item.toString())) {
            return std::nullopt;
        }
        handOver.links.append(item.toString());
    }
    const QJsonValue openVoice = doc.object().value(QStringLiteral("open_voice"));
    if (!openVoice.isUndefined() && !openVoice.isBool()) {
        return std::nullopt;
    }
    handOver.openVoice = openVoice.toBool(false);
    return handOver;
}

} // namespace

OrloSingleInstance::OrloSingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName) {}

OrloSingleInstance::~OrloSingleInstance() {
    if (m_server) {
        m_server->close(); // removes the socket file, so the next launch starts cleanly
    }
}

QString OrloSingleInstance::defaultServerName() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        // Never the shared temp folder: another user could sit on the name there and read our links.
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QDir().mkpath(dir);
    }
    return dir + QStringLiteral("/ovalin-instance.sock");
}

OrloSingleInstance::Role OrloSingleInstance::claim(const QStringList &links, int timeoutMs, bool openVoice) {
    if (m_role == Role::Primary || m_role == Role::Alone) {
        return m_role;
    }
    m_error.clear();

    // Two launches at the same instant must not both decide the socket is stale and both listen: the
    // later one would unlink the earlier one's socket. A short lock orders them.
    QLockFile lock(m_serverName + QStringLiteral(".lock"));
    lock.tryLock(timeoutMs); // without the lock (unwritable folder) we still go on: it only orders races

    switch (sendTo(links, timeoutMs, openVoice)) {
    case SendResult::Delivered:
        m_role = Role::Secondary;
        return m_role;
    case SendResult::NoAnswer:
        m_role = Role::Failed;
        return m_role;
    case SendResult::NoServer:
        break;
    }
    m_role = listen() ? Role::Primary : Role::Alone;
    return m_role;
}

OrloSingleInstance::SendResult OrloSingleInstance::sendTo(const QStringList &links, int timeoutMs,
                                                          bool openVoice) {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto err = socket.error();
        if (err == QLocalSocket::ServerNotFoundError || err == QLocalSocket::ConnectionRefusedError) {
            return SendResult::NoServer; // nobody there, or a socket file left by a crash
        }
        m_error = QStringLiteral("the running instance could not be reached: %1").arg(socket.errorString());
        return SendResult::NoAnswer;
    }

    socket.write(encodeMessage(links, openVoice));

    // Wait for the answer with a local loop, so that a primary living in this same thread (tests) can
    // still accept and answer.
    QByteArray answer;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        if (answer.contains('\n') || answer.size() > 16) {
            loop.quit();
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    answer += socket.readAll();
    socket.abort();

    if (answer.startsWith("ok\n")) {
        return SendResult::Delivered;
    }
    m_error = QStringLiteral("the running instance did not accept the hand-over");
    return SendResult::NoAnswer;
}

bool OrloSingleInstance::listen() {
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    bool ok = server->listen(m_serverName);
    if (!ok && server->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered on it, so the file is left over from a crash.
        QLocalServer::removeServer(m_serverName);
        ok = server->listen(m_serverName);
    }
    if (!ok) {
        m_error = QStringLiteral("could not listen on %1: %2").arg(m_serverName, server->errorString());
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &OrloSingleInstance::onNewConnection);
    return true;
}

void OrloSingleInstance::onNewConnection() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // A peer that connects and never finishes its message does not keep the connection forever.
        QTimer::singleShot(m_readTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void OrloSingleInstance::onReadyRead(QLocalSocket *socket) {
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        return;
    }
    QByteArray &buffer = it.value();
    buffer += socket->read(kMaxMessageBytes + 1 - buffer.size());
    const qsizetype newline = buffer.indexOf('\n');
    if (newline < 0) {
        if (buffer.size() > kMaxMessageBytes) {
            m_buffers.erase(it);
            socket->abort();
        }
        return;
    }
    const std::optional<HandOver> handOver = decodeMessage(buffer.left(newline));
    m_buffers.erase(it);
    if (!handOver) {
        socket->abort();
        return;
    }
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    // A bare request for voice is one request, not also an empty "show the window" hand-over.
    if (!handOver->openVoice || !handOver->links.isEmpty()) {
        Q_EMIT linksReceived(handOver->links);
    }
    if (handOver->openVoice) {
        Q_EMIT openVoiceReceived();
    }
}
