#pragma once

#include "platform/OrloSpeechRecognitionRequest.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What a recognition task reports: the best transcription so far, final or partial.
struct OrloSpeechResult {
    QString bestTranscription;
    bool isFinal = false;
    bool operator==(const OrloSpeechResult &) const = default;
};

// A recognition failure: a domain and code that callers may classify, and a text for the user.
struct OrloSpeechError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    bool operator==(const OrloSpeechError &) const = default;

    // Codes the controller treats as the normal end of a recognition rather than a failure.
    static inline const QString kAssistantDomain = QStringLiteral("kAFAssistantErrorDomain");
    static constexpr qint64 kNoSpeechDetected = 1110;
    static constexpr qint64 kRequestCancelled = 216;
    static constexpr qint64 kRecognitionInterrupted = 209;
    static constexpr qint64 kUserCancelled = 3072;
};

// A running recognition. After cancel() returns the handler is never called again.
class OrloSpeechRecognitionTask {
public:
    virtual ~OrloSpeechRecognitionTask() = default;
    virtual void cancel() = 0;
};

// One recognizer for one locale. Tasks feed on an audio request; results come on any thread.
class OrloSpeechRecognizer {
public:
    using ResultHandler =
        std::function<void(std::optional<OrloSpeechResult> result, std::optional<OrloSpeechError> error)>;

    virtual ~OrloSpeechRecognizer() = default;

    virtual QString localeId() const = 0;
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual std::shared_ptr<OrloSpeechRecognitionTask>
    startTask(std::shared_ptr<OrloSpeechRecognitionRequest> request, ResultHandler handler) = 0;
};
