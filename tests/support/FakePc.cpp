/*
 * Answers HTTP and WebSocket clients on the loopback address with scripted replies and records
 * what they sent. Bytes from a socket pass through a per-connection state machine, which builds a
 * request; the request is logged, matched to a reply and queued as an owed answer, and answers
 * leave in request order even when a later one is ready first. A handshake on the WebSocket path
 * leaves that route and its socket goes to a QWebSocketServer. Both sides share one key, which
 * opens sealed input and seals output. Everything runs on signals, so start() must come first and
 * the event loop must turn, as the wait methods make it do.
 */
#include "FakePc.h"

#include "records/OrloCrypto.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>

namespace {

// Bounds the peek for a request head. When 64 KiB are buffered and hold no blank line,
// processBuffer answers 431 and closes.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;
// Applies to a declared Content-Length and to the running total of a chunked body, checked before
// the bytes in question are read.
constexpr qint64 kMaxBodyBytes = 512LL * 1024 * 1024;
const QString kWsPath = QStringLiteral("/api/orlo/ws");

// The method is upper-cased but the path is kept as given, so "get" and "/a" give "GET /a". A "*"
// stays as it is, which lets answerFor look up wildcard entries with the same function.
QString routeKey(const QString &method, const QString &path) {
    return method.toUpper() + QLatin1Char(' ') + path;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    // Codes not listed still need some text in the status line; the 431 that processBuffer sends
    // goes out as "431 Status".
    default:
        return "Status";
    }
}

// Parses "Name: value" lines into lower-cased names; repeated headers are joined with ", "
// as HTTP allows, so nothing the client sent is lost.
bool parseHead(const QByteArray &head, FakePc::Request &req, QByteArray &version) {
    // Splitting on '\n' leaves a '\r' at the end of lines, which the trimming below removes.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first[0].isEmpty() || first[1].isEmpty())
        return false;
    req.method = first[0].toUpper();
    req.target = first[1];
    version = first[2].toUpper();
    if (!version.startsWith("HTTP/1."))
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line with no colon as well as one that starts with a colon and so has no name.
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto it = req.headers.find(name);
        if (it == req.headers.end())
            req.headers.insert(name, value);
        else
            it.value() += ", " + value;
    }
    // The target is only a path and query, so a scheme and host are put in front to let QUrl parse
    // it. The path comes out percent-decoded: "/a%20b?x=1" gives the path "/a b" and the query
    // x=1, so routes must be scripted with decoded paths.
    const QUrl url = QUrl::fromEncoded("http://127.0.0.1" + req.target);
    if (!url.isValid())
        return false;
    req.path = url.path();
    req.query = QUrlQuery(url);
    return true;
}

} // namespace

// One HTTP connection: its parse state and the answers owed on it, in request order.
struct FakePc::Connection {
    QPointer<QTcpSocket> socket;
    // A plain request goes Head, Body, Head. A chunked one goes Head, ChunkSize, then ChunkData
    // and ChunkSize in turn, and after the zero-size chunk ChunkTrailer, then Head again. The
    // stage outlives a call, so parsing resumes where the data ran out.
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkTrailer } stage = Stage::Head;
    Request current;
    int index = 0; // 1 for the first connection accepted
    bool currentKeepAlive = true;
    // Bytes still to be read of the whole body, or of the current chunk when the body is chunked.
    qint64 remaining = 0;
    // The front entry is the next to be written. Entries are shared with m_held and with running
    // delay timers, so they can outlive the connection.
    QList<std::shared_ptr<Pending>> owed;
    // Once set, processBuffer takes no further request from the socket.
    bool closing = false;
};

namespace {

// Appends what has arrived of a body, at most `remaining` bytes: never more than is there, so that a
// large body is not allocated whole on every read.
void readBodyPart(QTcpSocket *socket, QByteArray &body, qint64 &remaining) {
    // With 10 bytes remaining and 4 available, the body grows by 4 and 6 remain; the caller then
    // returns and waits for the next readyRead.
    const qint64 n = std::min(remaining, socket->bytesAvailable());
    if (n <= 0) {
        return;
    }
    const qsizetype at = body.size();
    body.resize(at + n);
    // read() gives -1 on an error; counting that as 0 keeps the second resize from cutting into
    // bytes already stored.
    const qint64 got = std::max<qint64>(socket->read(body.data() + at, n), 0);
    body.resize(at + got);
    remaining -= got;
}

} // namespace

// One answer owed to a client: ready once its delay ran out or it was released.
struct FakePc::Pending {
    QPointer<QTcpSocket> socket;
    Reply reply;
    bool keepAlive = true;
    bool headOnly = false; // a HEAD request: headers without the body
    bool ready = false;
    // Set when the answer was written or given up because its connection ended. A delay timer or a
    // release that comes later sees it and does nothing.
    bool finished = false;
};

// parseHead stores names in lower case, so the lookup is made in lower case too. A header that was
// not sent gives an empty array.
QByteArray FakePc::Request::header(const QByteArray &name) const {
    return headers.value(name.toLower());
}

// Reads the opened body, which dispatch fills in, not the bytes as received. An empty body,
// invalid JSON or a JSON array gives an empty object.
QJsonObject FakePc::Request::json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(openedBody);
    return doc.isObject() ? doc.object() : QJsonObject();
}

FakePc::Reply FakePc::Reply::json(const QJsonObject &o, int status) {
    Reply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

FakePc::Reply FakePc::Reply::raw(const QByteArray &bytes, const QByteArray &contentType, int status) {
    Reply r;
    r.status = status;
    r.body = bytes;
    r.contentType = contentType;
    return r;
}

FakePc::FakePc(QObject *parent) : QObject(parent) {}

FakePc::~FakePc() {
    stop();
}

// Calling it while running restarts the server: connections are dropped and the counters start
// again, while scripted replies and recorded requests stay. Port 0 lets the system choose, and
// m_port then holds the real port. It also keeps its value after stop(), so start(port()) asks for
// the same address again.
bool FakePc::start(quint16 port) {
    stop();
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_port = m_server->serverPort();
    m_clock.start();
    m_accepted = 0;
    m_streamedBytes = 0;
    connect(m_server, &QTcpServer::newConnection, this, &FakePc::onNewConnection);
    // This server does not listen itself; it gets its sockets from upgradeToWebSocket.
    m_wsServer = new QWebSocketServer(QStringLiteral("FakePc"), QWebSocketServer::NonSecureMode, this);
    connect(m_wsServer, &QWebSocketServer::newConnection, this, &FakePc::onWsConnected);
    return true;
}

void FakePc::stop() {
    m_held.clear();
    // The containers are copied and emptied before any socket is touched, so the loops do not walk
    // a container that a slot could change.
    const auto connections = m_connections;
    m_connections.clear();
    for (const auto &c : connections) {
        for (const auto &p : std::as_const(c->owed))
            p->finished = true;
        if (c->socket) {
            // The signals are cut first because abort() emits disconnected, which would otherwise
            // run onSocketGone in the middle of the shutdown.
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    }
    const auto clients = m_wsClients;
    m_wsClients.clear();
    for (const auto &ws : clients) {
        if (ws) {
            ws->disconnect(this);
            ws->abort();
            ws->deleteLater();
        }
    }
    if (m_wsServer) {
        m_wsServer->disconnect(this);
        m_wsServer->close();
        m_wsServer->deleteLater();
        m_wsServer = nullptr;
    }
    if (m_server) {
        m_server->disconnect(this);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

bool FakePc::isListening() const {
    return m_server && m_server->isListening();
}

quint16 FakePc::port() const {
    return m_port;
}

QString FakePc::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString FakePc::wsUrl() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port) + kWsPath;
}

// Fixed replies and handlers share one map, so the last setReply or setHandler for a method and
// path wins. The entry serves every matching request until it is replaced or cleared.
void FakePc::setReply(const QString &method, const QString &path, const Reply &r) {
    Route route;
    route.reply = r;
    m_routes.insert(routeKey(method, path), route);
}

// Each queued reply is used once, in the order queued, and goes before anything set with setReply
// or setHandler.
void FakePc::queueReply(const QString &method, const QString &path, const Reply &r) {
    m_queued[routeKey(method, path)].append(r);
}

void FakePc::setHandler(const QString &method, const QString &path, Handler h) {
    Route route;
    route.isHandler = true;
    route.handler = std::move(h);
    m_routes.insert(routeKey(method, path), route);
}

void FakePc::clearReplies() {
    m_routes.clear();
    m_queued.clear();
}

int FakePc::acceptedConnections() const {
    return m_accepted;
}

QList<FakePc::Request> FakePc::requests() const {
    return m_requests;
}

QList<FakePc::Request> FakePc::requestsTo(const QString &path) const {
    QList<Request> out;
    for (const Request &r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void FakePc::clearRequests() {
    m_requests.clear();
}

bool FakePc::waitForRequest(const QString &path, int timeoutMs) {
    return waitForRequestCount(path, 1, timeoutMs);
}

bool FakePc::waitForRequestCount(const QString &path, int count, int timeoutMs) {
    // qWaitFor keeps the event loop turning, which the server needs in order to receive anything.
    // Requests already recorded count too, so a test that waits for a new one should call
    // clearRequests() first or ask for a higher count.
    return QTest::qWaitFor([&] { return requestsTo(path).size() >= count; }, timeoutMs);
}

int FakePc::heldCount() const {
    return int(m_held.size());
}

void FakePc::releaseHeld() {
    // The list is taken out first because finishing an answer can read the next request on that
    // connection, and that one may be held in turn. It then stays held instead of joining this
    // round.
    const auto held = m_held;
    m_held.clear();
    for (const auto &p : held)
        finishPending(p);
}

// Taking an entry moves the later ones down, so releaseHeld(0) twice releases the first two. An
// index out of range is ignored. A released answer still waits for earlier ones owed on the same
// connection.
void FakePc::releaseHeld(int index) {
    if (index < 0 || index >= m_held.size())
        return;
    const auto p = m_held.takeAt(index);
    finishPending(p);
}

// Surrounding whitespace, such as a line end after the key, is dropped. An empty key turns sealing
// and opening off.
void FakePc::setE2eeKey(const QByteArray &keyB64) {
    m_key = keyB64.trimmed();
}

QByteArray FakePc::e2eeKey() const {
    return m_key;
}

// An empty token lets every handshake through.
void FakePc::setWsToken(const QString &token) {
    m_wsToken = token;
}

int FakePc::wsClientCount() const {
    int n = 0;
    for (const auto &ws : m_wsClients) {
        if (ws && ws->state() == QAbstractSocket::ConnectedState)
            ++n;
    }
    return n;
}

bool FakePc::waitForWsClient(int timeoutMs) {
    return QTest::qWaitFor([&] { return wsClientCount() > 0; }, timeoutMs);
}

bool FakePc::waitForWsText(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_wsReceived.size() >= count; }, timeoutMs);
}

void FakePc::sendWsText(const QString &text) {
    for (const auto &ws : std::as_const(m_wsClients)) {
        if (ws)
            ws->sendTextMessage(text);
    }
}

void FakePc::sendWsBinary(const QByteArray &bytes) {
    for (const auto &ws : std::as_const(m_wsClients)) {
        if (ws)
            ws->sendBinaryMessage(bytes);
    }
}

// Seals the object when a key is set; sendWsText sends its text exactly as given.
void FakePc::sendWsJson(const QJsonObject &o) {
    sendWsText(QString::fromUtf8(QJsonDocument(sealJson(o)).toJson(QJsonDocument::Compact)));
}

qint64 FakePc::wsBytesToWrite() const {
    qint64 n = 0;
    for (const auto &ws : m_wsClients) {
        if (ws)
            n += ws->bytesToWrite();
    }
    return n;
}

void FakePc::closeWsClients() {
    // Walks a copy because the disconnected slot set up in onWsConnected removes the client from
    // m_wsClients.
    const auto clients = m_wsClients;
    for (const auto &ws : clients) {
        if (ws)
            ws->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
}

QStringList FakePc::wsReceived() const {
    return m_wsReceived;
}

void FakePc::clearWsReceived() {
    m_wsReceived.clear();
}

QList<FakePc::Request> FakePc::wsHandshakes() const {
    return m_wsHandshakes;
}

QJsonObject FakePc::sealJson(const QJsonObject &o) const {
    if (m_key.isEmpty())
        return o;
    const auto sealed = OrloCrypto::encryptJson(o, QString::fromLatin1(m_key));
    return sealed ? *sealed : o;
}

QJsonObject FakePc::openJson(const QJsonObject &o) const {
    if (m_key.isEmpty() || !o.contains(QStringLiteral("e2ee")))
        return o;
    const auto opened = OrloCrypto::decryptEnvelope(o, QString::fromLatin1(m_key));
    return opened ? *opened : o;
}

// The flag is true only if the body was an envelope and could be decrypted; in the other cases the
// bytes come back unchanged. Opened content is written out again as compact JSON, so its spacing
// may differ from what the client encrypted.
QByteArray FakePc::openBody(const QByteArray &body, bool *opened) const {
    *opened = false;
    if (m_key.isEmpty() || body.isEmpty())
        return body;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("e2ee")))
        return body;
    const auto inner = OrloCrypto::decryptEnvelope(doc.object(), QString::fromLatin1(m_key));
    if (!inner)
        return body;
    *opened = true;
    return QJsonDocument(*inner).toJson(QJsonDocument::Compact);
}

void FakePc::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        c->index = ++m_accepted;
        m_connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onSocketGone(socket); });
        // Data that came before readyRead was connected raises no new signal for this object, so
        // it is handled here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakePc::onSocketGone(QTcpSocket *socket) {
    const auto c = m_connections.take(socket);
    if (c) {
        // Answers still owed have nowhere to go; marking them stops later timers and releases from
        // acting on them.
        for (const auto &p : std::as_const(c->owed))
            p->finished = true;
    }
    socket->deleteLater();
}

void FakePc::onReadyRead(QTcpSocket *socket) {
    // The local shared pointer keeps the connection alive while processBuffer runs, since a
    // dropped answer or an upgrade removes it from the map on the way.
    const auto c = m_connections.value(socket);
    if (c)
        processBuffer(*c);
}

// Reads only what belongs to the current request, so that an upgrade request is still unread in
// the socket when it is handed to the WebSocket server.
void FakePc::processBuffer(Connection &c) {
    while (c.socket && !c.closing) {
        QTcpSocket *socket = c.socket;
        switch (c.stage) {
        case Connection::Stage::Head: {
            if (socket->bytesAvailable() <= 0)
                return;
            const QByteArray peeked = socket->peek(kMaxHeaderBytes);
            const qsizetype end = peeked.indexOf("\r\n\r\n");
            // The head is not complete yet. Nothing has been consumed, so the next readyRead peeks
            // at it again from its start.
            if (end < 0) {
                if (peeked.size() >= kMaxHeaderBytes) {
                    c.closing = true;
                    socket->write(
                        renderReply(Reply::json({{"ok", false}, {"error", "header too large"}}, 431), false));
                    socket->disconnectFromHost();
                }
                return;
            }
            Request req;
            QByteArray version;
            const QByteArray head = peeked.left(end);
            if (!parseHead(head, req, version)) {
                c.closing = true;
                socket->read(end + 4);
                socket->write(
                    renderReply(Reply::json({{"ok", false}, {"error", "bad request"}}, 400), false));
                socket->disconnectFromHost();
                return;
            }
            const QByteArray connHeader = req.header("connection").toLower();
            // HTTP/1.1 keeps the connection open unless the client says close; other 1.x versions
            // close it unless the client asks for keep-alive.
            c.currentKeepAlive =
                version == "HTTP/1.1" ? !connHeader.contains("close") : connHeader.contains("keep-alive");
            // The socket leaves this class on an upgrade, so no earlier answer may still be owed
            // on it. If one is, the handshake is treated as an ordinary request.
            if (req.header("upgrade").toLower().contains("websocket") && req.path == kWsPath &&
                c.owed.isEmpty()) {
                upgradeToWebSocket(c, req);
                return;
            }
            // Consumes the head and its blank line: "GET / HTTP/1.1" ends at 14, so 18 bytes are
            // read.
            socket->read(end + 4);
            c.current = req;
            if (req.header("transfer-encoding").toLower().contains("chunked")) {
                c.stage = Connection::Stage::ChunkSize;
            } else {
                bool ok = true;
                const QByteArray lenText = req.header("content-length");
                // A missing length counts as 0, so a plain GET passes straight through the Body
                // stage on the next turn of the loop.
                const qint64 len = lenText.isEmpty() ? 0 : lenText.toLongLong(&ok);
                if (!ok || len < 0 || len > kMaxBodyBytes) {
                    c.closing = true;
                    socket->write(
                        renderReply(Reply::json({{"ok", false}, {"error", "bad length"}}, 400), false));
                    socket->disconnectFromHost();
                    return;
                }
                c.remaining = len;
                c.current.body.reserve(len);
                c.stage = Connection::Stage::Body;
            }
            break;
        }
        case Connection::Stage::Body: {
            if (c.remaining > 0) {
                readBodyPart(socket, c.current.body, c.remaining);
                if (c.remaining > 0)
                    return;
            }
            // Set back before dispatch, because an answer that is ready at once is written there
            // and the next request may be read from the same socket before dispatch returns.
            c.stage = Connection::Stage::Head;
            dispatch(c, std::move(c.current));
            c.current = Request();
            break;
        }
        case Connection::Stage::ChunkSize: {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine().trimmed();
            bool ok = false;
            // The size is hexadecimal and anything after ';' is ignored: "1a;x=y" means 26 bytes.
            const qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || c.current.body.size() + size > kMaxBodyBytes) {
                c.closing = true;
                socket->write(renderReply(Reply::json({{"ok", false}, {"error", "bad chunk"}}, 400), false));
                socket->disconnectFromHost();
                return;
            }
            c.remaining = size;
            c.stage = size == 0 ? Connection::Stage::ChunkTrailer : Connection::Stage::ChunkData;
            break;
        }
        case Connection::Stage::ChunkData: {
            // Nothing remains here when an earlier call read the whole chunk but its CRLF had not
            // arrived; only the wait for those two bytes is then repeated.
            if (c.remaining > 0) {
                readBodyPart(socket, c.current.body, c.remaining);
                if (c.remaining > 0)
                    return;
            }
            // The data is followed by CRLF.
            if (socket->bytesAvailable() < 2)
                return;
            socket->read(2);
            c.stage = Connection::Stage::ChunkSize;
            break;
        }
        case Connection::Stage::ChunkTrailer: {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine().trimmed();
            if (!line.isEmpty())
                break; // trailer fields are read and ignored
            c.stage = Connection::Stage::Head;
            dispatch(c, std::move(c.current));
            c.current = Request();
            break;
        }
        }
    }
}

// Logs the request, gets its reply and puts the answer in the connection's queue. Logging comes
// before answering, so a handler finds its own request in requests() and a held request can be
// waited for.
void FakePc::dispatch(Connection &c, Request req) {
    req.openedBody = openBody(req.body, &req.wasSealed);
    req.receivedAtMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    req.connection = c.index;
    m_requests.append(req);

    auto p = std::make_shared<Pending>();
    p->socket = c.socket;
    p->keepAlive = c.currentKeepAlive;
    p->headOnly = req.method == "HEAD";
    QElapsedTimer answering;
    answering.start();
    p->reply = answerFor(req);
    // Measured after the copy for m_requests was taken, so the time is carried by the request that
    // requestReceived delivers.
    req.answerMs = double(answering.nsecsElapsed()) / 1e6;
    // Must come before finishPending, which writes only what it finds in this queue. A held answer
    // is queued as well and so keeps back the later ones on its connection.
    c.owed.append(p);
    if (!p->keepAlive)
        c.closing = true; // nothing after this request is read

    emit requestReceived(req);

    if (p->reply.hold) {
        m_held.append(p);
    } else {
        finishPending(p);
    }
}

// Tries the exact method and path, then any method on the path, then the method on any path, then
// both wildcards. Queued replies are searched through all four keys before any lasting route, so
// one queued for "*" and "*" is used ahead of a setReply for GET "/a". With no match the answer is
// 404.
FakePc::Reply FakePc::answerFor(const Request &req) {
    const QString method = QString::fromLatin1(req.method);
    const QString keys[] = {routeKey(method, req.path), routeKey(QStringLiteral("*"), req.path),
                            routeKey(method, QStringLiteral("*")),
                            routeKey(QStringLiteral("*"), QStringLiteral("*"))};
    for (const QString &key : keys) {
        auto it = m_queued.find(key);
        if (it != m_queued.end() && !it->isEmpty()) {
            Reply r = it->takeFirst();
            if (it->isEmpty())
                m_queued.erase(it);
            return r;
        }
    }
    for (const QString &key : keys) {
        const auto it = m_routes.constFind(key);
        if (it == m_routes.constEnd())
            continue;
        if (it->isHandler) {
            // Copy: the handler may script new replies while it runs.
            const Handler h = it->handler;
            return h(req);
        }
        return it->reply;
    }
    return Reply::json({{"ok", false}, {"error", "not found"}}, 404);
}

// Makes the answer ready after its delay, then writes every ready answer of the connection in order.
void FakePc::finishPending(const std::shared_ptr<Pending> &p) {
    if (p->finished)
        return;
    const auto markReady = [this, p] {
        // Checked again because the client may have gone, or the server stopped, during the delay.
        if (p->finished)
            return;
        p->ready = true;
        if (p->socket)
            flushConnection(p->socket);
    };
    if (p->reply.delayMs > 0) {
        const int delay = p->reply.delayMs;
        p->reply.delayMs = 0;
        // Having this object as context cancels the timer when the object is destroyed.
        QTimer::singleShot(delay, this, markReady);
    } else {
        markReady();
    }
}

void FakePc::flushConnection(QTcpSocket *socket) {
    const auto c = m_connections.value(socket);
    if (!c)
        return;
    // Stops at the first answer that is not ready. If the second of three becomes ready first,
    // nothing is written; once the first is ready both go out, and the third still waits.
    while (!c->owed.isEmpty() && c->owed.first()->ready) {
        const auto p = c->owed.takeFirst();
        p->finished = true;
        // A dropped answer ends the connection without writing a byte of itself, and the answers
        // behind it are given up.
        if (p->reply.drop) {
            for (const auto &rest : std::as_const(c->owed))
                rest->finished = true;
            c->owed.clear();
            c->closing = true;
            m_connections.remove(socket);
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return;
        }
        Reply r = p->reply;
        // Only a JSON object can be sealed; a body of another kind goes out as scripted even with
        // a key set.
        if (r.seal && !m_key.isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(r.body);
            if (doc.isObject())
                r.body = QJsonDocument(sealJson(doc.object())).toJson(QJsonDocument::Compact);
        }
        // A stream takes over the socket and announces Connection: close, so nothing may follow
        // it.
        if (r.stream) {
            for (const auto &rest : std::as_const(c->owed))
                rest->finished = true;
            c->owed.clear();
            c->closing = true;
            startStream(socket, r);
            return;
        }
        socket->write(renderReply(r, p->keepAlive, p->headOnly));
        if (!p->keepAlive || r.closeAfter) {
            for (const auto &rest : std::as_const(c->owed))
                rest->finished = true;
            c->owed.clear();
            c->closing = true;
            // Unlike abort(), this lets the queued bytes go out before the connection closes.
            socket->disconnectFromHost();
            return;
        }
    }
    // Requests that arrived while an earlier answer was owed may be waiting unread.
    if (c->owed.isEmpty() && !c->closing && socket->bytesAvailable() > 0)
        processBuffer(*c);
}

QByteArray FakePc::renderReply(const Reply &r, bool keepAlive, bool headOnly) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    bool hasType = false;
    for (const auto &h : r.headers) {
        const QByteArray name = h.first.toLower();
        // Both are worked out below from the body and the connection state, so scripted values are
        // left out to avoid sending them twice. A scripted content type, however, replaces the
        // reply's own.
        if (name == "content-length" || name == "connection")
            continue;
        if (name == "content-type")
            hasType = true;
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!hasType && !r.contentType.isEmpty())
        out += "Content-Type: " + r.contentType + "\r\n";
    // These statuses carry no body by definition; writing one would corrupt the next answer on the
    // connection.
    const bool noBody = r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
    // The length is stated for HEAD too, where the body itself is left out.
    if (!noBody)
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (!noBody && !headOnly)
        out += r.body;
    return out;
}

// Sends the head and lead, then feeds filler as the client takes it. A declared length wins over
// chunking; with neither, closing the connection marks the end of the body. The declared length is
// sent as given and not compared with the lead and filler, so a test can announce more than it
// sends.
void FakePc::startStream(QTcpSocket *socket, const Reply &r) {
    const Reply::Stream stream = *r.stream;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    if (!r.contentType.isEmpty())
        head += "Content-Type: " + r.contentType + "\r\n";
    if (stream.declaredLength >= 0)
        head += "Content-Length: " + QByteArray::number(stream.declaredLength) + "\r\n";
    else if (stream.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";

    // What is written, in order, as (bytes, filler or not): only filler that left this side counts.
    using Segments = std::deque<std::pair<qint64, bool>>;
    auto segments = std::make_shared<Segments>();
    // The signal gives only a number of bytes, so it is matched against the segments in order.
    // With a head of 90, a lead of 10 and then filler, 600 bytes written add 500 to
    // m_streamedBytes.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, segments](qint64 n) {
        while (n > 0 && !segments->empty()) {
            auto &front = segments->front();
            const qint64 taken = std::min(front.first, n);
            if (front.second)
                m_streamedBytes += taken;
            front.first -= taken;
            n -= taken;
            if (front.first == 0)
                segments->pop_front();
        }
    });
    const bool chunked = stream.chunked && stream.declaredLength < 0;
    const auto send = [socket, segments, chunked](const char *data, qint64 n, bool filler) {
        // A 26-byte piece goes out as "1a", CRLF, the bytes, CRLF. An empty lead must not be
        // framed, since a chunk of size 0 would end the body.
        if (chunked && n > 0) {
            const QByteArray size = QByteArray::number(n, 16) + "\r\n";
            socket->write(size);
            segments->emplace_back(size.size(), false);
        }
        socket->write(data, n);
        segments->emplace_back(n, filler);
        if (chunked && n > 0) {
            socket->write("\r\n", 2);
            segments->emplace_back(2, false);
        }
    };
    const auto endChunks = [socket, segments] {
        socket->write("0\r\n\r\n", 5);
        segments->emplace_back(5, false);
    };
    socket->write(head);
    segments->emplace_back(head.size(), false);
    send(stream.lead.constData(), stream.lead.size(), false);
    // With no filler the feed loop does not run, so the closing chunk is written here; otherwise
    // feed writes it after the last piece.
    if (chunked && stream.bytes == 0)
        endChunks();

    // A little is kept queued and no more, so that what left this side is near what the client took.
    const QByteArray piece(std::max(1, stream.pieceBytes), stream.filler);
    // Shared because the feed function is copied into a slot and must keep one count. A negative
    // value is not counted down, so filler then flows until the client goes.
    auto left = std::make_shared<qint64>(stream.bytes);
    // With a declared length the connection stays open after the last piece, so a client that was
    // promised more goes on waiting instead of seeing a close.
    const bool closeAtEnd = stream.declaredLength < 0;
    const auto feed = [socket, piece, left, closeAtEnd, chunked, send, endChunks](bool onePiece) {
        // Stops once four pieces or more are queued: with 1000-byte pieces, no new one is added
        // while 4000 bytes wait.
        while (*left != 0 && socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * piece.size()) {
            const qint64 n = *left < 0 ? piece.size() : std::min<qint64>(*left, piece.size());
            send(piece.constData(), n, true);
            if (*left > 0)
                *left -= n;
            if (*left == 0 && chunked)
                endChunks();
            if (onePiece)
                break;
        }
        if (*left == 0 && closeAtEnd && socket->state() == QAbstractSocket::ConnectedState)
            socket->disconnectFromHost();
    };
    if (stream.everyMs > 0) {
        // A child of the socket, so it ends with it. Each tick sends at most one piece, the first
        // after one full interval.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [feed] { feed(true); });
        timer->start(stream.everyMs);
    } else {
        // Every write that leaves makes room for more; the direct call below starts the cycle.
        connect(socket, &QTcpSocket::bytesWritten, socket, [feed] { feed(false); });
        feed(false);
    }
}

void FakePc::upgradeToWebSocket(Connection &c, const Request &handshake) {
    QTcpSocket *socket = c.socket;
    // Recorded before the token is checked, so refused handshakes are listed too. They do not
    // appear in requests(), which only dispatch fills.
    m_wsHandshakes.append(handshake);
    const QString token = handshake.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (!m_wsToken.isEmpty() && token != m_wsToken) {
        c.closing = true;
        // processBuffer only peeked at the handshake, so it is still unread and is discarded here.
        socket->read(socket->bytesAvailable());
        socket->write(renderReply(Reply::json({{"ok", false}, {"error", "invalid token"}}, 401), false));
        socket->disconnectFromHost();
        return;
    }
    // From here on the socket belongs to the WebSocket server; the request is still unread in it.
    m_connections.remove(socket);
    socket->disconnect(this);
    m_wsServer->handleConnection(socket);
    // The handshake is already in the buffer and may bring no further signal, so readyRead is
    // raised by hand to make the WebSocket server read it.
    emit socket->readyRead();
}

void FakePc::onWsConnected() {
    while (m_wsServer && m_wsServer->hasPendingConnections()) {
        QWebSocket *ws = m_wsServer->nextPendingConnection();
        ws->setParent(this);
        m_wsClients.append(ws);
        // Text and binary messages take the same path and land in one list, binary ones read as
        // UTF-8. With a key set, a sealed message is recorded opened; one that is not an envelope
        // or cannot be opened is recorded as received.
        const auto onText = [this](const QString &raw) {
            QString text = raw;
            if (!m_key.isEmpty()) {
                bool opened = false;
                const QByteArray inner = openBody(raw.toUtf8(), &opened);
                if (opened)
                    text = QString::fromUtf8(inner);
            }
            m_wsReceived.append(text);
            emit wsTextReceived(text);
        };
        connect(ws, &QWebSocket::textMessageReceived, this, onText);
        connect(ws, &QWebSocket::binaryMessageReceived, this,
                [onText](const QByteArray &bytes) { onText(QString::fromUtf8(bytes)); });
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            m_wsClients.removeAll(ws);
            // Deletion waits for the event loop because the socket is still emitting this signal.
            ws->deleteLater();
        });
        emit wsClientConnected();
    }
}
