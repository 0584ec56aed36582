#pragma once

#include <QByteArray>
#include <QString>

// Which renderer draws the window: the scene graph's default (OpenGL), or Qt Quick's software renderer
// where OpenGL would only be emulated on the processor.
//
// Without a GPU, Mesa emulates OpenGL with llvmpipe: every start then loads LLVM and compiles the
// window's shaders, and every frame of blur runs on the processor (scrolling a long conversation had
// frames of a third of a second). Qt Quick's software renderer pays for neither; the views draw their
// plain forms there (a tint in place of the glass's blur, square picture corners), the same forms the
// headless platform draws. A machine with a GPU keeps OpenGL and the full look, and so does anyone who
// names a renderer themselves.
//
// Only the driver knows whether it emulates: the X server's extensions do not tell (over ssh -X or in a
// container without /dev/dri it offers DRI3 while Mesa draws with llvmpipe; a vendor's driver may offer
// neither DRI2 nor DRI3 on a real GPU), and Wayland has no such question at all. So the choice rests on
// the renderer string of an OpenGL context made on the window system (OrloGraphicsWarmUp makes it).
class OrloRendererChoice {
public:
    enum class Renderer { Default, Software };

    // What became of the OpenGL context made to read the renderer string.
    enum class Probe {
        NotMade,    // none was made (not needed, or not on a window system)
        NoContext,  // the window system gives no OpenGL context at all
        NotCurrent, // a context was made but could not be used (no surface): nothing learned
        Made,       // made and current: glRenderer holds GL_RENDERER
    };

    // What the choice rests on.
    struct Facts {
        // QGuiApplication::platformName().
        QString platform;
        // A renderer is named in the environment (QT_QUICK_BACKEND, QMLSCENE_DEVICE, QSG_RHI_BACKEND): the
        // user chose, and is not overruled.
        bool rendererNamed = false;
        // The named renderer is Qt Quick's software one: nothing may load OpenGL.
        bool softwareNamed = false;
        // LIBGL_ALWAYS_SOFTWARE as Mesa reads it: OpenGL is emulated even with a GPU.
        bool softwareGlForced = false;
        Probe probe = Probe::NotMade;
        QByteArray glRenderer;
    };

    static Renderer decide(const Facts &facts);

    // The platform plugins that draw through OpenGL contexts of a window system (X11, Wayland).
    static bool onWindowSystem(const QString &platform);
    // Whether the choice needs the renderer string: nothing named or forced, on a window system.
    static bool needsProbe(const Facts &facts);
    // Whether a GL_RENDERER string names a renderer that runs on the processor (llvmpipe, softpipe,
    // swrast, SwiftShader, Windows' and macOS's software renderers). A virtual GPU (virgl, VMware's
    // SVGA3D) passes the drawing on to the host and counts as hardware.
    static bool emulatedRenderer(const QByteArray &glRenderer);

    // LIBGL_ALWAYS_SOFTWARE's value read the way Mesa reads it ("1", "true", "yes", "y", any case).
    static bool mesaBooleanTrue(const QByteArray &value);

    // The facts the running application's environment gives (everything but the probe).
    static Facts factsFromEnvironment();

    // Decides and sets the scene graph's renderer accordingly. Call before the first window is made.
    static Renderer apply(const Facts &facts);
};
