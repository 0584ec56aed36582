#pragma once

#include "store/OrloDownloadLimits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;
class OrloHttpConnection;

// The store's HTTP session and the sending of a single attempt to the PC. The requests are written by
// a small HTTP/1.1 client of our own so that each attempt goes out exactly once: Qt's client quietly
// sends a request again when the peer closes the connection before answering, which would store a
// message twice and break the uploads' own pacing. No cookies are kept, nothing is cached, redirects
// are not followed (a 3xx is an answer like any other), no proxy is used, every attempt's own time-out
// limits silence (no byte either way for that long ends it), the session's overall limit bounds the
// whole attempt (a body that trickles in does not stretch it) and its answer is read only up to a size
// limit. Idle connections are kept for a short while and
// reused, so back-to-back requests (upload chunks) pay for neither a new connection nor a stall.
class OrloRequestCore : public QObject {
    Q_OBJECT
public:
    struct Attempt {
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers; // in sending order; a later name replaces an earlier
        std::optional<QByteArray> body;
        // Longest silence: no byte sent or received for this long (the wait to connect included) ends
        // the attempt. The whole attempt is bounded by setResourceTimeoutMs().
        int timeoutMs = 15000;
        qint64 maxBodyBytes = OrloDownloadLimits::kJsonAnswerBytes; // largest answer body taken
    };
    struct Answer {
        bool isHttp = false; // an HTTP status arrived (otherwise a transport failure or time-out)
        int status = 0;
        QByteArray body;
        bool tooLarge = false; // the answer's body went beyond maxBodyBytes and was cut off
    };

    explicit OrloRequestCore(QObject *parent = nullptr);
    ~OrloRequestCore() override;

    // Qt's client, for the cloud account service (not the PC).
    QNetworkAccessManager *manager() const { return m_manager; }
    // Overall limit of every attempt (connecting, sending and the answer's last byte), whatever its own
    // silence limit.
    void setResourceTimeoutMs(int ms) { m_resourceTimeoutMs = ms; }

    QCoro::Task<Answer> send(Attempt attempt);

    // The request line and header fields of an attempt as they go on the wire: "Host" first, then the
    // attempt's fields (a later one of the same name, in any case, replaces the earlier in its place;
    // line breaks are taken out of values), then "Content-Length" when there is a body or the method
    // carries one. Nothing when the URL is no http(s) URL with a host.
    static std::optional<QByteArray> requestHead(const Attempt &attempt);

private:
    static QString poolKey(const QUrl &url);
    OrloHttpConnection *takeConnection(const QUrl &url);
    void release(OrloHttpConnection *connection, const QString &key);

    QNetworkAccessManager *m_manager = nullptr;
    int m_resourceTimeoutMs = 60000;
    QHash<QString, QList<QPointer<OrloHttpConnection>>> m_idle;
    QSet<OrloHttpConnection *> m_busy;
    bool m_closing = false;
};
