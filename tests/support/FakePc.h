#pragma once

// A scripted stand-in for the PC (and, as a second instance, for the cloud account service).
// Real HTTP/1.1 + WebSocket on 127.0.0.1 and a free port. The HTTP side is a small server of its
// own on QTcpServer so that a test can hold answers, drop connections and see every request
// exactly as sent; WebSocket upgrades are handed to a QWebSocketServer on the same port.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

class FakePc : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method; // "GET", "POST", ...
        QString path;      // "/api/orlo/state"
        QUrlQuery query;
        QMap<QByteArray, QByteArray> headers; // header names lower-cased
        QByteArray body;                      // raw body as received
        QByteArray openedBody;   // body opened with the key when it was an envelope, else == body
        QByteArray target;       // request target exactly as sent ("/api/orlo/state?cid=a%20b")
        bool wasSealed = false;  // the body was an envelope that opened with the key
        qint64 receivedAtMs = 0; // when the whole request had arrived, in ms since start()
        int connection = 0;      // the TCP connection it came on: 1 for the first one accepted, ...
        double answerMs = 0;     // how long working out the answer took (as requestReceived reports it)
        QByteArray header(const QByteArray &name) const; // case-insensitive
        QJsonObject json() const;                        // openedBody parsed as an object ({} when not JSON)
    };
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;         // answer after a delay (after the release when also held)
        bool hold = false;       // keep the answer until releaseHeld()
        bool drop = false;       // read the request, then close the connection without answering
                                 // (after delay / release). QNetworkAccessManager re-sends up to twice
                                 // when a connection dies before any answer byte (the store's core never
                                 // does), so for Qt's client script a drop with setReply (or queue three)
                                 // when every attempt must fail
        bool closeAfter = false; // answer (announcing keep-alive), then close the connection, as a
                                 // server does when an idle connection times out
        bool seal = true;        // with a key set, a JSON body is sealed into an envelope
        // A body that does not end, or ends late, instead of `body`: after the head, lead and then
        // filler bytes in pieces of pieceBytes, as fast as the client takes them or one piece every
        // everyMs, bytes of filler in all (negative: without end). The head announces declaredLength
        // as Content-Length when it is not negative, and the connection stays open after the last
        // piece; otherwise the body runs to the close, which follows the last piece, or, chunked, each
        // piece (the lead too) is one chunk and the last chunk ("0") comes before the close. A JSON
        // object as lead with ' ' as filler makes a well-formed answer of any length.
        struct Stream {
            qint64 bytes = -1;
            qint64 declaredLength = -1;
            int pieceBytes = 64 * 1024;
            int everyMs = 0;
            bool chunked = false;
            QByteArray lead = {};
            char filler = 'x';
        };
        std::optional<Stream> stream;
        static Reply json(const QJsonObject &o, int status = 200);
        static Reply raw(const QByteArray &bytes, const QByteArray &contentType, int status = 200);
    };
    using Handler = std::function<Reply(const Request &)>;

    explicit FakePc(QObject *parent = nullptr);
    ~FakePc() override;

    bool start(quint16 port = 0); // listens on 127.0.0.1; false on failure
    void stop();                  // goes away: closes listener, sockets and connections
    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString wsUrl() const;   // "ws://127.0.0.1:<port>/api/orlo/ws"

    // Matching order for a request: the oldest queued one-shot answer for (method, path), then the
    // handler or reply set for (method, path); "*" as method matches any method, "*" as path any
    // path, exact entries win over wildcard ones.
    void setReply(const QString &method, const QString &path, const Reply &r); // every call
    void queueReply(const QString &method, const QString &path,
                    const Reply &r);                                        // one-shot, FIFO, before setReply
    void setHandler(const QString &method, const QString &path, Handler h); // computed answers
    void clearReplies();                                                    // forget all scripting
    // unscripted paths answer 404 {"ok":false,"error":"not found"}

    int acceptedConnections() const; // TCP connections accepted since start(), WebSocket ones included
    // Filler bytes of streamed answers that clients took (that left this side), since start(); the
    // lead and chunk framing are not counted.
    qint64 streamedBytes() const { return m_streamedBytes; }
    QList<Request> requests() const;
    QList<Request> requestsTo(const QString &path) const;
    void clearRequests();
    // True as soon as a request to path has been recorded since the last clearRequests()
    // (also when it came before the call); spins the event loop meanwhile.
    bool waitForRequest(const QString &path, int timeoutMs = 5000);
    // True once at least count requests to path have been recorded since the last clearRequests().
    bool waitForRequestCount(const QString &path, int count, int timeoutMs = 5000);

    int heldCount() const;
    void releaseHeld();          // release every held answer
    void releaseHeld(int index); // index among the answers held now, oldest first

    void setE2eeKey(
        const QByteArray &keyB64); // empty = off; seals JSON answers and WS frames, opens envelope bodies
    QByteArray e2eeKey() const;
    void setWsToken(const QString &token); // expected "token" query of /api/orlo/ws ("" accepts any)

    // WebSocket at /api/orlo/ws on the same port (a wrong token is refused with 401 before the upgrade)
    int wsClientCount() const;
    bool waitForWsClient(int timeoutMs = 5000);          // true once a client is connected
    bool waitForWsText(int count, int timeoutMs = 5000); // true once wsReceived() holds count frames
    void sendWsText(const QString &text);                // sent as is to every client
    void sendWsBinary(const QByteArray &bytes);          // sent as is to every client
    void sendWsJson(const QJsonObject &o);               // sealed when a key is set
    qint64 wsBytesToWrite() const; // sent to the clients and not yet taken by them (summed)
    void closeWsClients();
    QStringList wsReceived() const; // text frames from clients (pings included), opened when sealed
    void clearWsReceived();
    QList<Request> wsHandshakes() const; // the upgrade requests, with headers and query

    // Envelope helpers with the current key (no key: the object / bytes unchanged).
    QJsonObject sealJson(const QJsonObject &o) const;
    QJsonObject openJson(const QJsonObject &o) const; // o itself when it is no envelope or does not open

signals:
    void requestReceived(const FakePc::Request &r);
    void wsClientConnected();
    void wsTextReceived(const QString &text);

private:
    struct Connection;
    struct Pending;
    struct Route {
        bool isHandler = false;
        Reply reply;
        Handler handler;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onSocketGone(QTcpSocket *socket);
    void processBuffer(Connection &c);
    void dispatch(Connection &c, Request req);
    Reply answerFor(const Request &req);
    void finishPending(const std::shared_ptr<Pending> &p);
    void flushConnection(QTcpSocket *socket);
    void upgradeToWebSocket(Connection &c, const Request &handshake);
    void onWsConnected();
    QByteArray openBody(const QByteArray &body, bool *opened) const;
    QByteArray renderReply(const Reply &r, bool keepAlive, bool headOnly = false) const;
    void startStream(QTcpSocket *socket, const Reply &r);

    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    QList<QPointer<QWebSocket>> m_wsClients;
    QList<std::shared_ptr<Pending>> m_held;

    QHash<QString, Route> m_routes;        // key "METHOD path"
    QHash<QString, QList<Reply>> m_queued; // key "METHOD path"
    QList<Request> m_requests;
    QList<Request> m_wsHandshakes;
    QStringList m_wsReceived;
    QByteArray m_key;
    QString m_wsToken;
    quint16 m_port = 0;
    QElapsedTimer m_clock;
    int m_accepted = 0;
    qint64 m_streamedBytes = 0;
};

Q_DECLARE_METATYPE(FakePc::Request)
