#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

// The store's one HTTP session and the sending of a single attempt. No cookies are kept, nothing is
// cached, redirects are not followed (a 3xx is an answer like any other) and every attempt has its
// own inactivity time-out plus an overall limit.
class OrloRequestCore : public QObject {
    Q_OBJECT
public:
    struct Attempt {
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers; // in sending order; a later name replaces an earlier
        std::optional<QByteArray> body;
        int timeoutMs = 15000;
    };
    struct Answer {
        bool isHttp = false; // an HTTP status arrived (otherwise a transport failure or time-out)
        int status = 0;
        QByteArray body;
    };

    explicit OrloRequestCore(QObject *parent = nullptr);
    ~OrloRequestCore() override;

    QNetworkAccessManager *manager() const { return m_manager; }
    // Overall limit of one attempt, however busy the transfer is.
    void setResourceTimeoutMs(int ms) { m_resourceTimeoutMs = ms; }

    QCoro::Task<Answer> send(Attempt attempt);

private:
    QNetworkAccessManager *m_manager = nullptr;
    int m_resourceTimeoutMs = 60000;
};
