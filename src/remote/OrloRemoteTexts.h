#pragma once

#include <QString>
#include <QStringList>

// The remote screen's own texts. They exist in English and Vietnamese only, and the Vietnamese one
// is used when the language code is exactly "vi" ("vi-VN" reads English here), unlike the rest of
// the app, which goes through OrloI18n. A text is looked up by its English form.
namespace OrloRemoteTexts {

// The Vietnamese text of `english` for lang "vi", else `english` itself.
QString text(const QString &english, const QString &lang);
// Every English text the table knows (for the check that views use no unknown one).
QStringList englishTexts();
bool isVietnamese(const QString &lang);

// Shown when the open stream is lost; the same in every language.
QString lostText();

} // namespace OrloRemoteTexts
