#pragma once

#include "platform/OrloCameraCapture.h"

#include <QMutex>
#include <QStringList>

#include <memory>

// A camera for tests: frames are pictures the test pushes; every call is recorded with the name of
// the thread it ran on. Safe to read from the test's thread while the owning thread works.
class OrloFakeCameraCapture final : public OrloCameraCapture {
public:
    explicit OrloFakeCameraCapture(bool hasCamera = true, bool hasTorch = true);

    // A factory handing out this very fake (the test keeps its own reference).
    static Factory factoryFor(const std::shared_ptr<OrloFakeCameraCapture> &fake);

    bool configure(FrameHandler onFrame) override;
    bool hasTorch() const override;
    void setTorch(bool on) override;
    void start() override;
    void stop() override;
    bool isRunning() const override;

    // Delivers a frame on the calling thread, as a camera does; false when the session is not running.
    bool pushFrame(const QImage &frame);

    // "configure", "start", "stop", "torch:on", "torch:off", in order, and where each ran.
    QStringList calls() const;
    QStringList callThreads() const;
    bool torchLit() const;

private:
    void record(const QString &call);

    mutable QMutex m_mutex;
    const bool m_hasCamera;
    const bool m_hasTorch;
    bool m_configured = false;
    bool m_running = false;
    bool m_torch = false;
    FrameHandler m_onFrame;
    QStringList m_calls;
    QStringList m_threads;
};
