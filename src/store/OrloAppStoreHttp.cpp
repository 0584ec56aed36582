// The store's HTTP request core and the connection test of manual pairing.

#include "records/OrloCrypto.h"
#include "records/OrloJsonWriter.h"
#include "records/OrloPrefs.h"
#include "records/OrloQrPayload.h"
#include "store/OrloAppStore.h"
#include "store/OrloFrameReading.h"
#include "store/OrloLinkRules.h"
#include "store/OrloRequestCore.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

int toMs(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 1;
    }
    return int(std::min(seconds * 1000.0, 24.0 * 3600.0 * 1000.0));
}

} // namespace

QNetworkAccessManager *OrloAppStore::urlSession() const {
    return m_core->manager();
}

QString OrloAppStore::endpointLabel(const QString &baseUrl) {
    return OrloLinkRules::endpointLabel(baseUrl);
}

QStringList OrloAppStore::orderedCandidates() const {
    const bool preferCellular = m_connectionKind == OrloConnectionKind::cellular;
    return OrloLinkRules::orderedCandidates(m_prefs->candidateUrls(preferCellular), stickyBaseUrl,
                                            preferCellular);
}

QCoro::Task<std::optional<QByteArray>>
OrloAppStore::requestRawData(QString method, QString pathAndQuery, std::optional<QByteArray> body,
                             std::optional<QString> contentType, bool includeToken, double timeoutSec,
                             QString acceptHeader, OrloHeaderList extraHeaders, bool allowLongLanTimeout,
                             qint64 maxBodyBytes) {
    const RawAnswer answer =
        co_await requestRawAnswer(method, pathAndQuery, body, contentType, includeToken, timeoutSec,
                                  acceptHeader, extraHeaders, allowLongLanTimeout, false, maxBodyBytes);
    co_return answer.bytes;
}

QCoro::Task<OrloAppStore::RawAnswer>
OrloAppStore::requestRawAnswer(QString method, QString pathAndQuery, std::optional<QByteArray> body,
                               std::optional<QString> contentType, bool includeToken, double timeoutSec,
                               QString acceptHeader, OrloHeaderList extraHeaders, bool allowLongLanTimeout,
                               bool httpsOnly, qint64 maxBodyBytes) {
    QPointer<OrloAppStore> self(this);
    const QString token = m_prefs->authToken();
    const QString pairing = livePairingKey();
    QStringList candidates = orderedCandidates();
    if (httpsOnly) {
        candidates.removeIf([](const QString &base) { return !OrloLinkRules::isHttpsBase(base); });
    }
    if (candidates.isEmpty()) {
        co_return RawAnswer{};
    }
    const bool wantsJson = acceptHeader == QLatin1String("application/json");
    // A refusal as the caller sees it: the PC's own error keys (opened when sealed) under "ok" false.
    auto refusal = [this](const OrloRequestCore::Answer &answer) {
        RawAnswer out;
        out.isFailure = true;
        out.bytes = QJsonDocument(OrloLinkRules::failureDictionary(answer.status, answer.body,
                                                                   m_prefs->e2eeKeyB64(), &out.sealed))
                        .toJson(QJsonDocument::Compact);
        return out;
    };

    for (const QString &base : candidates) {
        if (!self) {
            co_return RawAnswer{};
        }
        const QUrl url(base + pathAndQuery, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
            continue;
        }
        const bool isSticky = stickyBaseUrl && stickyBaseUrl->compare(base, Qt::CaseInsensitive) == 0;
        const double attemptSec = OrloLinkRules::attemptTimeoutSec(
            timeoutSec, OrloPrefs::isLanBaseUrl(base), allowLongLanTimeout, isSticky, int(candidates.size()));

        OrloRequestCore::Attempt attempt;
        attempt.method = method.toUtf8();
        attempt.url = url;
        attempt.timeoutMs = toMs(attemptSec);
        attempt.body = body;
        attempt.maxBodyBytes = maxBodyBytes >= 0 ? maxBodyBytes : m_downloadLimits.jsonAnswerBytes;
        auto add = [&attempt](const char *name, const QByteArray &value) {
            attempt.headers.append(qMakePair(QByteArray(name), value));
        };
        add("Accept", acceptHeader.toUtf8());
        add("X-Orlo-Device-Id", m_prefs->deviceId().toUtf8());
        add("X-Orlo-Device-Name", m_deviceName.toUtf8());
        add("X-Orlo-Platform", QByteArrayLiteral("ios"));
        if (OrloCrypto::isValidKeyB64(m_prefs->e2eeKeyB64())) {
            add("X-Orlo-E2EE", QByteArray(OrloCrypto::kEnvelopeVersion));
        }
        if (includeToken && !token.isEmpty()) {
            add("X-Orlo-Token", token.toUtf8());
            add("X-Pelto-Token", token.toUtf8());
        }
        if (!m_prefs->accountSessionToken().isEmpty()) {
            add("X-Orlo-Account-Token", m_prefs->accountSessionToken().toUtf8());
        }
        if (!m_activeCid.isEmpty()) {
            add("X-Conversation-Id", m_activeCid.toUtf8());
        }
        if (contentType) {
            add("Content-Type", contentType->toUtf8());
        }
        for (const auto &extra : extraHeaders) {
            attempt.headers.append(extra);
        }

        const OrloRequestCore::Answer answer = co_await m_core->send(attempt);
        if (!self) {
            co_return RawAnswer{};
        }
        if (answer.tooLarge) {
            // The PC answered, with more than we take: another address would only send the same.
            co_return RawAnswer{};
        }
        switch (OrloLinkRules::classify(answer.isHttp, answer.status)) {
        case OrloLinkRules::AnswerKind::Success:
            // An answer of the PC paired before the pairing changed says nothing of where the PC paired
            // now answers: taken as its address, it would send the new PC's token to the old one.
            if (livePairingKey() == pairing) {
                stickyBaseUrl = base;
                // Written only when it changes: each write saves the settings file to disk, which would
                // cost every request (every upload chunk) a flush.
                if (m_prefs->lastWorkingUrl() != base) {
                    m_prefs->setLastWorkingUrl(base);
                }
            }
            setConnected(true);
            setActiveEndpointLabel(endpointLabel(base));
            co_return RawAnswer{answer.body, false, false};
        case OrloLinkRules::AnswerKind::AuthRefused:
            setConnected(false);
            // A refusal is never handed to a caller of raw data as if it were the content it asked for.
            if (!wantsJson) {
                co_return RawAnswer{};
            }
            co_return refusal(answer);
        case OrloLinkRules::AnswerKind::TooLarge:
        case OrloLinkRules::AnswerKind::ClientError:
            if (!wantsJson) {
                co_return RawAnswer{};
            }
            co_return refusal(answer);
        case OrloLinkRules::AnswerKind::TryNext:
            if (stickyBaseUrl && stickyBaseUrl->compare(base, Qt::CaseInsensitive) == 0) {
                stickyBaseUrl.reset();
            }
            break;
        }
    }
    if (self) {
        setConnected(false);
    }
    co_return RawAnswer{};
}

QCoro::Task<std::optional<QJsonObject>>
OrloAppStore::requestJson(QString method, QString pathAndQuery, std::optional<QJsonObject> bodyDict,
                          bool includeToken, double timeoutSec, bool encryptIfEnabled,
                          OrloHeaderList extraHeaders, bool allowLongLanTimeout) {
    const OrloJsonAnswer answer =
        co_await requestJsonAnswer(method, pathAndQuery, bodyDict, includeToken, timeoutSec, encryptIfEnabled,
                                   extraHeaders, allowLongLanTimeout, false);
    co_return answer.object;
}

QCoro::Task<OrloJsonAnswer>
OrloAppStore::requestJsonAnswer(QString method, QString pathAndQuery, std::optional<QJsonObject> bodyDict,
                                bool includeToken, double timeoutSec, bool encryptIfEnabled,
                                OrloHeaderList extraHeaders, bool allowLongLanTimeout, bool secretBody) {
    QPointer<OrloAppStore> self(this);
    std::optional<QByteArray> body;
    std::optional<QString> contentType;
    bool httpsOnly = false;
    if (bodyDict) {
        const QString key = m_prefs->e2eeKeyB64();
        if (encryptIfEnabled && OrloCrypto::isValidKeyB64(key)) {
            body = OrloCrypto::encryptJsonText(*bodyDict, key);
            if (!body) {
                // The pairing promises encryption: a body that cannot be sealed is not sent in the clear.
                co_return OrloJsonAnswer{};
            }
        } else {
            if (secretBody) {
                // A password or session token that cannot be sealed travels only inside TLS.
                httpsOnly = true;
            }
            body = OrloJsonWriter::compact(*bodyDict);
        }
        contentType = QStringLiteral("application/json; charset=utf-8");
    }
    const RawAnswer raw = co_await requestRawAnswer(method, pathAndQuery, body, contentType, includeToken,
                                                    timeoutSec, QStringLiteral("application/json"),
                                                    extraHeaders, allowLongLanTimeout, httpsOnly);
    if (!self || !raw.bytes) {
        co_return OrloJsonAnswer{};
    }
    // A failure object was built (and its sealed keys opened) by the core; it stays a failure.
    if (raw.isFailure) {
        co_return OrloJsonAnswer{OrloCrypto::parseJsonObject(*raw.bytes), raw.sealed};
    }
    // A large answer (a long conversation's state) is read on a worker thread.
    const QString key = m_prefs->e2eeKeyB64();
    OrloCrypto::ReceivedJson received;
    if (raw.bytes->size() >= OrloFrameReading::kOffThreadBytes) {
        // (Not a conditional expression around co_await: GCC 12 frees its temporaries too early.)
        received = co_await QtConcurrent::run(&OrloCrypto::openJsonText, *raw.bytes, key);
    } else {
        received = OrloCrypto::openJsonText(*raw.bytes, key);
    }
    if (!self) {
        co_return OrloJsonAnswer{};
    }
    co_return OrloJsonAnswer{received.object, raw.sealed || received.opened};
}

bool OrloAppStore::identityTrusted(OrloAnswerOrigin origin) const {
    // Without a key nothing the PC says can be told apart from a stranger's words, so the pairing's
    // plain answers are all there is; with one, only what it sealed speaks for the user.
    return origin != OrloAnswerOrigin::pcPlain || !OrloCrypto::isValidKeyB64(m_prefs->e2eeKeyB64());
}

QCoro::Task<std::optional<QString>> OrloAppStore::testPing(QStringList urls) {
    QPointer<OrloAppStore> self(this);
    for (const QString &entry : urls) {
        const QString base = OrloQrPayload::normalizeServerUrl(entry);
        if (base.isEmpty()) {
            continue;
        }
        const QUrl url(base + QStringLiteral("/api/ping"), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
            continue;
        }
        OrloRequestCore::Attempt attempt;
        attempt.method = "GET";
        attempt.url = url;
        attempt.timeoutMs = toMs(OrloLinkRules::pingTimeoutSec(base));
        attempt.maxBodyBytes = m_downloadLimits.jsonAnswerBytes;
        attempt.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
        const OrloRequestCore::Answer answer = co_await m_core->send(attempt);
        if (!self) {
            co_return std::nullopt;
        }
        if (OrloLinkRules::classify(answer.isHttp, answer.status) != OrloLinkRules::AnswerKind::Success) {
            continue;
        }
        const std::optional<QJsonObject> object = OrloCrypto::parseJsonObject(answer.body);
        if (!object || object->isEmpty()) {
            continue;
        }
        const QJsonValue ok = object->value(QLatin1String("ok"));
        if (ok.isBool() && ok.toBool()) {
            syncDiscoveredUrlsFromPing(*object, base);
            co_return base;
        }
    }
    co_return std::nullopt;
}

void OrloAppStore::testPingForQml(const QStringList &urls) {
    [](QPointer<OrloAppStore> self, QStringList list) -> QCoro::Task<> {
        const std::optional<QString> base = co_await self->testPing(list);
        if (self) {
            emit self->testPingFinished(base.value_or(QString()));
        }
    }(QPointer<OrloAppStore>(this), urls);
}

void OrloAppStore::syncDiscoveredUrlsFromPing(const QJsonObject &answer, const QString &baseUrl) {
    // The test carries no token and its answer proves nothing about who answered: it may not touch
    // the pairing in force, the account or any security setting. The addresses it reports are kept
    // for the pairing about to be saved with this address (see reconnect()).
    auto read = [&](const char *key) {
        const QJsonValue v = answer.value(QLatin1String(key));
        return v.isString() ? OrloQrPayload::normalizeServerUrl(v.toString()) : QString();
    };
    m_pingDiscovery = PingDiscovery{baseUrl, read("lan_url"), read("tailscale_url"), read("ext_url")};
}

void OrloAppStore::applyPendingPingDiscovery() {
    if (!m_pingDiscovery) {
        return;
    }
    const PingDiscovery d = *m_pingDiscovery;
    if (!m_prefs->isPaired()) {
        return;
    }
    // Only the pairing that holds the tested address takes what that address reported.
    bool matches = false;
    for (const QString &addr : {m_prefs->lanUrl(), m_prefs->tsUrl(), m_prefs->extUrl()}) {
        const QString n = OrloQrPayload::normalizeServerUrl(addr);
        if (!n.isEmpty() && n.compare(d.baseUrl, Qt::CaseInsensitive) == 0) {
            matches = true;
        }
    }
    m_pingDiscovery.reset();
    if (!matches) {
        return;
    }
    bool changed = false;
    if (!d.lanUrl.isEmpty() && m_prefs->lanUrl().isEmpty()) {
        m_prefs->setLanUrl(d.lanUrl);
        changed = true;
    }
    if (!d.tsUrl.isEmpty() && m_prefs->tsUrl() != d.tsUrl) {
        m_prefs->setTsUrl(d.tsUrl);
        changed = true;
    }
    if (!d.extUrl.isEmpty() && m_prefs->extUrl() != d.extUrl) {
        m_prefs->setExtUrl(d.extUrl);
        changed = true;
    }
    // Keep the saved profile of this PC in step with its addresses.
    if (changed && !m_prefs->pairedPcId().isEmpty()) {
        m_prefs->syncActivePcIdFromServer(m_prefs->pairedPcId());
    }
}
