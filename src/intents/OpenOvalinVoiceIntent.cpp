/*
 * Announces a request for voice as one signal on the app, leaving the window to the caller.
 */
#include "intents/OpenOvalinVoiceIntent.h"

#include "app/OvalinApp.h"
#include "records/OrloI18n.h"

QString OpenOvalinVoiceIntent::title(const QString &lang) {
    return OrloI18n::t(QStringLiteral("Open Ovalin App"), lang);
}

void OpenOvalinVoiceIntent::perform(OvalinApp &app) {
    Q_EMIT app.openVoiceFromSiri();
}
