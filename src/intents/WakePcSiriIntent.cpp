/*
 * Posts an empty JSON object to the wake endpoint with the pairing the bridge loads, then turns
 * the bridge's result into an intent result.
 */
#include "intents/WakePcSiriIntent.h"

#include "records/OrloI18n.h"

#include <QJsonObject>

QString WakePcSiriIntent::title(const QString &lang) {
    return OrloI18n::t(QStringLiteral("Wake PC with Ovalin"), lang);
}

QCoro::Task<OrloIntentResult> WakePcSiriIntent::perform(const OrloSiriBridge &bridge) const {
    const OrloSiriBridge::PairingConfig config = bridge.loadConfig();
    const OrloSiriBridge::Result r =
        co_await bridge.postJson(config, QLatin1String(kEndpoint), QJsonObject());
    if (!r.ok) {
        co_return OrloIntentResult{false, r.reply};
    }
    // config is a local copy kept in the coroutine frame, so its language is still readable after
    // the co_await.
    co_return OrloIntentResult{true, OrloI18n::t(QStringLiteral("Wake PC Screen"), config.lang)};
}
