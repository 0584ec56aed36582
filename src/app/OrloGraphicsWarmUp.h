#pragma once

#include <QSGRendererInterface>
#include <QString>

#include <memory>

class QThread;

// Loads the OpenGL driver on a worker thread while the store loads and the window's QML is read.
//
// The scene graph first touches OpenGL when the window item is made, and on a desktop that first touch
// loads the driver and its shader compiler: tens of milliseconds on the way to the first frame, with
// nothing else running. Made at start, this makes one throw-away context on a worker thread (the way
// the render thread makes its own) and destroys it there; the driver stays loaded, so the scene graph's
// own contexts find it in place. Where the window does not draw through OpenGL contexts of the window
// system (the headless and software paths), it starts nothing.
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
