#include "intents/OrloSiriBridge.h"

#include "platform/OrloSecureStore.h"
#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "records/OrloQrPayload.h"
#include "records/OrloTextSanitizer.h"
#include "store/OrloRequestCore.h"

#include <QJsonDocument>
#include <QSettings>
#include <QUrl>

namespace {

QString plainText(QSettings *settings, const char *key) {
    return settings ? settings->value(QLatin1String(key)).toString() : QString();
}

// {"e2ee": "aes-256-gcm-v1", ...} in any letter case, as the store recognises an envelope.
bool isEnvelope(const QJsonObject &object) {
    const QJsonValue tag = object.value(QLatin1String("e2ee"));
    return tag.isString() &&
           tag.toString().trimmed().toLower() == QLatin1String(OrloCrypto::kEnvelopeVersion);
}

// A cleaned text member of the answer, or empty when it is absent or not a text.
QString cleanedText(const QJsonObject &object, QLatin1String key) {
    const QJsonValue v = object.value(key);
    return v.isString() ? OrloTextSanitizer::cleanForDisplay(v.toString()) : QString();
}

} // namespace

OrloSiriBridge::OrloSiriBridge(QSettings *settings, OrloSecureStore *secureStore)
    : m_settings(settings), m_secure(secureStore) {}

QString OrloSiriBridge::notPairedText(const QString &lang) {
    return OrloI18n::t(QStringLiteral("Not paired to a computer yet"), lang);
}

QString OrloSiriBridge::unreachableText(const QString &lang) {
    return OrloI18n::t(QStringLiteral("Could not reach paired computer"), lang);
}

QString OrloSiriBridge::keychainUnreadableText(const QString &lang) {
    return OrloI18n::t(QStringLiteral("intent_keychain_unreadable"), lang);
}

QString OrloSiriBridge::keychainLockedText(const QString &lang) {
    return OrloI18n::t(QStringLiteral("intent_keychain_locked"), lang);
}

OrloSiriBridge::PairingConfig OrloSiriBridge::loadConfig() const {
    PairingConfig config;
    if (m_settings) {
        m_settings->sync(); // another process (the window) may have written since this object was made
    }
    for (const char *key :
         {OrloPrefs::kLastWorkingUrl, OrloPrefs::kLanUrl, OrloPrefs::kTsUrl, OrloPrefs::kExtUrl}) {
        const QString url = OrloQrPayload::normalizeServerUrl(plainText(m_settings, key));
        if (url.isEmpty() || config.candidateUrls.contains(url, Qt::CaseInsensitive)) {
            continue;
        }
        config.candidateUrls.append(url);
    }
    config.cid = plainText(m_settings, OrloPrefs::kSelectedCid).trimmed();
    if (config.cid.isEmpty()) {
        config.cid = QStringLiteral("default");
    }
    config.lang = language();

    // A pairing whose secrets never reached the keychain: the token there may be another PC's. The
    // window settles it at its next start; until then there is no pairing to send a token for.
    if (m_settings && m_settings->contains(QLatin1String(OrloPrefs::kPairingUnconfirmed))) {
        config.candidateUrls.clear();
    }
    // The secrets live in the keychain only; a clear-text copy an old version may have left in the
    // settings is never used here.
    if (config.candidateUrls.isEmpty()) {
        return config;
    }
    if (!m_secure) {
        config.secretsReadable = false;
        return config;
    }
    const OrloSecureStore::ReadResult token =
        m_secure->readBlocking(QLatin1String(OrloPrefs::kAuthToken), kSecureReadTimeoutMs);
    if (token.status == OrloSecureStore::ReadStatus::Failed) {
        config.secretsReadable = false;
        config.secretsLocked = token.locked;
        return config;
    }
    config.token = token.value.trimmed();
    if (config.token.isEmpty()) {
        return config;
    }
    const OrloSecureStore::ReadResult key =
        m_secure->readBlocking(QLatin1String(OrloPrefs::kE2eeKeyB64), kSecureReadTimeoutMs);
    if (key.status == OrloSecureStore::ReadStatus::Failed) {
        // Without knowing whether a key exists, nothing may be sent: it could go out in the clear.
        config.secretsReadable = false;
        config.secretsLocked = key.locked;
        return config;
    }
    config.e2eeKeyB64 = key.value.trimmed();
    return config;
}

QString OrloSiriBridge::language() const {
    // "auto" and "system", as the settings store keeps them, follow the device.
    return OrloI18n::resolveEffectiveLang(plainText(m_settings, OrloPrefs::kLangOverride).trimmed());
}

OrloSiriBridge::AnswerReading OrloSiriBridge::readAnswer(const QByteArray &body, const QString &keyB64) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return {};
    }
    QJsonObject object = doc.object();
    if (isEnvelope(object)) {
        // A sealed answer that does not open is no answer: its "reply" cannot be read.
        if (!OrloCrypto::isValidKeyB64(keyB64)) {
            return {};
        }
        const std::optional<QJsonObject> opened = OrloCrypto::decryptEnvelope(object, keyB64);
        if (!opened) {
            return {};
        }
        object = *opened;
    }
    // An explicit refusal is not a success, even in a 2xx answer.
    if (object.value(QLatin1String("ok")) == QJsonValue(false)) {
        QString reason = cleanedText(object, QLatin1String("error"));
        if (reason.isEmpty()) {
            reason = cleanedText(object, QLatin1String("message"));
        }
        return {AnswerReading::Kind::Refused, reason};
    }
    return {AnswerReading::Kind::Success, cleanedText(object, QLatin1String("reply"))};
}

QCoro::Task<OrloSiriBridge::Result> OrloSiriBridge::postJson(QString endpoint, QJsonObject payload) const {
    co_return co_await postJson(loadConfig(), std::move(endpoint), std::move(payload));
}

QCoro::Task<OrloSiriBridge::Result> OrloSiriBridge::postJson(PairingConfig config, QString endpoint,
                                                             QJsonObject payload) const {
    const QString lang = config.lang;
    if (config.candidateUrls.isEmpty()) {
        co_return Result{false, notPairedText(lang)};
    }
    if (!config.secretsReadable) {
        co_return Result{false,
                         config.secretsLocked ? keychainLockedText(lang) : keychainUnreadableText(lang)};
    }
    if (config.token.isEmpty()) {
        co_return Result{false, notPairedText(lang)};
    }

    const bool sealed = OrloCrypto::isValidKeyB64(config.e2eeKeyB64);
    QByteArray body;
    if (sealed) {
        const std::optional<QJsonObject> envelope = OrloCrypto::encryptJson(payload, config.e2eeKeyB64);
        if (!envelope) {
            // The pairing promises encryption: a body that cannot be sealed is not sent in the clear.
            co_return Result{false, unreachableText(lang)};
        }
        body = QJsonDocument(*envelope).toJson(QJsonDocument::Compact);
    } else {
        body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    }
    const QByteArray token = config.token.toUtf8();

    // A session of its own for this call: no cookies, no cache, redirects not followed (a 3xx is a
    // failed attempt, so the token never reaches another host).
    OrloRequestCore core;
    core.setResourceTimeoutMs(m_attemptTimeoutMs);
    for (QString base : std::as_const(config.candidateUrls)) {
        if (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        const QUrl url(base + endpoint, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
            continue;
        }
        OrloRequestCore::Attempt attempt;
        attempt.method = "POST";
        attempt.url = url;
        attempt.timeoutMs = m_attemptTimeoutMs;
        attempt.maxBodyBytes = m_maxAnswerBytes;
        attempt.body = body;
        attempt.headers = {
            {"Content-Type", "application/json; charset=utf-8"},
            {"X-Orlo-Token", token},
            {"Authorization", "Bearer " + token},
        };
        if (sealed) {
            attempt.headers.append({"X-Orlo-E2EE", QByteArray(OrloCrypto::kEnvelopeVersion)});
        }
        const OrloRequestCore::Answer answer = co_await core.send(attempt);
        if (!answer.isHttp || answer.status < 200 || answer.status > 299) {
            continue;
        }
        const AnswerReading reading = readAnswer(answer.body, sealed ? config.e2eeKeyB64 : QString());
        if (reading.kind == AnswerReading::Kind::TryNext) {
            continue;
        }
        // The PC answered from this address, whatever it said. Usually it already is the last working
        // one: then nothing is written (a settings write waits for the disk).
        if (m_settings && m_settings->value(QLatin1String(OrloPrefs::kLastWorkingUrl)).toString() != base) {
            m_settings->setValue(QLatin1String(OrloPrefs::kLastWorkingUrl), base);
            m_settings->sync();
        }
        if (reading.kind == AnswerReading::Kind::Refused) {
            co_return Result{false, reading.text.isEmpty() ? unreachableText(lang) : reading.text};
        }
        co_return Result{true,
                         reading.text.isEmpty() ? OrloI18n::t(QStringLiteral("Done."), lang) : reading.text};
    }
    co_return Result{false, unreachableText(lang)};
}
