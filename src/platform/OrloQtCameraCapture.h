#pragma once

#include "platform/OrloCameraCapture.h"

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

// The desktop camera: a QCamera in a capture session whose QVideoSink hands every frame over as a
// QImage. Lives on the thread that created it (it needs that thread's event loop).
class OrloQtCameraCapture final : public OrloCameraCapture {
public:
    OrloQtCameraCapture();
    ~OrloQtCameraCapture() override;

    bool configure(FrameHandler onFrame) override;
    bool hasTorch() const override;
    void setTorch(bool on) override;
    void start() override;
    void stop() override;
    bool isRunning() const override;

private:
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaCaptureSession> m_session;
};
