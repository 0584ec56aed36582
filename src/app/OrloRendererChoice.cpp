#include "app/OrloRendererChoice.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcOvalinRenderer, "ovalin.app.renderer", QtWarningMsg)

// Whether the X server on this connection lists the extension; nullopt when it did not answer.
std::optional<bool> hasExtension(xcb_connection_t *connection, xcb_query_extension_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, &error);
    std::free(error);
    if (!reply) {
        return std::nullopt;
    }
    const bool present = reply->present != 0;
    std::free(reply);
    return present;
}
} // namespace

OrloRendererChoice::Renderer OrloRendererChoice::decide(const Facts &facts) {
    if (facts.rendererNamed) {
        return Renderer::Default;
    }
    const bool x11 = facts.platform == QLatin1String("xcb");
    const bool wayland = facts.platform.startsWith(QLatin1String("wayland"));
    // The headless platforms (offscreen, minimal) already draw without OpenGL where they have none.
    if (!x11 && !wayland) {
        return Renderer::Default;
    }
    if (facts.softwareGlForced) {
        return Renderer::Software;
    }
    // Without DRI the X server cannot hand a GPU to the program: Mesa falls back to llvmpipe. A
    // question that went unanswered leaves OpenGL, as does Wayland, where no cheap question tells.
    if (x11 && facts.xServerDirectRendering.has_value() && !*facts.xServerDirectRendering) {
        return Renderer::Software;
    }
    return Renderer::Default;
}

bool OrloRendererChoice::mesaBooleanTrue(const QByteArray &value) {
    const QByteArray v = value.trimmed().toLower();
    return v == "1" || v == "true" || v == "yes" || v == "y";
}

std::optional<bool> OrloRendererChoice::askXServerForDirectRendering() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        return std::nullopt;
    }
    // Both questions go out together: one round trip.
    const xcb_query_extension_cookie_t dri3 = xcb_query_extension(connection, std::strlen("DRI3"), "DRI3");
    const xcb_query_extension_cookie_t dri2 = xcb_query_extension(connection, std::strlen("DRI2"), "DRI2");
    const std::optional<bool> hasDri3 = hasExtension(connection, dri3);
    const std::optional<bool> hasDri2 = hasExtension(connection, dri2);
    if (!hasDri3.has_value() || !hasDri2.has_value()) {
        return std::nullopt;
    }
    return *hasDri3 || *hasDri2;
}

OrloRendererChoice::Renderer OrloRendererChoice::applyToApplication() {
    Facts facts;
    facts.platform = QGuiApplication::platformName();
    facts.rendererNamed =
        !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    facts.softwareGlForced = mesaBooleanTrue(qgetenv("LIBGL_ALWAYS_SOFTWARE"));
    if (!facts.rendererNamed && !facts.softwareGlForced && facts.platform == QLatin1String("xcb")) {
        facts.xServerDirectRendering = askXServerForDirectRendering();
    }
    const Renderer renderer = decide(facts);
    if (renderer == Renderer::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    qCDebug(lcOvalinRenderer).noquote()
        << "platform" << facts.platform << "direct rendering"
        << (facts.xServerDirectRendering ? (*facts.xServerDirectRendering ? "yes" : "no") : "not asked")
        << "renderer" << (renderer == Renderer::Software ? "software" : "default");
    return renderer;
}
