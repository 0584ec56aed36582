#pragma once

#include "platform/OrloAudioInput.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A WAV file played into the speech pipeline as if it were spoken into the microphone: blocks are
// delivered on a thread of their own, paced at speed times real time; after the end of the file
// silence follows (as a live microphone would give) unless trailingSilence is off.
class OrloWavFileAudioInput final : public OrloAudioInput {
public:
    explicit OrloWavFileAudioInput(const QString &path, double speed = 1.0, bool trailingSilence = true);
    ~OrloWavFileAudioInput() override;

    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    // True once every sample of the file has gone through the tap.
    bool reachedEnd() const { return m_reachedEnd.load(); }

    Permission recordPermission() const override { return Permission::Granted; }
    void requestRecordPermission(std::function<void(bool)> answer) override { answer(true); }
    Format inputFormat() override;
    void installTap(int bufferFrames, Tap tap) override;
    void removeTap() override;
    // A file does not fail once it is read.
    void setFailureHandler(FailureHandler) override {}
    bool start(QString *errorText) override;
    void stop() override;
    bool isRunning() const override { return m_thread.joinable(); }

    // PCM 8/16/24/32-bit integer or 32-bit float, any rate and channel count. Samples per channel.
    static bool readWav(const QString &path, double *sampleRate, std::vector<std::vector<float>> *channels,
                        QString *error);

private:
    void run();

    bool m_valid = false;
    QString m_error;
    double m_sampleRate = 0;
    std::vector<std::vector<float>> m_channels;
    double m_speed = 1.0;
    bool m_trailingSilence = true;

    std::mutex m_tapMutex;
    Tap m_tap;
    std::atomic<int> m_tapFrames{1024};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reachedEnd{false};
};
