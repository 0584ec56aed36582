#pragma once

#include "platform/OrloSpeechRecognizerProvider.h"

#include <QString>

#include <map>
#include <mutex>

// The desktop speech service: pocketsphinx knows US English only, so every other locale has no
// recognizer (the speech controller then falls back to "en-US"). A desktop asks no permission for
// speech recognition. Recognizers are kept, so the model is loaded once.
class OrloPocketsphinxRecognizerProvider final : public OrloSpeechRecognizerProvider {
public:
    explicit OrloPocketsphinxRecognizerProvider(QString modelDir = QString());

    Authorization authorizationStatus() const override { return Authorization::Authorized; }
    void requestAuthorization(std::function<void(Authorization)> answer) override {
        answer(Authorization::Authorized);
    }
    std::shared_ptr<OrloSpeechRecognizer> recognizer(const QString &localeId) override;
    std::shared_ptr<OrloSpeechRecognizer> defaultRecognizer() override;

    // The locale as this back end names it ("en-US"), empty when it has no model for it.
    static QString supportedLocale(const QString &localeId);

private:
    QString m_modelDir;
    std::mutex m_mutex;
    std::map<QString, std::shared_ptr<OrloSpeechRecognizer>> m_recognizers;
};
