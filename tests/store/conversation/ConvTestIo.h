/*
 * Turns a plain network access manager into the set of callbacks an uploader works with. io()
 * hands out lambdas that point back at one ConvTestHttp: JSON requests go through json(), which
 * serialises and may seal the body, calls raw() for the exchange and then opens the answer, while
 * raw data requests go to raw() directly. Progress values and requested waits collect in the same
 * object for a test to inspect. That object has to outlive the callbacks and any request still in
 * flight, since both hold a bare pointer to it.
 */
#pragma once

// A minimal stand-in for the store's HTTP core, so the upload transfers can be driven against the
// fake PC on their own: one base URL, the failure objects for 4xx and 501 when JSON is asked for,
// JSON bodies sealed and answers opened with the key. Header-only; tests include it.

#include "records/OrloCrypto.h"
#include "store/conversation/OrloJsonNumber.h"
#include "store/conversation/OrloUploader.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>
#include <QTimer>

#include <qcoro/qcorotimer.h>

struct ConvTestHttp {
    QNetworkAccessManager nam;
    QString baseUrl;
    QString key;
    QList<std::pair<OrloUploadKind, double>> progress;
    QList<qint64> waits; // retry waits asked for, in ms
    OrloUploadOptions options{false, true, QStringLiteral("en")};

    // The arguments are taken by value because this is a coroutine: they are kept in its frame and
    // stay valid however long the reply takes, where a reference could dangle after the first
    // suspension. The two unnamed bools only fill the call's shape and are ignored.
    static QCoro::Task<std::optional<QByteArray>> raw(ConvTestHttp *http, QString method,
                                                      QString pathAndQuery, std::optional<QByteArray> body,
                                                      std::optional<QString> contentType, bool,
                                                      double timeoutSec, QString accept,
                                                      OrloHeaderList headers, bool) {
        QNetworkRequest req(QUrl(http->baseUrl + pathAndQuery));
        req.setRawHeader("Accept", accept.toUtf8());
        if (contentType) {
            req.setRawHeader("Content-Type", contentType->toUtf8());
        }
        for (const auto &h : headers) {
            req.setRawHeader(h.first, h.second);
        }
        req.setTransferTimeout(static_cast<int>(timeoutSec * 1000));
        QNetworkReply *reply =
            http->nam.sendCustomRequest(req, method.toLatin1(), body.value_or(QByteArray()));
        co_await reply;
        // Deletion waits for the event loop and nothing below suspends again, so the reply can
        // still be read here.
        reply->deleteLater();
        // With no HTTP answer, as after a refused connection or a timeout, the attribute is empty
        // and the status reads 0, which ends in nullopt at the bottom.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        if (status >= 200 && status < 300) {
            co_return bytes;
        }
        const bool json = accept == QLatin1String("application/json");
        // A 404 gives a failure object to a JSON request but nullopt to one with another Accept
        // value; 401 and 403 give an object either way, and 500 gives nullopt to both.
        if ((status >= 400 && status < 500 && (json || status == 401 || status == 403)) ||
            (status == 501 && json)) {
            // A body that is not a JSON object parses to an empty one, so the fields added below
            // are present whatever was sent.
            QJsonObject failure = QJsonDocument::fromJson(bytes).object();
            failure.insert(QStringLiteral("ok"), false);
            failure.insert(QStringLiteral("http_code"), status);
            if (status == 401 || status == 403) {
                failure.insert(QStringLiteral("auth_error"), true);
            }
            if (status == 413) {
                failure.insert(QStringLiteral("video_limit_exceeded"), true);
            }
            co_return QJsonDocument(failure).toJson(QJsonDocument::Compact);
        }
        co_return std::nullopt;
    }

    static QCoro::Task<std::optional<QJsonObject>> json(ConvTestHttp *http, QString method,
                                                        QString pathAndQuery, std::optional<QJsonObject> body,
                                                        bool token, double timeout, bool seal,
                                                        OrloHeaderList headers, bool allowLong) {
        std::optional<QByteArray> bytes;
        std::optional<QString> contentType;
        if (body) {
            QJsonObject out = *body;
            // Without a valid key the body goes out in plain form; with one, a failed sealing ends
            // the call before anything is sent.
            if (seal && OrloCrypto::isValidKeyB64(http->key)) {
                std::optional<QJsonObject> sealed = OrloCrypto::encryptJson(out, http->key);
                if (!sealed) {
                    co_return std::nullopt;
                }
                out = *sealed;
            }
            bytes = QJsonDocument(out).toJson(QJsonDocument::Compact);
            contentType = QStringLiteral("application/json; charset=utf-8");
        }
        const std::optional<QByteArray> answer =
            co_await raw(http, method, pathAndQuery, bytes, contentType, token, timeout,
                         QStringLiteral("application/json"), headers, allowLong);
        if (!answer) {
            co_return std::nullopt;
        }
        // The failure objects built by raw() pass through here as well, so a caller tells them
        // from success by their fields; nullopt is left for answers that are not a JSON object.
        const QJsonDocument doc = QJsonDocument::fromJson(*answer);
        if (!doc.isObject()) {
            co_return std::nullopt;
        }
        co_return OrloUploader::openIfSealed(doc.object(), http->key);
    }

    // A few milliseconds whatever was asked (the asked wait is recorded in waits).
    static QCoro::Task<> noWait(std::chrono::milliseconds) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await &timer;
    }

    OrloUploadIo io() {
        OrloUploadIo io;
        ConvTestHttp *self = this;
        io.requestRawData = [self](QString m, QString p, std::optional<QByteArray> b,
                                   std::optional<QString> c, bool t, double to, QString a, OrloHeaderList h,
                                   bool l) {
            return raw(self, m, p, b, c, t, to, a, h, l);
        };
        io.requestJson = [self](QString m, QString p, std::optional<QJsonObject> b, bool t, double to, bool s,
                                OrloHeaderList h, bool l) {
            return json(self, m, p, b, t, to, s, h, l);
        };
        io.alive = [] {
            return true;
        };
        // Key and options are read at each call, so a test can change them after io() was made.
        io.keyB64 = [self] {
            return self->key;
        };
        io.options = [self] {
            return self->options;
        };
        io.publishProgress = [self](OrloUploadKind kind, double v) {
            self->progress.append({kind, v});
        };
        io.limitText = [](OrloUploadKind kind, const QJsonObject &answer) {
            return OrloUploader::formatLimitError(kind, answer, QStringLiteral("en"));
        };
        io.translate = [](const QString &k) {
            return QStringLiteral("T:") + k;
        };
        io.wait = [self](std::chrono::milliseconds ms) {
            self->waits.append(ms.count());
            return noWait(ms);
        };
        io.retryWait = std::chrono::milliseconds(500);
        return io;
    }
};
