/*
 * Sends one question to the paired PC through the bridge and turns its answer into an intent
 * result. The caller awaits perform(), which loads the pairing, builds the request with payload()
 * and passes the bridge's outcome on unchanged.
 */
#include "intents/AskOvalinIntent.h"

#include "records/OrloI18n.h"

QString AskOvalinIntent::title(const QString &lang) {
    return OrloI18n::t(QStringLiteral("Ask Ovalin"), lang);
}

QString AskOvalinIntent::promptTitle(const QString &lang) {
    return OrloI18n::t(QStringLiteral("Message"), lang);
}

QString AskOvalinIntent::promptRequestDialog(const QString &lang) {
    return OrloI18n::t(QStringLiteral("What would you like to ask Ovalin?"), lang);
}

QJsonObject AskOvalinIntent::payload(const QString &trimmedPrompt,
                                     const OrloSiriBridge::PairingConfig &config) {
    return QJsonObject{{QStringLiteral("text"), trimmedPrompt},
                       {QStringLiteral("cid"), config.cid},
                       {QStringLiteral("lang"), config.lang},
                       {QStringLiteral("auto_speak"), false}};
}

QCoro::Task<OrloIntentResult> AskOvalinIntent::perform(const OrloSiriBridge &bridge) const {
    // Loaded before the prompt is checked, because the answer to a blank prompt needs the
    // configured language too.
    const OrloSiriBridge::PairingConfig config = bridge.loadConfig();
    const QString text = prompt.trimmed();
    // Spaces and line ends alone count as blank, so "  \n" is answered here as a failure and
    // nothing is posted.
    if (text.isEmpty()) {
        co_return OrloIntentResult{false, OrloI18n::t(QStringLiteral("Ask Orlo anything..."), config.lang)};
    }
    const OrloSiriBridge::Result r =
        co_await bridge.postJson(config, QLatin1String(kEndpoint), payload(text, config));
    co_return OrloIntentResult{r.ok, r.reply};
}
