/*
 * Maps a locale name to a shared recognizer: the name is normalised to the one supported spelling,
 * which then keys a mutex-guarded map filled on first request. The process-wide instance lives in
 * a function static, so its callers share that map.
 */
#include "platform/OrloPocketsphinxRecognizerProvider.h"

#include "platform/OrloPocketsphinxRecognizer.h"

#include <QLocale>

OrloPocketsphinxRecognizerProvider::OrloPocketsphinxRecognizerProvider(QString modelDir)
    : m_modelDir(modelDir.isEmpty() ? OrloPocketsphinxRecognizer::defaultModelDir() : std::move(modelDir)) {}

QString OrloPocketsphinxRecognizerProvider::supportedLocale(const QString &localeId) {
    QString id = localeId.trimmed();
    // "en_US", as QLocale names it, and "en-us" both end as "en-US" and share one map entry; "en"
    // or "en-GB" gives an empty string.
    id.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (id.compare(QLatin1String("en-US"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("en-US");
    return {};
}

std::shared_ptr<OrloSpeechRecognizer>
OrloPocketsphinxRecognizerProvider::recognizer(const QString &localeId) {
    const QString locale = supportedLocale(localeId);
    if (locale.isEmpty() || !OrloPocketsphinxRecognizer::isBuiltIn())
        return nullptr;
    std::lock_guard lock(m_mutex);
    // A new key starts as a null pointer, filled under the same lock so two threads cannot build
    // two recognizers.
    auto &r = m_recognizers[locale];
    if (!r)
        r = std::make_shared<OrloPocketsphinxRecognizer>(locale, m_modelDir);
    return r;
}

std::shared_ptr<OrloSpeechRecognizer> OrloPocketsphinxRecognizerProvider::defaultRecognizer() {
    return recognizer(QLocale::system().name());
}

std::shared_ptr<OrloSpeechRecognizerProvider> OrloSpeechRecognizerProvider::system() {
    static const std::shared_ptr<OrloSpeechRecognizerProvider> instance =
        std::make_shared<OrloPocketsphinxRecognizerProvider>();
    return instance;
}
