#pragma once

#include "platform/OrloAudioBuffer.h"

#include <QString>

#include <functional>

// The microphone as the speech controller sees it: a record permission, the input's own format, one
// tap that receives fixed-size blocks on the capture thread, and start/stop. Implementations: the Qt
// Multimedia source (OrloQtAudioInput), a WAV file played as if it were spoken into the microphone
// (OrloWavFileAudioInput) and a hand-driven fake for tests (OrloFakeAudioInput).
class OrloAudioInput {
public:
    enum class Permission { Undetermined, Denied, Granted };

    struct Format {
        double sampleRate = 0; // 0 when there is no usable input
        int channelCount = 0;
        bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    };

    // Runs on the capture thread; must return quickly.
    using Tap = std::function<void(const OrloAudioBuffer &)>;
    // Capture that started and then stopped on its own (device gone, sound server down), with a
    // readable reason. May run on any thread.
    using FailureHandler = std::function<void(const QString &reason)>;

    virtual ~OrloAudioInput() = default;

    virtual Permission recordPermission() const = 0;
    // The answer may come on any thread, at once or later.
    virtual void requestRecordPermission(std::function<void(bool granted)> answer) = 0;

    virtual Format inputFormat() = 0;
    // Replaces any tap. bufferFrames is a request; blocks may be shorter at the end of a stream.
    virtual void installTap(int bufferFrames, Tap tap) = 0;
    // When this returns, no call of the old tap is running or will run.
    virtual void removeTap() = 0;

    // Replaces the handler; nullptr removes it. When this returns, no call of the old one runs.
    virtual void setFailureHandler(FailureHandler handler) = 0;

    // False with a readable reason when capture cannot begin.
    virtual bool start(QString *errorText) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};
