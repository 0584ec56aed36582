// Feedback: to the paired PC first, then straight to the cloud service when the PC does not take it.

#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "records/OrloUnicodeScalars.h"
#include "store/account/OrloCloudOrigin.h"
#include "store/OrloAppStore.h"
#include "store/OrloBoundedReply.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

namespace {

constexpr double kPcTimeoutSec = 8.0;
constexpr int kCloudTimeoutMs = 12000;

} // namespace

QJsonObject OrloAppStore::feedbackBody(const QString &topic, const QString &contact, const QString &message,
                                       const QString &lang) {
    const QString trimmedTopic = topic.trimmed();
    return QJsonObject{
        {QStringLiteral("topic"), trimmedTopic.isEmpty() ? QStringLiteral("general") : trimmedTopic},
        {QStringLiteral("contact"), contact.trimmed()},
        {QStringLiteral("message"), message.trimmed()},
        {QStringLiteral("lang"), lang},
    };
}

QCoro::Task<OrloAccountResult> OrloAppStore::sendFeedback(QString topic, QString contact, QString message) {
    const bool vi = effectiveLang() == QLatin1String("vi");
    const auto text = [vi](const char *english, const char *vietnamese) {
        return vi ? QString::fromUtf8(vietnamese) : QString::fromUtf8(english);
    };
    const QString couldNotSend = text("Could not send feedback right now.", "Không thể gửi góp ý lúc này.");

    if (OrloUnicodeScalars::graphemeCount(message.trimmed()) < 2) {
        co_return OrloAccountResult{
            false, text("Please enter at least 2 characters.", "Vui lòng nhập góp ý (tối thiểu 2 ký tự).")};
    }
    const QJsonObject body = feedbackBody(topic, contact, message, effectiveLang());
    QPointer<OrloAppStore> self(this);

    if (m_prefs->isPaired()) {
        const std::optional<QJsonObject> answer =
            co_await requestJson(QStringLiteral("POST"), QStringLiteral("/api/feedback"), body, true,
                                 kPcTimeoutSec, true, {}, false);
        if (!self) {
            co_return OrloAccountResult{false, couldNotSend};
        }
        if (answer) {
            const QJsonValue ok = answer->value(QLatin1String("ok"));
            if (ok.isBool() && ok.toBool()) {
                co_return OrloAccountResult{true,
                                            text("Feedback sent successfully.", "Đã gửi góp ý thành công.")};
            }
        }
    }

    // The cloud gets plain JSON and nothing that names this phone, its pairing or its account; like
    // the account requests it goes only to an https origin (or a service on this machine).
    const std::optional<QUrl> url = OrloCloudOrigin::joinUrl(cloudBaseUrl(), QStringLiteral("/api/feedback"));
    if (!url) {
        co_return OrloAccountResult{false, couldNotSend};
    }
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(kCloudTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");

    QPointer<QNetworkReply> reply = urlSession()->post(request, bytes);
    if (!reply) {
        co_return OrloAccountResult{false, couldNotSend};
    }
    // The time-out covers the whole request, body included; the answer is read within the JSON limit.
    const QPointer<OrloBoundedReply> bounded =
        new OrloBoundedReply(reply, m_downloadLimits.jsonAnswerBytes, kCloudTimeoutMs);
    co_await reply.get();
    if (!self || !reply || !bounded) {
        co_return OrloAccountResult{false, couldNotSend};
    }
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // An answer cut off at the limit ends as an aborted reply, whose own description ("Operation
    // canceled") would tell the user nothing: say what happened instead.
    if (bounded->tooLarge()) {
        co_return OrloAccountResult{
            false, OrloI18n::t(QStringLiteral("feedback_answer_too_large"), effectiveLang())};
    }
    // Connection-level failures (refused, reset, time-out, TLS) carry the system's description.
    if (!status.isValid() || (error != QNetworkReply::NoError && int(error) < 100)) {
        const QString description = reply->errorString();
        co_return OrloAccountResult{false, description.isEmpty() ? couldNotSend : description};
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        co_return OrloAccountResult{false, couldNotSend};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bounded->body());
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        const QJsonValue ok = o.value(QLatin1String("ok"));
        if (ok.isBool() && !ok.toBool()) {
            const QJsonValue error = o.value(QLatin1String("error"));
            co_return OrloAccountResult{false, error.isString() ? error.toString() : QStringLiteral("error")};
        }
    }
    co_return OrloAccountResult{
        true, text("Thank you! Your feedback has been sent.", "Cảm ơn bạn! Góp ý đã được gửi.")};
}
