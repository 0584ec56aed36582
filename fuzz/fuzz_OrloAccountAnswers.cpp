// Fuzzes what comes back from outside for the account: cloud answers (status and body), sign-in
// callback addresses and the PC's phone list.
#include "store/account/OrloCloudResponse.h"
#include "store/OrloAppStore.h"

#include <QJsonDocument>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

// The first two bytes of an input choose an HTTP status and the rest is read three ways in turn:
// as a cloud answer, as a callback address and as a device list. A broken rule calls abort(),
// which libFuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // Keeps the status within 100 to 599: bytes 1 and 45 make 301, hence 401.
    const int status = 100 + (int(data[0]) << 8 | int(data[1])) % 500;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    const QJsonObject r = OrloCloudResponse::fromHttpAnswer(status, body);
    // A 2xx status alone is not enough: 200 with a JSON array as its body must still come back as
    // a failure.
    const bool success = status >= 200 && status <= 299 && QJsonDocument::fromJson(body).isObject();
    if (!success) {
        // A failure is always marked as one, with the status the client saw.
        if (r.value(QLatin1String("ok")) != QJsonValue(false) ||
            r.value(QLatin1String("http_code")).toInt() != status) {
            std::abort();
        }
        if ((status == 401 || status == 403) != (r.value(QLatin1String("auth_error")) == QJsonValue(true))) {
            std::abort();
        }
        // The 480-character limit holds only when the body is no JSON object.
        if (r.value(QLatin1String("detail")).isString() && !QJsonDocument::fromJson(body).isObject() &&
            r.value(QLatin1String("detail")).toString().size() > 480) {
            std::abort();
        }
    }
    (void)OrloCloudResponse::failureMessage(r, QStringLiteral("x"));

    const QString text = QString::fromUtf8(body);
    const OrloAppStore::AuthCallbackParams p = OrloAppStore::parseAuthCallbackParams(QUrl(text));
    if (p.ticket != p.ticket.trimmed() || p.error != p.error.trimmed()) {
        std::abort();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // A body that is not JSON gives an undefined value here, so the parser meets that case too.
    const QJsonValue devices =
        doc.isArray() ? QJsonValue(doc.array()) : doc.object().value(QLatin1String("devices"));
    for (const OrloDeviceEntry &e : OrloAppStore::parseDeviceEntries(devices, QStringLiteral("me"))) {
        if (e.id.isEmpty()) {
            std::abort();
        }
    }
    return 0;
}
