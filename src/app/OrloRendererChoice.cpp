#include "app/OrloRendererChoice.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <array>

namespace {
Q_LOGGING_CATEGORY(lcOvalinRenderer, "ovalin.app.renderer", QtWarningMsg)

// Names Qt Quick takes for its software renderer (QT_QUICK_BACKEND, QMLSCENE_DEVICE).
bool namesSoftware(const QByteArray &backend) {
    const QByteArray name = backend.trimmed().toLower();
    return name == "software" || name == "softwarecontext";
}

const char *probeName(OrloRendererChoice::Probe probe) {
    switch (probe) {
    case OrloRendererChoice::Probe::NotMade:
        return "not made";
    case OrloRendererChoice::Probe::NoContext:
        return "no context";
    case OrloRendererChoice::Probe::NotCurrent:
        return "not current";
    case OrloRendererChoice::Probe::Made:
        return "made";
    }
    return "";
}
} // namespace

bool OrloRendererChoice::onWindowSystem(const QString &platform) {
    // The headless platforms (offscreen, minimal) already draw without OpenGL where they have none.
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

bool OrloRendererChoice::needsProbe(const Facts &facts) {
    return !facts.rendererNamed && !facts.softwareGlForced && onWindowSystem(facts.platform);
}

OrloRendererChoice::Renderer OrloRendererChoice::decide(const Facts &facts) {
    if (facts.rendererNamed) {
        return facts.softwareNamed ? Renderer::Software : Renderer::Default;
    }
    if (!onWindowSystem(facts.platform)) {
        return Renderer::Default;
    }
    if (facts.softwareGlForced) {
        return Renderer::Software;
    }
    switch (facts.probe) {
    case Probe::NoContext:
        // OpenGL would not draw at all.
        return Renderer::Software;
    case Probe::Made:
        return emulatedRenderer(facts.glRenderer) ? Renderer::Software : Renderer::Default;
    case Probe::NotMade:
    case Probe::NotCurrent:
        // Nothing learned: OpenGL, which draws wherever a context can be made.
        return Renderer::Default;
    }
    return Renderer::Default;
}

bool OrloRendererChoice::emulatedRenderer(const QByteArray &glRenderer) {
    // Mesa: "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer" (swrast), also behind
    // zink or d3d12 ("zink (llvmpipe ...)", "D3D12 (Microsoft Basic Render Driver)"). Not a bare "LLVM":
    // radeonsi and VMware's SVGA3D name the LLVM they compile shaders with.
    static constexpr std::array<const char *, 8> kEmulated = {"llvmpipe",    "softpipe",
                                                              "swrast",      "software rasterizer",
                                                              "swiftshader", "microsoft basic render driver",
                                                              "gdi generic", "apple software renderer"};
    const QByteArray name = glRenderer.toLower();
    for (const char *emulated : kEmulated) {
        if (name.contains(emulated)) {
            return true;
        }
    }
    return false;
}

bool OrloRendererChoice::mesaBooleanTrue(const QByteArray &value) {
    const QByteArray v = value.trimmed().toLower();
    return v == "1" || v == "true" || v == "yes" || v == "y";
}

OrloRendererChoice::Facts OrloRendererChoice::factsFromEnvironment() {
    Facts facts;
    facts.platform = QGuiApplication::platformName();
    const QByteArray quickBackend = qgetenv("QT_QUICK_BACKEND");
    const QByteArray sceneDevice = qgetenv("QMLSCENE_DEVICE");
    facts.rendererNamed =
        !quickBackend.isEmpty() || !sceneDevice.isEmpty() || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    // Named through the API as well: QQuickWindow::sceneGraphBackend() sees only that, not the variables.
    facts.softwareNamed = namesSoftware(quickBackend) || namesSoftware(sceneDevice) ||
                          namesSoftware(QQuickWindow::sceneGraphBackend().toUtf8());
    facts.rendererNamed = facts.rendererNamed || facts.softwareNamed;
    facts.softwareGlForced = mesaBooleanTrue(qgetenv("LIBGL_ALWAYS_SOFTWARE"));
    return facts;
}

OrloRendererChoice::Renderer OrloRendererChoice::apply(const Facts &facts) {
    const Renderer renderer = decide(facts);
    if (renderer == Renderer::Software && !facts.rendererNamed) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    qCDebug(lcOvalinRenderer).noquote()
        << "platform" << facts.platform << "named" << (facts.rendererNamed ? "yes" : "no") << "context"
        << probeName(facts.probe) << "gl renderer" << QString::fromUtf8(facts.glRenderer) << "renderer"
        << (renderer == Renderer::Software ? "software" : "default");
    return renderer;
}
