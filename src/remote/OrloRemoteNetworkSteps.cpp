/*
 * Carries out the connect steps over HTTP and a web socket. probe() and start() build their
 * address and share request(), which sends, waits and turns the reply into a JSON object; open()
 * waits for a link's first message, and wait() just passes time. Each wait uses a latch local to
 * the coroutine, fired by the token, a timer or a signal, and the code then checks the state to
 * learn what happened. The latch dies with the coroutine, so timers hold it through a QPointer.
 */
#include "remote/OrloRemoteNetworkSteps.h"

#include "platform/OrloTimerSource.h"
#include "remote/OrloRemoteAddonStatus.h"
#include "remote/OrloRemoteCancel.h"
#include "remote/OrloRemoteWebSocketLink.h"
#include "store/OrloBoundedReply.h"
#include "store/OrloRequestCore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>

OrloRemoteNetworkSteps::OrloRemoteNetworkSteps(std::shared_ptr<OrloTimerSource> timers,
                                               OrloRemoteTimings timings, QObject *parent)
    : QObject(parent), m_timers(timers ? std::move(timers) : OrloTimerSource::system()), m_timings(timings),
      m_http(new OrloRequestCore(this)) {}

OrloRemoteNetworkSteps::~OrloRemoteNetworkSteps() = default;

// Slashes are trimmed from both ends of the base because the path brings its own: "base//" with
// "/api" gives "base/api".
QString OrloRemoteNetworkSteps::addonUrl(const QString &baseUrl, const QString &path) {
    QString base = baseUrl.trimmed();
    qsizetype from = 0;
    qsizetype to = base.size();
    while (from < to && base.at(from) == QLatin1Char('/')) {
        ++from;
    }
    while (to > from && base.at(to - 1) == QLatin1Char('/')) {
        --to;
    }
    return base.mid(from, to - from) + path;
}

QCoro::Task<std::optional<QJsonObject>> OrloRemoteNetworkSteps::probe(QString baseUrl, QString token,
                                                                      OrloRemoteCancel *cancel) {
    return request("GET", addonUrl(baseUrl, QStringLiteral("/api/addons/remote")), token,
                   m_timings.probeTimeoutSec, cancel);
}

QCoro::Task<std::optional<QJsonObject>> OrloRemoteNetworkSteps::start(QString baseUrl, QString token,
                                                                      OrloRemoteCancel *cancel) {
    return request("POST", addonUrl(baseUrl, QStringLiteral("/api/addons/remote/start")), token,
                   m_timings.wakeTimeoutSec, cancel);
}

QCoro::Task<std::optional<QJsonObject>> OrloRemoteNetworkSteps::request(QByteArray method, QString url,
                                                                        QString token, double timeoutSec,
                                                                        OrloRemoteCancel *cancel) {
    const QUrl target(url);
    // An address without a host or with another scheme gives nothing, and no request is sent.
    if (!target.isValid() || target.host().isEmpty() ||
        (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))) {
        co_return std::nullopt;
    }
    QNetworkRequest req(target);
    // Redirects are not followed, so a 3xx stays the answer and the token header is not carried to
    // another address. The cache and cookie settings keep stored state out of the exchange.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Adding 0.5 rounds to the nearest millisecond, so 2.5 s gives 2500. The minimum is 1 because
    // Qt takes 0 as no time-out.
    req.setTransferTimeout(std::max(1, int(timeoutSec * 1000.0 + 0.5)));
    if (!token.isEmpty()) {
        req.setRawHeader("X-Orlo-Token", token.toUtf8());
    }
    // The reply may be deleted while the coroutine is suspended; the QPointer then reads as null.
    QPointer<QNetworkReply> reply;
    if (method == "POST") {
        req.setRawHeader("Content-Type", "application/json");
        reply = m_http->manager()->post(req, QByteArray("{}"));
    } else {
        reply = m_http->manager()->get(req);
    }
    if (!reply) {
        co_return std::nullopt;
    }

    // The answer is read within the JSON limit; the whole request's limit is the timer below.
    const QPointer<OrloBoundedReply> bounded = new OrloBoundedReply(reply, m_maxAnswerBytes, -1);
    OrloRemoteLatch latch;
    latch.watch(cancel);
    QObject::connect(reply, &QNetworkReply::finished, &latch, &OrloRemoteLatch::fire);
    // Without this, a reply deleted before it finished would leave the wait to the timer or the
    // token.
    QObject::connect(reply, &QObject::destroyed, &latch, &OrloRemoteLatch::fire);
    // The transfer time-out only counts silence; this caps the whole request as well.
    auto overall = m_timers->singleShot(timeoutSec, [l = QPointer<OrloRemoteLatch>(&latch)] {
        if (l) {
            l->fire();
        }
    });
    co_await latch.wait();
    overall.reset();

    if (!reply || !bounded) {
        co_return std::nullopt;
    }
    if (!reply->isFinished()) {
        reply->abort(); // cancelled or over time: no answer
        reply->deleteLater();
        co_return std::nullopt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers network-layer errors below 100. A 404 is reported as 203, so it still counts as
    // an HTTP answer and keeps its status.
    const bool transportFailure = error != QNetworkReply::NoError && int(error) < 100;
    const bool isHttp = status.isValid() && !transportFailure && !bounded->tooLarge();
    const QByteArray body = isHttp ? bounded->body() : QByteArray();
    reply->deleteLater();
    // A cancel that arrives together with the finished reply still wins, and the answer is
    // dropped.
    if (cancel && cancel->isCancelled()) {
        co_return std::nullopt;
    }
    co_return OrloRemoteAddonStatus::answerObject(isHttp, isHttp ? status.toInt() : 0, body);
}

QCoro::Task<OrloRemoteLinkPtr> OrloRemoteNetworkSteps::open(QUrl url, QString token,
                                                            OrloRemoteCancel *cancel) {
    auto *link = new OrloRemoteWebSocketLink();
    // Keeps the link alive across the wait; the raw pointer is only for calling it.
    OrloRemoteLinkPtr holder(link);

    QNetworkRequest req(url);
    req.setTransferTimeout(std::max(1, int(m_timings.socketTimeoutSec * 1000.0 + 0.5)));
    if (!token.isEmpty()) {
        req.setRawHeader("X-Orlo-Token", token.toUtf8());
    }

    OrloRemoteLatch latch;
    latch.watch(cancel);
    // Connected before open() is called, so a message or failure that comes at once is not missed.
    QObject::connect(link, &OrloRemoteStreamLink::messageQueued, &latch, &OrloRemoteLatch::fire);
    QObject::connect(link, &OrloRemoteStreamLink::failed, &latch, &OrloRemoteLatch::fire);
    auto silence = m_timers->singleShot(m_timings.firstMessageSec, [l = QPointer<OrloRemoteLatch>(&latch)] {
        if (l) {
            l->fire();
        }
    });
    link->open(req);
    co_await latch.wait();
    silence.reset();

    // The queue decides, not the signal that fired: a link that failed after its first message is
    // still handed over, while a time-out finds the queue empty.
    if ((cancel && cancel->isCancelled()) || !link->hasQueuedMessage()) {
        link->close(kCloseGoingAway);
        co_return OrloRemoteLinkPtr();
    }
    QObject::disconnect(link, nullptr, &latch, nullptr);
    co_return holder;
}

// Returns in the same way after the full time and after a cancel, so the caller has to look at the
// token to tell them apart.
QCoro::Task<> OrloRemoteNetworkSteps::wait(double seconds, OrloRemoteCancel *cancel) {
    OrloRemoteLatch latch;
    latch.watch(cancel);
    auto timer = m_timers->singleShot(seconds, [l = QPointer<OrloRemoteLatch>(&latch)] {
        if (l) {
            l->fire();
        }
    });
    co_await latch.wait();
}
