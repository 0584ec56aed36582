#pragma once

#include "platform/OrloAudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <memory>
#include <mutex>

class QThread;

// The desktop microphone: Qt Multimedia's QAudioSource for the default input device, run on a capture
// thread of its own so that blocks reach the tap without passing through the GUI thread. Samples are
// handed out as 32-bit floats in the device's own rate and channel count.
class OrloQtAudioInput final : public OrloAudioInput {
public:
    OrloQtAudioInput();
    ~OrloQtAudioInput() override;

    // Desktop systems grant the microphone to every program; there is nothing to ask.
    Permission recordPermission() const override { return Permission::Granted; }
    void requestRecordPermission(std::function<void(bool)> answer) override { answer(true); }

    Format inputFormat() override;
    void installTap(int bufferFrames, Tap tap) override;
    void removeTap() override;
    void setFailureHandler(FailureHandler handler) override;
    bool start(QString *errorText) override;
    void stop() override;
    bool isRunning() const override;

    // The format asked of the device: its preferred rate and channels, float samples when it takes them.
    static QAudioFormat captureFormat(const QAudioDevice &device);

private:
    class Worker;
    void deliver(const OrloAudioBuffer &buffer);
    void reportFailure(const QString &reason);

    mutable std::mutex m_tapMutex;
    Tap m_tap;
    FailureHandler m_failure;
    int m_tapFrames = 1024;

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    bool m_running = false;
};
