#include "store/OrloRequestCore.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <qcoro/qcoronetworkreply.h>

namespace {

// Keeps nothing: the PC link is stateless apart from its headers.
class OrloNoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

OrloRequestCore::OrloRequestCore(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setCookieJar(new OrloNoCookieJar(m_manager));
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCache(nullptr);
}

OrloRequestCore::~OrloRequestCore() = default;

QCoro::Task<OrloRequestCore::Answer> OrloRequestCore::send(Attempt attempt) {
    QNetworkRequest request(attempt.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(std::max(1, attempt.timeoutMs));
    for (const auto &h : attempt.headers) {
        request.setRawHeader(h.first, h.second);
    }

    QPointer<QNetworkReply> reply = attempt.body
                                        ? m_manager->sendCustomRequest(request, attempt.method, *attempt.body)
                                        : m_manager->sendCustomRequest(request, attempt.method);
    if (!reply) {
        co_return Answer{};
    }
    auto *overall = new QTimer(reply);
    overall->setSingleShot(true);
    QObject::connect(overall, &QTimer::timeout, reply, [r = reply] {
        if (r) {
            r->abort();
        }
    });
    overall->start(m_resourceTimeoutMs);

    co_await reply.get();
    if (!reply) {
        co_return Answer{};
    }
    Answer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Connection-level failures (refused, reset, time-out, abort, TLS) count as no answer even when
    // a status line had arrived.
    const bool transportFailure = error != QNetworkReply::NoError && int(error) < 100;
    if (status.isValid() && !transportFailure) {
        answer.isHttp = true;
        answer.status = status.toInt();
        answer.body = reply->readAll();
    }
    reply->deleteLater();
    co_return answer;
}
