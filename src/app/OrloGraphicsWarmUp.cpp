#include "app/OrloGraphicsWarmUp.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QThread>

bool OrloGraphicsWarmUp::appliesTo(const QString &platformName, QSGRendererInterface::GraphicsApi api) {
    if (api != QSGRendererInterface::OpenGL) {
        return false;
    }
    // X11 (GLX) and Wayland (EGL): the driver is loaded with the first context. The offscreen and
    // minimal platforms draw the headless runs; there is nothing worth loading ahead.
    return platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland"));
}

OrloGraphicsWarmUp::OrloGraphicsWarmUp() {
    // The software renderer is chosen by name; the graphics API still reports the hardware one then.
    const QSGRendererInterface::GraphicsApi api =
        QQuickWindow::sceneGraphBackend() == QLatin1String("software") ? QSGRendererInterface::Software
                                                                       : QQuickWindow::graphicsApi();
    if (!qGuiApp || !appliesTo(QGuiApplication::platformName(), api)) {
        return;
    }
    m_thread.reset(QThread::create([] {
        // The scene graph asks this as the window is made. Answering it loads the driver: on X11 by a
        // throw-away context the platform makes once (its answer is kept), on Wayland by starting EGL.
        (void)QOpenGLContext::supportsThreadedOpenGL();
    }));
    m_thread->setObjectName(QStringLiteral("OrloGraphicsWarmUp"));
    m_thread->start();
}

OrloGraphicsWarmUp::~OrloGraphicsWarmUp() {
    if (m_thread) {
        m_thread->wait();
    }
}

bool OrloGraphicsWarmUp::wait(int timeoutMs) {
    return !m_thread || m_thread->wait(QDeadlineTimer(timeoutMs));
}
