#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Turns whatever the cloud account service answered into the one result object its callers read:
// a 2xx JSON object as sent; otherwise {"ok": false, ...} with "http_code", "auth_error",
// "network_error", "error", "message" and "detail" as far as they apply, the server's own keys kept.
namespace OrloCloudResponse {

// No HTTP answer at all (refused, reset, timed out, cancelled): errorText describes why.
QJsonObject fromTransportFailure(const QString &errorText);
// An address that may not be used.
QJsonObject invalidUrl();
// An HTTP answer with its status and body.
QJsonObject fromHttpAnswer(int status, const QByteArray &body);

// The failure text of a result: its "error" if that is a text, else its "detail" if that is a text
// (each as sent); else fallback.
QString failureMessage(const QJsonObject &result, const QString &fallback);
// True when "ok" is the Boolean true.
bool isOk(const QJsonObject &result);

} // namespace OrloCloudResponse
