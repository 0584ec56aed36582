#pragma once

#include <QString>

#include <optional>

// Which renderer draws the window: the scene graph's default (OpenGL), or Qt Quick's software renderer
// where OpenGL would only be emulated on the processor.
//
// Without a GPU, Mesa emulates OpenGL with llvmpipe: every start then loads LLVM and compiles the
// window's shaders, and every frame of blur runs on the processor (scrolling a long conversation had
// frames of a third of a second). Qt Quick's software renderer pays for neither; the views draw their
// plain forms there (a tint in place of the glass's blur, square picture corners), the same forms the
// headless platform draws. A machine with a GPU keeps OpenGL and the full look, and so does anyone who
// names a renderer themselves.
class OrloRendererChoice {
public:
    enum class Renderer { Default, Software };

    // What the choice rests on.
    struct Facts {
        // QGuiApplication::platformName().
        QString platform;
        // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set: the user chose, and is not overruled.
        bool rendererNamed = false;
        // LIBGL_ALWAYS_SOFTWARE as Mesa reads it: OpenGL is emulated even with a GPU.
        bool softwareGlForced = false;
        // Whether the X server offers direct rendering (DRI3 or DRI2); unknown when not asked or the
        // question failed.
        std::optional<bool> xServerDirectRendering;
    };

    static Renderer decide(const Facts &facts);

    // LIBGL_ALWAYS_SOFTWARE's value read the way Mesa reads it ("1", "true", "yes", "y", any case).
    static bool mesaBooleanTrue(const QByteArray &value);

    // Asks the running application's X server whether it offers DRI3 or DRI2; nullopt off X11.
    static std::optional<bool> askXServerForDirectRendering();

    // Gathers the facts for the running application, decides, and sets the scene graph's renderer
    // accordingly. Call before the first window is made. Returns what it chose.
    static Renderer applyToApplication();
};
