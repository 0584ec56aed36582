#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

// A stream of raw sound to the default output: interleaved 32-bit float samples at one rate and
// channel count. Buffers are queued and handed to the device in order; each one's completion runs
// once the device has taken all of it. Created and used on one thread with an event loop.
class OrloPcmOutput {
public:
    virtual ~OrloPcmOutput() = default;

    // Sets the format for what follows; stops what was playing. False when the format is unusable.
    virtual bool configure(int sampleRate, int channels) = 0;
    // Opens the device with the configured format; false when it cannot be opened.
    virtual bool start() = 0;
    virtual bool isRunning() const = 0;
    // Closes the device and drops what is queued (completions of dropped buffers do not run).
    virtual void stop() = 0;
    // Drops what is queued, staying open (the few milliseconds the device holds play out).
    virtual void discardQueued() = 0;
    virtual void schedule(QByteArray floatSamples, std::function<void()> completion) = 0;
    // Sound queued ahead of the device plus what the device holds, in milliseconds.
    virtual double queuedMs() const = 0;

    // Qt Multimedia on the default output, with the device's own buffer kept small so the sound
    // cannot drift behind the picture.
    static std::unique_ptr<OrloPcmOutput> createDefault();
};
