#include "app/OrloGraphicsWarmUp.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QThread>

namespace {

using Probe = OrloRendererChoice::Probe;

// One context on an offscreen surface (a pbuffer or a surfaceless EGL one: no window), current long
// enough to read GL_RENDERER.
void readRendererString(OrloRendererChoice::Facts &facts) {
    QOffscreenSurface surface;
    surface.setFormat(QSurfaceFormat::defaultFormat());
    surface.create();
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create()) {
        facts.probe = Probe::NoContext;
        return;
    }
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        facts.probe = Probe::NotCurrent;
        return;
    }
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    facts.probe = name ? Probe::Made : Probe::NotCurrent;
    facts.glRenderer = QByteArray(name);
    context.doneCurrent();
}

// The scene graph asks this as the window is made. Answering it loads the driver: on X11 by a
// throw-away context the platform makes once (its answer is kept), on Wayland by starting EGL.
void askThreadedOpenGl(OrloRendererChoice::Facts & /*facts*/) {
    (void)QOpenGLContext::supportsThreadedOpenGL();
}

} // namespace

bool OrloGraphicsWarmUp::appliesTo(const QString &platformName, QSGRendererInterface::GraphicsApi api) {
    // The offscreen and minimal platforms draw the headless runs; there is nothing worth loading ahead.
    return api == QSGRendererInterface::OpenGL && OrloRendererChoice::onWindowSystem(platformName);
}

OrloGraphicsWarmUp::Task OrloGraphicsWarmUp::taskFor(const OrloRendererChoice::Facts &facts,
                                                     QSGRendererInterface::GraphicsApi api) {
    if (facts.softwareNamed) {
        return {};
    }
    if (facts.rendererNamed) {
        return appliesTo(facts.platform, api) ? Task(askThreadedOpenGl) : Task();
    }
    if (!OrloRendererChoice::needsProbe(facts) || !appliesTo(facts.platform, api)) {
        return {};
    }
    return [](OrloRendererChoice::Facts &learned) {
        readRendererString(learned);
        if (OrloRendererChoice::decide(learned) == OrloRendererChoice::Renderer::Default) {
            askThreadedOpenGl(learned);
        }
    };
}

OrloGraphicsWarmUp::OrloGraphicsWarmUp() : m_facts(OrloRendererChoice::factsFromEnvironment()) {
    // Not even the graphics API is looked up for the software renderer named.
    if (qGuiApp && !m_facts.softwareNamed) {
        start(taskFor(m_facts, QQuickWindow::graphicsApi()));
    }
}

OrloGraphicsWarmUp::OrloGraphicsWarmUp(const OrloRendererChoice::Facts &facts, Task task) : m_facts(facts) {
    start(std::move(task));
}

void OrloGraphicsWarmUp::start(Task task) {
    if (!task) {
        return;
    }
    m_thread.reset(QThread::create([this, task = std::move(task)] { task(m_facts); }));
    m_thread->setObjectName(QStringLiteral("OrloGraphicsWarmUp"));
    m_thread->start();
}

OrloGraphicsWarmUp::~OrloGraphicsWarmUp() {
    if (m_thread) {
        m_thread->wait();
    }
}

OrloRendererChoice::Renderer OrloGraphicsWarmUp::finish() {
    if (!m_choice) {
        if (m_thread) {
            m_thread->wait();
        }
        m_choice = OrloRendererChoice::apply(m_facts);
    }
    return *m_choice;
}
