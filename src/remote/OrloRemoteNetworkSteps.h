#pragma once

#include "remote/OrloRemoteConnectSteps.h"
#include "remote/OrloRemoteTimings.h"
#include "store/OrloDownloadLimits.h"

#include <QObject>

#include <memory>

class OrloRequestCore;
class OrloTimerSource;

// The connection steps over the network: add-on requests without redirects, cookies or cache, and
// WebSocket stream sockets.
class OrloRemoteNetworkSteps final : public QObject, public OrloRemoteConnectSteps {
    Q_OBJECT
public:
    static constexpr int kCloseGoingAway = 1001;

    OrloRemoteNetworkSteps(std::shared_ptr<OrloTimerSource> timers, OrloRemoteTimings timings,
                           QObject *parent = nullptr);
    ~OrloRemoteNetworkSteps() override;

    QCoro::Task<std::optional<QJsonObject>> probe(QString baseUrl, QString token,
                                                  OrloRemoteCancel *cancel) override;
    QCoro::Task<std::optional<QJsonObject>> start(QString baseUrl, QString token,
                                                  OrloRemoteCancel *cancel) override;
    QCoro::Task<OrloRemoteLinkPtr> open(QUrl url, QString token, OrloRemoteCancel *cancel) override;
    QCoro::Task<> wait(double seconds, OrloRemoteCancel *cancel) override;

    // The largest answer of the add-on's requests read into memory (the JSON limit); tests make it small.
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }

    // The base trimmed of blanks and then of "/" at both ends, followed by the path.
    static QString addonUrl(const QString &baseUrl, const QString &path);

private:
    QCoro::Task<std::optional<QJsonObject>> request(QByteArray method, QString url, QString token,
                                                    double timeoutSec, OrloRemoteCancel *cancel);

    std::shared_ptr<OrloTimerSource> m_timers;
    OrloRemoteTimings m_timings;
    qint64 m_maxAnswerBytes = OrloDownloadLimits::kJsonAnswerBytes;
    OrloRequestCore *m_http = nullptr;
};
