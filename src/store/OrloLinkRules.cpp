/*
 * Turns addresses, status codes, error bodies and link flags into the values a PC connection is
 * driven by: an order to try, a wait, a verdict, a URL. No state is kept between calls; what is
 * written outside is the caller's backoff and the optional openedSealed flag. The sticky and
 * socket bases are normalized first, and an empty result counts as no address. statePath and
 * buildWebSocketUrl share encodeQueryValue, so conversation ids and tokens are escaped alike.
 */
#include "store/OrloLinkRules.h"

#include "records/OrloCrypto.h"
#include "records/OrloPrefs.h"
#include "records/OrloQrPayload.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace OrloLinkRules {

QStringList orderedCandidates(const QStringList &candidates, const std::optional<QString> &sticky,
                              bool preferCellular) {
    if (!sticky || sticky->isEmpty()) {
        return candidates;
    }
    const QString normalized = OrloQrPayload::normalizeServerUrl(*sticky);
    if (normalized.isEmpty()) {
        return candidates;
    }
    QStringList out;
    // One spare place, since the sticky base goes in even when the candidates do not hold it.
    out.reserve(candidates.size() + 1);
    for (const QString &c : candidates) {
        if (c.compare(normalized, Qt::CaseInsensitive) != 0) {
            out.append(c);
        }
    }
    // Equal flags mean a mismatch: both true is a LAN address on cellular, both false a non-LAN
    // one on Wi-Fi. Candidates A, B with sticky B give A, B on a mismatch, else B, A.
    if (preferCellular == OrloPrefs::isLanBaseUrl(normalized)) {
        out.append(normalized);
    } else {
        out.prepend(normalized);
    }
    return out;
}

double attemptTimeoutSec(double timeoutSec, bool isLan, bool allowLongLanTimeout, bool isSticky,
                         int candidateCount) {
    if (!isLan) {
        return timeoutSec;
    }
    if (!allowLongLanTimeout) {
        return timeoutSec > 4.5 ? 4.5 : timeoutSec;
    }
    // With two candidates a 60 s call gives a non-sticky LAN address 15 s; the sticky one, or a
    // sole candidate, keeps all 60.
    if (!isSticky && timeoutSec > 15.0 && candidateCount > 1) {
        return 15.0;
    }
    return timeoutSec;
}

double pingTimeoutSec(const QString &baseUrl) {
    return OrloPrefs::isLanBaseUrl(baseUrl) ? 2.2 : 5.5;
}

QString endpointLabel(const QString &baseUrl) {
    QString s = baseUrl.trimmed();
    const QString lower = s.toLower();
    if (lower.startsWith(QLatin1String("https://"))) {
        s = s.mid(8);
    } else if (lower.startsWith(QLatin1String("http://"))) {
        s = s.mid(7);
    }
    while (s.endsWith(QLatin1Char('/'))) {
        s.chop(1);
    }
    return s;
}

QByteArray encodeQueryValue(const QString &value) {
    // Only unreserved characters stay: "&", "=", "+", "%", "/" and the like would let a value end
    // early, add items or be read back differently by the PC.
    return value.toUtf8().toPercentEncoding();
}

QString statePath(const QString &activeCid) {
    QString path = QStringLiteral("/api/orlo/state");
    if (!activeCid.isEmpty()) {
        path += QStringLiteral("?cid=") + QString::fromLatin1(encodeQueryValue(activeCid));
    }
    return path;
}

std::optional<QUrl> buildWebSocketUrl(const QString &baseUrl, const QString &token) {
    QString base = OrloQrPayload::normalizeServerUrl(baseUrl);
    if (base.isEmpty()) {
        return std::nullopt;
    }
    const QString lower = base.toLower();
    if (lower.startsWith(QLatin1String("https://"))) {
        base = QStringLiteral("wss://") + base.mid(8);
    } else if (lower.startsWith(QLatin1String("http://"))) {
        base = QStringLiteral("ws://") + base.mid(7);
    } else {
        base = QStringLiteral("ws://") + base;
    }
    // Built from encoded bytes so that the token's escapes survive parsing: "a+b" goes out as
    // "a%2Bb".
    const QByteArray text =
        base.toUtf8() + QByteArrayLiteral("/api/orlo/ws?token=") + encodeQueryValue(token);
    QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

AnswerKind classify(bool isHttp, int status) {
    if (!isHttp) {
        return AnswerKind::TryNext;
    }
    if (status >= 200 && status <= 299) {
        return AnswerKind::Success;
    }
    if (status == 401 || status == 403) {
        return AnswerKind::AuthRefused;
    }
    if (status == 413) {
        return AnswerKind::TooLarge;
    }
    // The codes above must be tested first, as this range covers them too: 404 lands here, 413
    // does not. 501 is the one 5xx that stops; 500 or 302 falls through to TryNext.
    if ((status >= 400 && status <= 499) || status == 501) {
        return AnswerKind::ClientError;
    }
    return AnswerKind::TryNext;
}

bool isHttpsBase(const QString &baseUrl) {
    return baseUrl.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool isEnvelope(const QJsonObject &object) {
    const QJsonValue tag = object.value(QLatin1String("e2ee"));
    return tag.isString() &&
           tag.toString().trimmed().toLower() == QLatin1String(OrloCrypto::kEnvelopeVersion);
}

QJsonObject failureDictionary(int status, const QByteArray &body, const QString &keyB64, bool *openedSealed) {
    QJsonObject out;
    if (openedSealed) {
        *openedSealed = false;
    }
    // A sealed error body is opened here, so that the refusal stays a refusal for the caller.
    const OrloCrypto::ReceivedJson received = OrloCrypto::openJsonText(body, keyB64);
    if (received.object) {
        out = *received.object;
        if (openedSealed) {
            *openedSealed = received.opened;
        }
    }
    // Written after the body's keys, so these win: a 403 whose body says "ok" true still comes out
    // false, while keys not set here stay.
    out.insert(QStringLiteral("ok"), false);
    out.insert(QStringLiteral("http_code"), status);
    if (status == 401 || status == 403) {
        out.insert(QStringLiteral("auth_error"), true);
    }
    if (status == 413) {
        out.insert(QStringLiteral("video_limit_exceeded"), true);
    }
    return out;
}

int pollIntervalMs(bool wsConnected, bool connected, const OrloStoreTimings &timings) {
    if (wsConnected) {
        return timings.pollSocketOpenMs;
    }
    return connected ? timings.pollHttpOnlyMs : timings.pollDisconnectedMs;
}

int takeReconnectDelayMs(double &backoffSec, int unitMs) {
    double b = backoffSec;
    // NaN would pass through std::clamp unchanged and has no defined rounding, so the wait
    // restarts at one unit.
    if (!std::isfinite(b)) {
        b = 1.0;
    }
    const double delay = std::clamp(b, 1.0, 15.0);
    // Stored for the next call: from 1 with unitMs 1000 the waits are 1000, 2000, 4000, 8000 and
    // then 15000 ms.
    backoffSec = std::min(b * 2.0, 15.0);
    return int(std::lround(delay * unitMs));
}

} // namespace OrloLinkRules
