#pragma once

#include "app/OrloRendererChoice.h"

#include <QSGRendererInterface>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;

// Learns on a worker thread, while the store loads and the window's QML is read, what OpenGL really is
// here, and loads its driver for the window; then chooses the window's renderer (OrloRendererChoice).
//
// On X11 and Wayland the worker makes one OpenGL context on an offscreen surface and reads its renderer
// string: the driver says whether it draws on a GPU or emulates on the processor. Where it is a GPU, the
// worker then also asks the platform whether OpenGL can be used from a render thread, the question the
// scene graph asks as the window is made; the platform answers it once, by a throw-away context, and
// keeps the answer. The driver and its shader compiler thus load here, off the way to the first frame.
//
// finish() waits for the worker before the first window is made: Qt's X11 integration keeps that answer
// in plain static flags, so the window must not ask while the worker still does. Nothing of OpenGL is
// touched when the software renderer is named, when Mesa is told to emulate (LIBGL_ALWAYS_SOFTWARE), or
// off the window systems (the headless platforms); a renderer named otherwise is kept, and only warmed
// when it is OpenGL.
class OrloGraphicsWarmUp {
public:
    // The worker's job: fills in the probe of the facts it is handed.
    using Task = std::function<void(OrloRendererChoice::Facts &)>;

    // Whether a platform plugin (QGuiApplication::platformName()) and the scene graph's graphics API
    // draw through OpenGL contexts this can prepare.
    static bool appliesTo(const QString &platformName, QSGRendererInterface::GraphicsApi api);

    // The job for `facts`: none, only the platform's question (a named OpenGL), or the renderer string
    // and then the platform's question where the string is a GPU's.
    static Task taskFor(const OrloRendererChoice::Facts &facts, QSGRendererInterface::GraphicsApi api);

    // Starts the worker the running application's environment calls for.
    OrloGraphicsWarmUp();
    // Starts `task` on a worker with `facts` (none when the task is empty).
    OrloGraphicsWarmUp(const OrloRendererChoice::Facts &facts, Task task);
    // Waits for the worker.
    ~OrloGraphicsWarmUp();

    OrloGraphicsWarmUp(const OrloGraphicsWarmUp &) = delete;
    OrloGraphicsWarmUp &operator=(const OrloGraphicsWarmUp &) = delete;

    bool started() const { return m_thread != nullptr; }

    // Waits for the worker, then chooses and sets the renderer; the first call decides, later ones
    // return the same. Call before the first window is made.
    OrloRendererChoice::Renderer finish();
    bool finished() const { return m_choice.has_value(); }
    // What the choice rested on; complete once finished.
    const OrloRendererChoice::Facts &facts() const { return m_facts; }

private:
    void start(Task task);

    OrloRendererChoice::Facts m_facts; // the worker writes the probe; read only after it ended
    std::unique_ptr<QThread> m_thread;
    std::optional<OrloRendererChoice::Renderer> m_choice;
};
