// The store's client of the cloud account service, the account's stored answer, the busy counters
// and the account lists for QML.

#include "platform/OrloUrlOpener.h"
#include "records/OrloPrefs.h"
#include "store/account/OrloCloudOrigin.h"
#include "store/account/OrloCloudResponse.h"
#include "store/OrloAppStore.h"
#include "store/OrloBoundedReply.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>

namespace {

// The longest request, whatever time-out its caller asks for.
constexpr int kResourceTimeoutMs = 60000;

// Converts seconds to whole milliseconds within the limit: 12.5 gives 12500 and 90 gives 60000.
// Zero, negative, infinite and NaN input gives 1, not 0, because Qt reads a transfer time-out of 0
// as no time-out at all.
int toMs(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 1;
    }
    return int(std::min(seconds * 1000.0, double(kResourceTimeoutMs)));
}

// Tells a missing or non-string value (nullopt) from an empty string, which is returned as a
// value. The fallback chains in applyAccountAuthResponse depend on that difference.
std::optional<QString> stringOf(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

// Needs m_prefs to be set, as it reads the linked PCs from it and connects to it. The opener and
// both models are children of the store, which deletes them with itself.
void OrloAppStore::initAccount() {
    m_urlOpener = new OrloUrlOpener(this);
    // The first function gives the id of an entry; the pairs name the fields offered to views.
    m_linkedPcsModel = new OrloTypedListModel<CloudLinkedPc>([](const CloudLinkedPc &p) { return p.pcId; },
                                                             {
                                                                 {"pcId",
                                                                  [](const CloudLinkedPc &p) {
                                                                      return QVariant(p.pcId);
                                                                  }},
                                                                 {"name",
                                                                  [](const CloudLinkedPc &p) {
                                                                      return QVariant(p.name);
                                                                  }},
                                                                 {"lastSeenAt",
                                                                  [](const CloudLinkedPc &p) {
                                                                      return QVariant(p.lastSeenAt);
                                                                  }},
                                                                 {"platform",
                                                                  [](const CloudLinkedPc &p) {
                                                                      return QVariant(p.platform);
                                                                  }},
                                                             },
                                                             this);
    // The field id is offered as "deviceId", since id has a meaning of its own in QML.
    m_devicesModel = new OrloTypedListModel<OrloDeviceEntry>([](const OrloDeviceEntry &d) { return d.id; },
                                                             {
                                                                 {"deviceId",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.id);
                                                                  }},
                                                                 {"name",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.name);
                                                                  }},
                                                                 {"platform",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.platform);
                                                                  }},
                                                                 {"pairedAt",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.pairedAt);
                                                                  }},
                                                                 {"lastSeenAt",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.lastSeenAt);
                                                                  }},
                                                                 {"locked",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.locked);
                                                                  }},
                                                                 {"revoked",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.revoked);
                                                                  }},
                                                                 {"isCurrent",
                                                                  [](const OrloDeviceEntry &d) {
                                                                      return QVariant(d.isCurrent);
                                                                  }},
                                                             },
                                                             this);
    // The first fill is done by hand because the signals connected below tell only of later
    // changes. The models must exist before those connections, whose handlers use them unchecked.
    m_linkedPcsModel->setItems(m_prefs->savedCloudLinkedPcs());
    m_devicesModel->setItems(m_devicesList);
    connect(m_prefs, &OrloPrefs::savedCloudLinkedPcsChanged, this,
            [this] { m_linkedPcsModel->setItems(m_prefs->savedCloudLinkedPcs()); });
    connect(this, &OrloAppStore::devicesListChanged, this,
            [this] { m_devicesModel->setItems(m_devicesList); });
}

OrloListModel *OrloAppStore::linkedPcsModel() const {
    return m_linkedPcsModel;
}

OrloListModel *OrloAppStore::devicesModel() const {
    return m_devicesModel;
}

OrloUrlOpener *OrloAppStore::urlOpener() const {
    return m_urlOpener;
}

// Swaps the pointer only. The opener made by initAccount remains a child of the store, and the new
// one is not given a parent here, so its owner must keep it alive while it is in use.
void OrloAppStore::setUrlOpener(OrloUrlOpener *opener) {
    m_urlOpener = opener;
}

// Zero and negative values become 1, so there is always a positive time to wait.
void OrloAppStore::setGoogleSignInTimeoutMs(int ms) {
    m_googleSignInTimeoutMs = std::max(1, ms);
}

// Counts the operations under way instead of keeping a flag. With two running, the first to end
// brings the count from 2 to 1 and the busy state stays on; it goes off at 0. Each call must be
// paired with one endAccountBusy.
void OrloAppStore::beginAccountBusy() {
    ++m_accountBusyCount;
    setIsAccountBusy(true);
}

// Held at 0, so an extra end cannot push the count negative and make a later begin cancel out.
void OrloAppStore::endAccountBusy() {
    m_accountBusyCount = std::max(0, m_accountBusyCount - 1);
    setIsAccountBusy(m_accountBusyCount > 0);
}

// Counted apart from the account operations, so a device request does not make the account look
// busy, nor the reverse.
void OrloAppStore::beginDevicesBusy() {
    ++m_devicesBusyCount;
    setIsDevicesBusy(true);
}

void OrloAppStore::endDevicesBusy() {
    m_devicesBusyCount = std::max(0, m_devicesBusyCount - 1);
    setIsDevicesBusy(m_devicesBusyCount > 0);
}

QString OrloAppStore::cloudBaseUrl() {
    return OrloCloudOrigin::cloudBaseUrl();
}

QString OrloAppStore::authOriginBase() {
    return OrloCloudOrigin::authOriginBase();
}

// Sends one request to the cloud and turns every outcome into a JSON object: a bad address, a
// failed connection and an HTTP answer each have their own OrloCloudResponse constructor, so
// callers test the object and need no error path of their own. The arguments are by value because
// the coroutine suspends while they are in use.
QCoro::Task<QJsonObject> OrloAppStore::performCloudHttpJson(QString baseUrl, QString method,
                                                            QString pathAndQuery,
                                                            std::optional<QJsonObject> bodyDict,
                                                            double timeoutSec) {
    const std::optional<QUrl> url = OrloCloudOrigin::joinUrl(baseUrl, pathAndQuery);
    if (!url) {
        co_return OrloCloudResponse::invalidUrl();
    }
    QNetworkRequest request(*url);
    // Redirects are not followed, so the device and account headers below are not carried on to
    // another address. A 302 reaches fromHttpAnswer as a plain status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Account answers must be fresh and are not to be left in a cache, so it is neither read nor
    // written.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Cookies are neither sent nor stored; the session travels in the token header alone.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Qt starts this count anew whenever bytes move, so it catches a stalled connection. The total
    // time is bounded by OrloBoundedReply below.
    request.setTransferTimeout(toMs(timeoutSec));
    // The cloud is told who this phone is and, when signed in, the account session; never the
    // pairing token, and no envelope.
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Orlo-Device-Id", m_prefs->deviceId().toUtf8());
    request.setRawHeader("X-Orlo-Device-Name", m_deviceName.toUtf8());
    request.setRawHeader("X-Orlo-Supports-Zadez", "1");
    if (const QString token = m_prefs->accountSessionToken(); !token.isEmpty()) {
        request.setRawHeader("X-Orlo-Account-Token", token.toUtf8());
    }
    // Stays empty when the caller gives no object; the request then goes out with neither a body
    // nor a Content-Type. An empty object is still a body, sent as {}.
    std::optional<QByteArray> body;
    if (bodyDict) {
        body = QJsonDocument(*bodyDict).toJson(QJsonDocument::Compact);
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    }

    QPointer<OrloAppStore> self(this);
    QNetworkAccessManager *session = urlSession();
    QPointer<QNetworkReply> reply = body ? session->sendCustomRequest(request, method.toUtf8(), *body)
                                         : session->sendCustomRequest(request, method.toUtf8());
    if (!reply) {
        co_return OrloCloudResponse::fromTransportFailure(QStringLiteral("The request could not be sent."));
    }
    // The time-out covers the whole request, body included; the answer is read within the JSON limit.
    const QPointer<OrloBoundedReply> bounded =
        new OrloBoundedReply(reply, m_downloadLimits.jsonAnswerBytes, toMs(timeoutSec));

    co_await reply.get();
    // Store, reply and reader can each be destroyed during the wait, so all three are checked
    // before any is used.
    if (!self || !reply || !bounded) {
        co_return OrloCloudResponse::fromTransportFailure(QStringLiteral("The request was cancelled."));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Connection-level failures (refused, reset, time-out, abort, TLS) are no answer even when a
    // status line had arrived.
    const bool transportFailure = error != QNetworkReply::NoError && int(error) < 100;
    QJsonObject result;
    // Without a status no HTTP answer arrived, and one over the limit is not handed on as JSON. A
    // 404 is different: Qt reports it as error 203, which is not below 100, so it goes to
    // fromHttpAnswer with its status and body and the server's reason can be read.
    if (!status.isValid() || transportFailure || bounded->tooLarge()) {
        result = OrloCloudResponse::fromTransportFailure(reply->errorString());
    } else {
        result = OrloCloudResponse::fromHttpAnswer(status.toInt(), bounded->body());
    }
    // Comes after the last read of the reply, which is deleted once control is back in the event
    // loop.
    reply->deleteLater();
    co_return result;
}

// Stores the identity found in a sign-in answer. E-mail and name are looked up in "account", then
// at the top level, then in the fallback the caller gives. The first string found wins even when
// empty, and an empty result leaves the stored value as it was.
void OrloAppStore::applyAccountAuthResponse(const QJsonObject &answer, const QString &fallbackEmail,
                                            const QString &fallbackDisplayName, OrloAnswerOrigin origin) {
    // accountLogin and accountRegister make the same test before they call. Repeating it here
    // keeps the rule with the code that writes: no e-mail, name or token is stored from an origin
    // that fails it.
    if (!identityTrusted(origin)) {
        return;
    }
    applyTierAndSecurityMetadata(answer, origin);
    const QJsonValue accountValue = answer.value(QLatin1String("account"));
    const QJsonObject account = accountValue.isObject() ? accountValue.toObject() : QJsonObject();

    const QString email =
        stringOf(account, "email").value_or(stringOf(answer, "email").value_or(fallbackEmail)).trimmed();
    if (!email.isEmpty()) {
        m_prefs->setAccountEmail(email);
    }
    const QString name = stringOf(account, "display_name")
                             .value_or(stringOf(answer, "display_name").value_or(fallbackDisplayName))
                             .trimmed();
    if (!name.isEmpty()) {
        m_prefs->setAccountDisplayName(name);
    }
    // The top-level token comes first here.
    const QString token = stringOf(answer, "session_token")
                              .value_or(stringOf(account, "session_token").value_or(QString()))
                              .trimmed();
    // There is no fallback for the token: an answer without one leaves the stored token in place,
    // and clearing it is left to accountLogout.
    if (!token.isEmpty()) {
        m_prefs->setAccountSessionToken(token);
    }
}
