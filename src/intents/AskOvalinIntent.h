#pragma once

#include "intents/OrloIntentResult.h"
#include "intents/OrloSiriBridge.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

// Asks the assistant one question on the paired PC and answers with its reply, without the window.
struct AskOvalinIntent {
    QString prompt;

    static constexpr bool kOpensAppWhenRun = false;
    static constexpr const char *kEndpoint = "/api/orlo/text";

    static QString title(const QString &lang);
    // The prompt's title and the question that asks for it when none was given.
    static QString promptTitle(const QString &lang);
    static QString promptRequestDialog(const QString &lang);

    // The question as sent: {"text", "cid", "lang", "auto_speak": false}.
    static QJsonObject payload(const QString &trimmedPrompt, const OrloSiriBridge::PairingConfig &config);

    // A blank prompt sends nothing and answers "Ask Orlo anything..."; otherwise the bridge's reply (or
    // its failure text).
    QCoro::Task<OrloIntentResult> perform(const OrloSiriBridge &bridge) const;
};
