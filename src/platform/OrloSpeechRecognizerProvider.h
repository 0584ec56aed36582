#pragma once

#include "platform/OrloSpeechRecognizer.h"

#include <functional>
#include <memory>

// The speech service of the platform: its authorization and the recognizers it can make.
class OrloSpeechRecognizerProvider {
public:
    enum class Authorization { NotDetermined, Denied, Restricted, Authorized };

    virtual ~OrloSpeechRecognizerProvider() = default;

    virtual Authorization authorizationStatus() const = 0;
    // The answer may come on any thread.
    virtual void requestAuthorization(std::function<void(Authorization)> answer) = 0;

    // nullptr when the platform has no recognizer for the locale ("en-US", "vi-VN", ...).
    virtual std::shared_ptr<OrloSpeechRecognizer> recognizer(const QString &localeId) = 0;
    // The recognizer of the device's own locale, nullptr when there is none.
    virtual std::shared_ptr<OrloSpeechRecognizer> defaultRecognizer() = 0;

    // The desktop back end (pocketsphinx with the en-US model); shared, lives for the process.
    static std::shared_ptr<OrloSpeechRecognizerProvider> system();
};
