/*
 * Folds each outcome of an account request, whether a transport failure, a refused address or an
 * HTTP answer, into one JSON object with an "ok" key on failure. fromHttpAnswer() passes a 2xx
 * object through untouched and builds the failure object in layers: the server's keys first, then
 * tidied texts, then the client's own marks. Callers then read the object with isOk() and
 * failureMessage(), so both depend on the key names written here.
 */
#include "store/account/OrloCloudResponse.h"

#include "records/OrloCrypto.h"

#include <QJsonArray>
#include <QJsonValue>

namespace OrloCloudResponse {

namespace {

constexpr int kDetailMaxChars = 240;

// The order of the keys is their priority. A key with a value other than a text is skipped, but an
// empty text counts as found and ends the search.
std::optional<QString> firstString(const QJsonObject &o, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString()) {
            return v.toString();
        }
    }
    return std::nullopt;
}

void markFailure(QJsonObject &result, int status) {
    result.insert(QStringLiteral("ok"), false);
    result.insert(QStringLiteral("http_code"), status);
    if (status == 401 || status == 403) {
        result.insert(QStringLiteral("auth_error"), true);
    }
}

// The first 240 characters (whole code points) of the text.
QString cut(const QString &text) {
    // size() counts UTF-16 units, which are never fewer than the code points, so a text within the
    // limit by units needs no counting.
    if (text.size() <= kDetailMaxChars) {
        return text;
    }
    qsizetype units = 0;
    int chars = 0;
    // A surrogate pair advances two units but counts as one character, so 240 emoji outside the
    // basic plane keep 480 units and no pair is split at the end.
    while (units < text.size() && chars < kDetailMaxChars) {
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                  text.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
        ++chars;
    }
    return text.left(units);
}

} // namespace

QJsonObject fromTransportFailure(const QString &errorText) {
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("network_error"), true},
                       {QStringLiteral("error"), errorText}};
}

QJsonObject invalidUrl() {
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("network_error"), true},
                       {QStringLiteral("error"), QStringLiteral("invalid_cloud_url")}};
}

QJsonObject fromHttpAnswer(int status, const QByteArray &body) {
    const std::optional<QJsonObject> server = OrloCrypto::parseJsonObject(body);
    // A 2xx status alone is not enough: a 200 with plain text or an array falls through and
    // becomes a failure with "http_code" 200.
    if (status >= 200 && status <= 299 && server) {
        return *server;
    }
    QJsonObject result;
    markFailure(result, status);
    if (server) {
        // The raw copy comes first so that the trimmed texts below can overwrite it. A blank
        // "message" or "error" is not overwritten and stays as the server sent it.
        for (auto it = server->constBegin(); it != server->constEnd(); ++it) {
            result.insert(it.key(), it.value());
        }
        if (const QJsonValue m = server->value(QLatin1String("message")); m.isString()) {
            if (const QString t = m.toString().trimmed(); !t.isEmpty()) {
                result.insert(QStringLiteral("message"), t);
            }
        }
        if (const QJsonValue e = server->value(QLatin1String("error")); e.isString()) {
            if (const QString t = e.toString().trimmed(); !t.isEmpty()) {
                result.insert(QStringLiteral("error"), t);
            }
        }
        // "detail" may come as a text, an object or a list of objects, and is flattened to a text
        // where one is found: [{"msg": "field required"}] becomes "field required". Other shapes
        // keep the raw copy.
        const QJsonValue d = server->value(QLatin1String("detail"));
        if (d.isString()) {
            if (const QString t = d.toString().trimmed(); !t.isEmpty()) {
                result.insert(QStringLiteral("detail"), t);
            }
        } else if (d.isObject()) {
            if (const auto t = firstString(d.toObject(), {"message", "msg", "error"})) {
                result.insert(QStringLiteral("detail"), t->trimmed());
            }
        } else if (d.isArray()) {
            const QJsonArray items = d.toArray();
            if (!items.isEmpty() && items.first().isObject()) {
                if (const QJsonValue msg = items.first().toObject().value(QLatin1String("msg"));
                    msg.isString()) {
                    result.insert(QStringLiteral("detail"), msg.toString().trimmed());
                }
            }
        }
        // The client's own keys always win over the server's keys of the same name.
        markFailure(result, status);
    } else {
        const QString text = QString::fromUtf8(body).trimmed();
        const QString lower = text.toLower();
        // An HTML page would be useless as a failure text, so only other non-empty bodies become
        // the "detail".
        if (!text.isEmpty() && !lower.startsWith(QLatin1String("<!doctype")) &&
            !lower.startsWith(QLatin1String("<html"))) {
            result.insert(QStringLiteral("detail"), cut(text));
        }
    }
    // This comes last so that an "error" key from the server is kept; the default only fills the
    // gap.
    if (!result.contains(QLatin1String("error")) && status == 429) {
        result.insert(QStringLiteral("error"), QStringLiteral("rate_limited"));
    }
    return result;
}

QString failureMessage(const QJsonObject &result, const QString &fallback) {
    return firstString(result, {"error", "detail"}).value_or(fallback);
}

bool isOk(const QJsonObject &result) {
    const QJsonValue ok = result.value(QLatin1String("ok"));
    return ok.isBool() && ok.toBool();
}

} // namespace OrloCloudResponse
