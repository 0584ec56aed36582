#pragma once

#include "platform/OrloAudioInput.h"

#include <QList>

#include <mutex>

// A microphone driven by hand, for tests: scripted permission, format and start failure; deliver()
// calls the installed tap on the calling thread as the capture thread would.
class OrloFakeAudioInput final : public OrloAudioInput {
public:
    Permission permission = Permission::Granted;
    Format format{48000, 1};
    bool failStart = false;
    QString startError = QStringLiteral("The audio device could not be opened.");

    Permission recordPermission() const override { return permission; }
    void requestRecordPermission(std::function<void(bool)> answer) override {
        m_permissionRequests.append(std::move(answer));
    }
    Format inputFormat() override { return format; }
    void installTap(int bufferFrames, Tap tap) override {
        std::lock_guard lock(m_mutex);
        m_tap = std::move(tap);
        m_tapFrames = bufferFrames;
        ++m_tapInstalls;
    }
    void removeTap() override {
        std::lock_guard lock(m_mutex);
        m_tap = nullptr;
    }
    void setFailureHandler(FailureHandler handler) override {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(handler);
    }
    // Capture dies on its own: stops and tells the failure handler; false when no handler is set.
    bool fail(const QString &reason) {
        m_running = false;
        std::lock_guard lock(m_mutex);
        if (!m_failure)
            return false;
        m_failure(reason);
        return true;
    }

    bool start(QString *errorText) override {
        ++m_startCount;
        if (failStart) {
            if (errorText)
                *errorText = startError;
            return false;
        }
        m_running = true;
        return true;
    }
    void stop() override {
        ++m_stopCount;
        m_running = false;
    }
    bool isRunning() const override { return m_running; }

    // Answers the oldest pending permission request; false when none is pending.
    bool answerPermission(bool granted) {
        if (m_permissionRequests.isEmpty())
            return false;
        auto answer = m_permissionRequests.takeFirst();
        answer(granted);
        return true;
    }
    int pendingPermissionRequests() const { return static_cast<int>(m_permissionRequests.size()); }

    // Feeds one block through the tap (when one is installed); true when a tap took it.
    bool deliver(const OrloAudioBuffer &buffer) {
        std::lock_guard lock(m_mutex);
        if (!m_tap)
            return false;
        m_tap(buffer);
        return true;
    }
    bool hasTap() const {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_tap);
    }
    int tapFrames() const { return m_tapFrames; }
    int tapInstallCount() const { return m_tapInstalls; }
    int startCount() const { return m_startCount; }
    int stopCount() const { return m_stopCount; }

    // One mono block of frames samples: a sine of the given frequency and amplitude.
    static OrloAudioBuffer tone(double frequency, double amplitude, int frames, double sampleRate = 48000);

private:
    mutable std::mutex m_mutex;
    Tap m_tap;
    FailureHandler m_failure;
    int m_tapFrames = 0;
    int m_tapInstalls = 0;
    int m_startCount = 0;
    int m_stopCount = 0;
    bool m_running = false;
    QList<std::function<void(bool)>> m_permissionRequests;
};
