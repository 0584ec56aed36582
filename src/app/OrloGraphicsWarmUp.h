#pragma once

#include <QSGRendererInterface>
#include <QString>

#include <memory>

class QThread;

// Loads the OpenGL driver on a worker thread while the store loads and the window's QML is read.
//
// The scene graph first touches OpenGL when the window item is made: it asks the platform whether
// OpenGL can be used from its render thread, and on a desktop the answer loads the driver and its shader
// compiler (on X11 by a throw-away context): tens of milliseconds on the way to the first frame, with
// nothing else running. Made at start, this asks the same question on a worker thread, once, while the
// store and the window's QML load; the platform keeps the answer and the driver stays loaded, so the
// window finds both in place. A context of its own is not made: that second context only competed with
// the window being made. Where the window does not draw through OpenGL contexts of the window system
// (the headless and software paths), it starts nothing.
class OrloGraphicsWarmUp {
public:
    // Whether a platform plugin (QGuiApplication::platformName()) and the scene graph's graphics API
    // draw through OpenGL contexts this can prepare.
    static bool appliesTo(const QString &platformName, QSGRendererInterface::GraphicsApi api);

    // Starts the worker when it applies to the running application.
    OrloGraphicsWarmUp();
    // Waits for the worker (long finished by then in practice).
    ~OrloGraphicsWarmUp();

    OrloGraphicsWarmUp(const OrloGraphicsWarmUp &) = delete;
    OrloGraphicsWarmUp &operator=(const OrloGraphicsWarmUp &) = delete;

    bool started() const { return m_thread != nullptr; }
    // Blocks until the worker is done; true at once when none was started.
    bool wait(int timeoutMs);

private:
    std::unique_ptr<QThread> m_thread;
};
