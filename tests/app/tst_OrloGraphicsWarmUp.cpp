// The OpenGL driver loaded on a worker before the window exists, and the window drawing after it; the
// worker's job for each renderer named or not.
#include "app/OrloGraphicsWarmUp.h"

#include "OpenGlDriverMaps.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

bool driverLoaded() {
    return !OpenGlDriverMaps::driversIn(OpenGlDriverMaps::mapsOf()).isEmpty();
}

} // namespace

class tst_OrloGraphicsWarmUp : public QObject {
    Q_OBJECT

private slots:
    void appliesTo_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("api");
        QTest::addColumn<bool>("applies");
        QTest::newRow("X11, OpenGL") << "xcb" << int(QSGRendererInterface::OpenGL) << true;
        QTest::newRow("Wayland, OpenGL") << "wayland" << int(QSGRendererInterface::OpenGL) << true;
        QTest::newRow("Wayland EGL, OpenGL") << "wayland-egl" << int(QSGRendererInterface::OpenGL) << true;
        QTest::newRow("headless") << "offscreen" << int(QSGRendererInterface::OpenGL) << false;
        QTest::newRow("minimal") << "minimal" << int(QSGRendererInterface::OpenGL) << false;
        QTest::newRow("no platform") << "" << int(QSGRendererInterface::OpenGL) << false;
        QTest::newRow("software renderer") << "xcb" << int(QSGRendererInterface::Software) << false;
        QTest::newRow("Vulkan") << "xcb" << int(QSGRendererInterface::Vulkan) << false;
        QTest::newRow("unknown API") << "wayland" << int(QSGRendererInterface::Unknown) << false;
    }
    void appliesTo() {
        QFETCH(QString, platform);
        QFETCH(int, api);
        QFETCH(bool, applies);
        QCOMPARE(OrloGraphicsWarmUp::appliesTo(platform, QSGRendererInterface::GraphicsApi(api)), applies);
    }

    // Which facts start a worker at all: never one for the software renderer named, nor for Mesa told
    // to emulate, nor off the window systems.
    void startsAWorker_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("named"); // "", "opengl", "vulkan" or "software"
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("starts");
        QTest::newRow("X11") << "xcb"
                             << "" << false << true;
        QTest::newRow("Wayland") << "wayland"
                                 << "" << false << true;
        QTest::newRow("X11, OpenGL named") << "xcb"
                                           << "opengl" << false << true;
        QTest::newRow("X11, OpenGL named, Mesa told to emulate") << "xcb"
                                                                 << "opengl" << true << true;
        QTest::newRow("X11, Vulkan named") << "xcb"
                                           << "vulkan" << false << false;
        QTest::newRow("X11, software named") << "xcb"
                                             << "software" << false << false;
        QTest::newRow("Wayland, software named") << "wayland"
                                                 << "software" << false << false;
        QTest::newRow("X11, Mesa told to emulate") << "xcb"
                                                   << "" << true << false;
        QTest::newRow("headless") << "offscreen"
                                  << "" << false << false;
        QTest::newRow("minimal, OpenGL named") << "minimal"
                                               << "opengl" << false << false;
    }
    void startsAWorker() {
        QFETCH(QString, platform);
        QFETCH(QString, named);
        QFETCH(bool, forced);
        QFETCH(bool, starts);
        OrloRendererChoice::Facts facts;
        facts.platform = platform;
        facts.rendererNamed = !named.isEmpty();
        facts.softwareNamed = named == QLatin1String("software");
        facts.softwareGlForced = forced;
        const auto api =
            named == QLatin1String("vulkan") ? QSGRendererInterface::Vulkan : QSGRendererInterface::OpenGL;
        QCOMPARE(bool(OrloGraphicsWarmUp::taskFor(facts, api)), starts);
    }

    // The choice is made once the worker has ended, from what it learned, and only once.
    void finishWaitsAndDecidesFromTheWorker() {
        OrloRendererChoice::Facts facts;
        facts.platform = QStringLiteral("offscreen"); // decides without touching the running scene graph
        std::atomic_int runs{0};
        OrloGraphicsWarmUp warmUp(facts, [&runs](OrloRendererChoice::Facts &learned) {
            QThread::msleep(200);
            learned.probe = OrloRendererChoice::Probe::Made;
            learned.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
            ++runs;
        });
        QVERIFY(warmUp.started());
        QVERIFY(!warmUp.finished());
        QCOMPARE(warmUp.finish(), OrloRendererChoice::Renderer::Default); // headless: as it draws
        QVERIFY(warmUp.finished());
        QCOMPARE(runs.load(), 1);
        QCOMPARE(warmUp.facts().probe, OrloRendererChoice::Probe::Made);
        QCOMPARE(warmUp.facts().glRenderer, QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)"));
        QCOMPARE(warmUp.finish(), OrloRendererChoice::Renderer::Default);
        QCOMPARE(runs.load(), 1);
    }

    // With OpenGL named, on X11 the worker loads the driver before any window or context of the
    // program exists, and the window made afterwards draws its first frame with it.
    void loadsTheDriverAheadOfTheWindow() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        }
        qputenv("QSG_RHI_BACKEND", "opengl");
        QVERIFY2(!driverLoaded(), "the driver was loaded before the warm-up");
        {
            OrloGraphicsWarmUp warmUp;
            QVERIFY(warmUp.started());
            QCOMPARE(warmUp.finish(), OrloRendererChoice::Renderer::Default);
            QCOMPARE(warmUp.facts().probe, OrloRendererChoice::Probe::NotMade); // named: nothing to learn
        }
        QVERIFY2(driverLoaded(), "the warm-up loaded no OpenGL driver");

        QQuickWindow window;
        window.resize(200, 200);
        window.setColor(Qt::darkBlue);
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.show();
        QVERIFY(swapped.wait(30000));
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
        const QImage shot = window.grabWindow();
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::darkBlue));
    }
};

QTEST_MAIN(tst_OrloGraphicsWarmUp)
#include "tst_OrloGraphicsWarmUp.moc"
