#pragma once

#include "remote/OrloRemoteStreamLink.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class OrloRemoteCancel;

// The outside steps of connecting to the PC's add-on. The session runs its sequence over these, so
// tests replace them and check the order with addresses that are never contacted. Every step ends
// early, with no result, once its token is cancelled.
class OrloRemoteConnectSteps {
public:
    virtual ~OrloRemoteConnectSteps() = default;

    // GET "/api/addons/remote" on the base: the answer object of a 2xx JSON answer, else nothing.
    virtual QCoro::Task<std::optional<QJsonObject>> probe(QString baseUrl, QString token,
                                                          OrloRemoteCancel *cancel) = 0;
    // POST "/api/addons/remote/start" with "{}": as probe().
    virtual QCoro::Task<std::optional<QJsonObject>> start(QString baseUrl, QString token,
                                                          OrloRemoteCancel *cancel) = 0;
    // Opens the stream socket and waits for its first message: the link with that message kept, or
    // nothing when no message came in time (the socket is then closed with 1001).
    virtual QCoro::Task<OrloRemoteLinkPtr> open(QUrl url, QString token, OrloRemoteCancel *cancel) = 0;
    virtual QCoro::Task<> wait(double seconds, OrloRemoteCancel *cancel) = 0;
};
