#pragma once

#include "intents/OrloIntentResult.h"
#include "intents/OrloSiriBridge.h"

#include <QString>

#include <qcoro/qcorotask.h>

// Wakes the paired PC's screen, without the window. This is the bridge's wake from the stored pairing,
// not the store's.
struct WakePcSiriIntent {
    static constexpr bool kOpensAppWhenRun = false;
    static constexpr const char *kEndpoint = "/api/orlo/wake";

    static QString title(const QString &lang);

    // "Wake PC Screen" on success, whatever the PC replied; else the bridge's failure text.
    QCoro::Task<OrloIntentResult> perform(const OrloSiriBridge &bridge) const;
};
