// Settings saves whose outcome the user is told: the assistant brain's model, provider and API key.

#include "records/OrloCrypto.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "store/OrloLinkRules.h"

#include <QPointer>

#include <algorithm>

namespace {

const QLatin1String kApiKey("orlo_api_key");

} // namespace

bool OrloAppStore::canSendSecretSettings() const {
    if (OrloCrypto::isValidKeyB64(m_prefs->e2eeKeyB64())) {
        return true;
    }
    const QStringList candidates = orderedCandidates();
    return std::any_of(candidates.begin(), candidates.end(),
                       [](const QString &base) { return OrloLinkRules::isHttpsBase(base); });
}

QCoro::Task<OrloSettingsSaveOutcome> OrloAppStore::saveServerSettingsConfirmed(QJsonObject changes) {
    QPointer<OrloAppStore> self(this);
    if (changes.isEmpty() || !m_prefs->isPaired()) {
        co_return OrloSettingsSaveOutcome::notPaired;
    }
    const bool carriesKey = !changes.value(kApiKey).toString().trimmed().isEmpty();
    if (!carriesKey) {
        changes.remove(kApiKey);
    }
    if (carriesKey && !canSendSecretSettings()) {
        co_return OrloSettingsSaveOutcome::keyNeedsEncryption;
    }
    const OrloJsonAnswer answer =
        co_await requestJsonAnswer(QStringLiteral("POST"), QStringLiteral("/api/orlo/settings"), changes,
                                   true, 12.0, true, {}, false, carriesKey);
    if (!self) {
        co_return OrloSettingsSaveOutcome::failed;
    }
    const QJsonValue ok = answer.object ? answer.object->value(QLatin1String("ok")) : QJsonValue();
    if (!ok.isBool() || !ok.toBool()) {
        co_return OrloSettingsSaveOutcome::failed;
    }
    // Confirmed: the mirror follows, the key never enters it, and its flag is what the PC says (a PC
    // that accepted the key without saying counts as holding it).
    QJsonObject local = changes;
    local.remove(kApiKey);
    if (!local.isEmpty()) {
        applyServerSettingsLocally(local);
    }
    const QJsonValue keySet = answer.object->value(QLatin1String("orlo_api_key_set"));
    if (keySet.isBool() || carriesKey) {
        OrloServerSettings s = m_serverSettings;
        s.orloApiKeySet = keySet.isBool() ? keySet.toBool() : true;
        setServerSettings(s);
    }
    refreshStateOnce();
    co_return OrloSettingsSaveOutcome::saved;
}
