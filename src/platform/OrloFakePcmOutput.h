#pragma once

#include "platform/OrloPcmOutput.h"

#include <QList>
#include <QMutex>

#include <deque>
#include <memory>

// A sound output that plays nothing, for tests. Shared state so a test can look at it and finish
// buffers (completions run on the output's thread when the test calls completeOldest through it).
class OrloFakePcmOutput final : public OrloPcmOutput {
public:
    struct State {
        mutable QMutex mutex;
        bool startFails = false;
        bool configureFails = false;
        int configures = 0;
        int starts = 0;
        int stops = 0;
        int discards = 0;
        bool running = false;
        int sampleRate = 0;
        int channels = 0;
        QList<QByteArray> scheduled;               // every buffer ever scheduled
        std::deque<std::function<void()>> waiting; // completions not yet run, oldest first
    };

    explicit OrloFakePcmOutput(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool configure(int sampleRate, int channels) override;
    bool start() override;
    bool isRunning() const override;
    void stop() override;
    void discardQueued() override;
    void schedule(QByteArray floatSamples, std::function<void()> completion) override;
    double queuedMs() const override;

    // Takes the oldest waiting completion (to be run on the output's thread); empty when none.
    static std::function<void()> takeOldestCompletion(State &state);

private:
    std::shared_ptr<State> m_state;
};
