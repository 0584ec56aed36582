#pragma once

#include "platform/OrloSpeechRecognizer.h"

#include <memory>

// Offline dictation with pocketsphinx and its US English model. The decoder is loaded on first use
// and runs on a thread of its own, one task after the other; results come from that thread.
// Partial results are reported when the best hypothesis changes; the final result comes when the
// audio of the request ends (an empty one as the "no speech" error). Nothing is reported after a task
// is cancelled.
class OrloPocketsphinxRecognizer final : public OrloSpeechRecognizer {
public:
    // modelDir holds en-us/en-us (acoustic model), en-us/en-us.lm.bin and en-us/cmudict-en-us.dict.
    OrloPocketsphinxRecognizer(QString localeId, QString modelDir);
    ~OrloPocketsphinxRecognizer() override;

    QString localeId() const override;
    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<OrloSpeechRecognitionTask>
    startTask(std::shared_ptr<OrloSpeechRecognitionRequest> request, ResultHandler handler) override;

    // Whether this build carries the pocketsphinx back end at all.
    static bool isBuiltIn();
    static QString defaultModelDir();

    static constexpr int kDecoderRate = 16000;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
