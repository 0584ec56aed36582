// The software renderer where the driver says OpenGL is emulated, OpenGL everywhere else, and the
// renderer the user names kept.
#include "app/OrloGraphicsWarmUp.h"
#include "app/OrloRendererChoice.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

using Renderer = OrloRendererChoice::Renderer;
using Probe = OrloRendererChoice::Probe;
// The Probe column of decide_data() is stored and fetched by meta-type, so the enum is declared to
// that system here. The macro specializes a template, which is why it stands at global scope and
// ahead of the first use.
Q_DECLARE_METATYPE(OrloRendererChoice::Probe)

namespace {
// Renderer strings as drivers give them.
constexpr char kLlvmpipe[] = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr char kIntel[] = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
// Carries the same "LLVM 15.0.6" as kLlvmpipe, yet its row expects no software renderer: a match
// on "LLVM" alone would take this GPU for emulation.
constexpr char kRadeon[] = "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)";
constexpr char kNvidia[] = "NVIDIA GeForce RTX 3060/PCIe/SSE2";

// Sets or clears an environment variable for one scope.
class EnvScope {
public:
    // The old value and whether there was one are read in the initializer list, before the body
    // changes anything. A null value clears the variable, while an empty but non-null one sets it
    // to nothing: QByteArray() unsets, QByteArray("") leaves the variable present and empty.
    EnvScope(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    // Runs on an early return too, so a failed QCOMPARE or a skip does not leave the changed
    // variable to the tests that follow.
    ~EnvScope() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    // A copy would put the old value back a second time, possibly after another scope had set the
    // variable anew.
    EnvScope(const EnvScope &) = delete;
    EnvScope &operator=(const EnvScope &) = delete;

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // scope. The callers pass string literals.
    const char *m_name;
    QByteArray m_old;
    // Keeps a variable that was unset apart from one that was set to nothing, so that the first is
    // removed again and not left behind empty.
    bool m_had;
};
} // namespace

// Goes from the pure decision over the reading of the environment to a real window. Each slot
// ending in _data fills the table for the slot of the same name, which runs once per row. The
// window test stands last because its warm-up changes the scene graph backend for the whole
// process.
class tst_OrloRendererChoice : public QObject {
    Q_OBJECT

private slots:
    // The rows fix which fact wins. A renderer named outranks both the forced emulation and the
    // driver's string, and a headless platform outranks those two as well; only then do forced
    // emulation and the probe count. For example "xcb" with forced true expects software when
    // nothing is named, but not when "opengl" is named.
    void decide_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("named"); // "", "opengl" or "software"
        QTest::addColumn<bool>("forced");
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        const QByteArray none;
        // What the driver says, on X11 and Wayland alike.
        QTest::newRow("X11, llvmpipe") << "xcb"
                                       << "" << false << Probe::Made << QByteArray(kLlvmpipe) << true;
        QTest::newRow("X11, softpipe") << "xcb"
                                       << "" << false << Probe::Made << QByteArray("softpipe") << true;
        QTest::newRow("X11, swrast") << "xcb"
                                     << "" << false << Probe::Made << QByteArray("Software Rasterizer")
                                     << true;
        QTest::newRow("X11, zink on llvmpipe")
            << "xcb"
            << "" << false << Probe::Made << QByteArray("zink (llvmpipe (LLVM 15.0.6, 256 bits))") << true;
        // A driver that passes its work on is judged by the name in brackets: virgl over llvmpipe
        // is emulated, virgl over the Intel GPU further down is not. The two D3D12 rows make the
        // same distinction.
        QTest::newRow("X11, virgl on the host's llvmpipe")
            << "xcb"
            << "" << false << Probe::Made << QByteArray("virgl (llvmpipe (LLVM 15.0.6, 256 bits))") << true;
        QTest::newRow("X11, Intel") << "xcb"
                                    << "" << false << Probe::Made << QByteArray(kIntel) << false;
        QTest::newRow("X11, Radeon naming its LLVM")
            << "xcb"
            << "" << false << Probe::Made << QByteArray(kRadeon) << false;
        QTest::newRow("X11, vendor's driver without DRI")
            << "xcb"
            << "" << false << Probe::Made << QByteArray(kNvidia) << false;
        // Another string that mentions LLVM without being emulation.
        QTest::newRow("X11, VMware SVGA3D")
            << "xcb"
            << "" << false << Probe::Made << QByteArray("SVGA3D; build: RELEASE;  LLVM;") << false;
        QTest::newRow("X11, virgl on a host GPU")
            << "xcb"
            << "" << false << Probe::Made << QByteArray("virgl (Mesa Intel(R) UHD Graphics 620)") << false;
        QTest::newRow("X11, WSL without a GPU")
            << "xcb"
            << "" << false << Probe::Made << QByteArray("D3D12 (Microsoft Basic Render Driver)") << true;
        QTest::newRow("X11, WSL with a GPU")
            << "xcb"
            << "" << false << Probe::Made << QByteArray("D3D12 (NVIDIA GeForce RTX 3060)") << false;
        QTest::newRow("X11, GDI Generic") << "xcb"
                                          << "" << false << Probe::Made << QByteArray("GDI Generic") << true;
        QTest::newRow("X11, SwiftShader")
            << "xcb"
            << "" << false << Probe::Made << QByteArray("Google SwiftShader") << true;
        QTest::newRow("Wayland, llvmpipe") << "wayland"
                                           << "" << false << Probe::Made << QByteArray(kLlvmpipe) << true;
        QTest::newRow("Wayland EGL, llvmpipe") << "wayland-egl"
                                               << "" << false << Probe::Made << QByteArray(kLlvmpipe) << true;
        QTest::newRow("Wayland, Intel") << "wayland"
                                        << "" << false << Probe::Made << QByteArray(kIntel) << false;
        // No context at all: OpenGL would not draw. A context without a surface, or none made: unknown.
        QTest::newRow("X11, no context") << "xcb"
                                         << "" << false << Probe::NoContext << none << true;
        QTest::newRow("Wayland, no context") << "wayland"
                                             << "" << false << Probe::NoContext << none << true;
        QTest::newRow("X11, context not current") << "xcb"
                                                  << "" << false << Probe::NotCurrent << none << false;
        QTest::newRow("X11, nothing learned") << "xcb"
                                              << "" << false << Probe::NotMade << none << false;
        // Mesa told to emulate: software at once, with a GPU too.
        QTest::newRow("X11, Mesa told to emulate") << "xcb"
                                                   << "" << true << Probe::NotMade << none << true;
        QTest::newRow("Wayland, Mesa told to emulate") << "wayland-egl"
                                                       << "" << true << Probe::NotMade << none << true;
        // A renderer named is kept, whatever the driver.
        QTest::newRow("X11, llvmpipe, OpenGL named") << "xcb"
                                                     << "opengl" << false << Probe::NotMade << none << false;
        QTest::newRow("X11, emulation forced, OpenGL named")
            << "xcb"
            << "opengl" << true << Probe::NotMade << none << false;
        // Here the probe did find llvmpipe, so only the renderer named keeps the answer from being
        // software.
        QTest::newRow("Wayland, llvmpipe, OpenGL named")
            << "wayland"
            << "opengl" << false << Probe::Made << QByteArray(kLlvmpipe) << false;
        QTest::newRow("X11, GPU, software named") << "xcb"
                                                  << "software" << false << Probe::NotMade << none << true;
        QTest::newRow("Wayland, software named") << "wayland"
                                                 << "software" << false << Probe::NotMade << none << true;
        // The headless platforms draw as they do.
        QTest::newRow("headless, llvmpipe") << "offscreen"
                                            << "" << false << Probe::Made << QByteArray(kLlvmpipe) << false;
        QTest::newRow("headless, Mesa told to emulate") << "offscreen"
                                                        << "" << true << Probe::NotMade << none << false;
        QTest::newRow("minimal, no context") << "minimal"
                                             << "" << false << Probe::NoContext << none << false;
        // An empty platform name counts as headless: even forced emulation does not choose
        // software.
        QTest::newRow("no platform") << ""
                                     << "" << true << Probe::NotMade << none << false;
    }
    // The facts are filled in by hand, so neither the environment nor a driver has a say. The
    // named column becomes two flags: "" gives false and false, "opengl" true and false,
    // "software" true and true. The comparison only tells Software from any other result.
    void decide() {
        QFETCH(QString, platform);
        QFETCH(QString, named);
        QFETCH(bool, forced);
        QFETCH(Probe, probe);
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        OrloRendererChoice::Facts facts;
        facts.platform = platform;
        facts.rendererNamed = !named.isEmpty();
        facts.softwareNamed = named == QLatin1String("software");
        facts.softwareGlForced = forced;
        facts.probe = probe;
        facts.glRenderer = renderer;
        QCOMPARE(OrloRendererChoice::decide(facts) == Renderer::Software, software);
    }

    // What the environment names, however it names it.
    void factsFromEnvironment_data() {
        QTest::addColumn<QByteArray>("quickBackend");
        QTest::addColumn<QByteArray>("sceneDevice");
        QTest::addColumn<QByteArray>("rhiBackend");
        QTest::addColumn<QByteArray>("alwaysSoftware");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("softwareNamed");
        QTest::addColumn<bool>("forced");
        // Null, so EnvScope removes the variable; the "empty values" row sets all four to nothing
        // instead and expects the same facts.
        const QByteArray unset;
        QTest::newRow("nothing") << unset << unset << unset << unset << false << false << false;
        QTest::newRow("QT_QUICK_BACKEND=software")
            << QByteArray("software") << unset << unset << unset << true << true << false;
        QTest::newRow("QT_QUICK_BACKEND=softwarecontext")
            << QByteArray("softwarecontext") << unset << unset << unset << true << true << false;
        QTest::newRow("QMLSCENE_DEVICE=software")
            << unset << QByteArray("software") << unset << unset << true << true << false;
        // Names a renderer without naming the software one, so the two flags differ.
        QTest::newRow("QT_QUICK_BACKEND=rhi")
            << QByteArray("rhi") << unset << unset << unset << true << false << false;
        QTest::newRow("QSG_RHI_BACKEND=opengl")
            << unset << unset << QByteArray("opengl") << unset << true << false << false;
        QTest::newRow("QSG_RHI_BACKEND=vulkan")
            << unset << unset << QByteArray("vulkan") << unset << true << false << false;
        // This variable speaks to Mesa and not to Qt: it sets the forced flag but does not count
        // as naming a renderer.
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=true")
            << unset << unset << unset << QByteArray("true") << false << false << true;
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=0")
            << unset << unset << unset << QByteArray("0") << false << false << false;
        QTest::newRow("empty values") << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray("")
                                      << false << false << false;
    }
    void factsFromEnvironment() {
        QFETCH(QByteArray, quickBackend);
        QFETCH(QByteArray, sceneDevice);
        QFETCH(QByteArray, rhiBackend);
        QFETCH(QByteArray, alwaysSoftware);
        QFETCH(bool, named);
        QFETCH(bool, softwareNamed);
        QFETCH(bool, forced);
        // All four variables are set or cleared in every row, so what the caller's shell exports
        // cannot reach the result. The scopes must be named objects and stand before
        // factsFromEnvironment(): an unnamed one would restore its variable at the end of its own
        // line.
        const EnvScope a("QT_QUICK_BACKEND", quickBackend);
        const EnvScope b("QMLSCENE_DEVICE", sceneDevice);
        const EnvScope c("QSG_RHI_BACKEND", rhiBackend);
        const EnvScope d("LIBGL_ALWAYS_SOFTWARE", alwaysSoftware);
        const OrloRendererChoice::Facts facts = OrloRendererChoice::factsFromEnvironment();
        QCOMPARE(facts.rendererNamed, named);
        QCOMPARE(facts.softwareNamed, softwareNamed);
        QCOMPARE(facts.softwareGlForced, forced);
        // Reading the environment asks no driver, so the probe stays unmade whatever the variables
        // say.
        QCOMPARE(facts.probe, Probe::NotMade);
    }

    void mesaBoolean_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        // Case and surrounding spaces do not matter.
        for (const char *on : {"1", "true", "TRUE", "yes", "Y", " true "}) {
            QTest::newRow(on) << QByteArray(on) << true;
        }
        // Not every non-zero number is true: "2" is off, as is a word that is no boolean.
        for (const char *off : {"", "0", "false", "no", "n", "2", "software"}) {
            // The empty value gets a row name of its own, since its text would leave the row
            // without one.
            QTest::newRow(*off ? off : "empty") << QByteArray(off) << false;
        }
    }
    void mesaBoolean() {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        QCOMPARE(OrloRendererChoice::mesaBooleanTrue(value), on);
    }

    // Under Xvfb (llvmpipe, whatever extensions the server offers) the warm-up reads the renderer
    // string of a real context and the window it chooses for draws with the software renderer.
    void xvfbGetsTheSoftwareRenderer() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs Xvfb (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        }
        // With a renderer named or emulation forced the decision would not rest on the probe, and
        // a forced emulation would start no worker. All four are therefore unset before the
        // warm-up is made.
        const EnvScope a("QT_QUICK_BACKEND", QByteArray());
        const EnvScope b("QMLSCENE_DEVICE", QByteArray());
        const EnvScope c("QSG_RHI_BACKEND", QByteArray());
        const EnvScope d("LIBGL_ALWAYS_SOFTWARE", QByteArray());

        OrloGraphicsWarmUp warmUp;
        QVERIFY(warmUp.started());
        // finish() waits for the worker, so the facts are read only after it.
        QCOMPARE(warmUp.finish(), Renderer::Software);
        QCOMPARE(warmUp.facts().probe, Probe::Made);
        // On failure the message is the renderer string itself, which shows what the driver
        // answered.
        QVERIFY2(OrloRendererChoice::emulatedRenderer(warmUp.facts().glRenderer),
                 warmUp.facts().glRenderer.constData());
        QCOMPARE(warmUp.finish(), Renderer::Software); // decided once
        // The choice has to be in place before the first QQuickWindow is constructed, as Qt Quick
        // settles its backend then.
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));

        QQuickWindow window;
        window.resize(120, 80);
        window.setColor(Qt::darkCyan);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The interface is polled for, and its null case excluded, before the next line calls
        // through it.
        QTRY_VERIFY(window.rendererInterface() != nullptr);
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        const QImage picture = window.grabWindow();
        QVERIFY(!picture.isNull());
        // The window has no items, so its middle shows the clear colour only if the renderer
        // really drew. The point is taken from the picture's own size, which can differ from 120
        // by 80 on a scaled screen.
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::darkCyan));
    }
};

// Creates the application object before the slots run, which platformName() and the window need.
QTEST_MAIN(tst_OrloRendererChoice)
#include "tst_OrloRendererChoice.moc"
