#pragma once

#include <QImage>

#include <functional>
#include <memory>

// One camera session giving pictures: the default camera (the back one when the system tells), its
// torch, start and stop. Everything but the frame handler is called on the one thread that made the
// session; frames arrive on whatever thread the camera delivers them.
class OrloCameraCapture {
public:
    using FrameHandler = std::function<void(const QImage &frame)>;
    using Factory = std::function<std::shared_ptr<OrloCameraCapture>()>;

    virtual ~OrloCameraCapture() = default;

    // Sets the camera up to deliver frames to onFrame; false when there is no camera or it cannot be
    // used. Called at most once.
    virtual bool configure(FrameHandler onFrame) = 0;
    virtual bool hasTorch() const = 0;
    virtual void setTorch(bool on) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // Makes the session of this machine (Qt Multimedia); a test installs its fake's factory instead
    // (nullptr restores the desktop one). The factory is called on the thread that will own the session.
    static Factory factory();
    static void setFactory(Factory factory);
};
