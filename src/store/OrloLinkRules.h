#pragma once

#include "store/OrloStoreTimings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The PC link's decisions that need no network: address order, time-outs, how an answer is judged,
// the failure object, socket URL, poll interval and reconnect backoff. Pure functions, any thread.
namespace OrloLinkRules {

// The candidates with the sticky base moved: removed wherever it stands (ignoring case), then put
// at the end when it does not suit the network (a LAN address on cellular, a non-LAN address on
// Wi-Fi), else at the front.
QStringList orderedCandidates(const QStringList &candidates, const std::optional<QString> &sticky,
                              bool preferCellular);

// The time-out of one attempt: LAN addresses are capped at 4.5 s for ordinary calls and at 15 s for
// long calls when another address could be tried instead.
double attemptTimeoutSec(double timeoutSec, bool isLan, bool allowLongLanTimeout, bool isSticky,
                         int candidateCount);

// The connection test's time-out: 2.2 s on a LAN address, 5.5 s elsewhere.
double pingTimeoutSec(const QString &baseUrl);

// "http://host:port/" -> "host:port".
QString endpointLabel(const QString &baseUrl);

// Percent-encodes one query value: every byte of its UTF-8 form but the unreserved characters
// (letters, digits, "-", ".", "_", "~") becomes a %XX escape.
QByteArray encodeQueryValue(const QString &value);

// "/api/orlo/state", with "?cid=" and the encoded conversation id when there is one.
QString statePath(const QString &activeCid);

// "ws(s)://host:port/api/orlo/ws?token=<encoded token>"; nothing when the base is empty or the
// result is no URL.
std::optional<QUrl> buildWebSocketUrl(const QString &baseUrl, const QString &token);

enum class AnswerKind {
    Success,     // 2xx
    AuthRefused, // 401, 403: stop, link down
    TooLarge,    // 413: stop
    ClientError, // other 4xx and 501: stop
    TryNext,     // anything else, and transport failures
};
AnswerKind classify(bool isHttp, int status);

// The object a refused request gives its caller: the PC's own error keys (opened first when they
// came sealed and the key opens them) under "ok" false, "http_code" and, for 401/403, "auth_error";
// 413 adds "video_limit_exceeded".
// openedSealed, when given, tells whether the PC's body was an envelope that the key opened.
QJsonObject failureDictionary(int status, const QByteArray &body, const QString &keyB64,
                              bool *openedSealed = nullptr);

// True for a base URL whose scheme is https (any case).
bool isHttpsBase(const QString &baseUrl);

// True when the object is an envelope by its "e2ee" tag.
bool isEnvelope(const QJsonObject &object);

// The poll loop's wait before its next cycle.
int pollIntervalMs(bool wsConnected, bool connected, const OrloStoreTimings &timings);

// The reconnect wait for the current backoff (clamped to 1...15 units); the backoff doubles up to 15.
int takeReconnectDelayMs(double &backoffSec, int unitMs);

} // namespace OrloLinkRules
