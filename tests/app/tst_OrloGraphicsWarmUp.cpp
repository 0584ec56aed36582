// The OpenGL driver loaded on a worker before the window exists, and the window drawing after it.
#include "app/OrloGraphicsWarmUp.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Whether an OpenGL driver of the window system is mapped into this process.
bool driverLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libGLX_mesa") || text.contains("libEGL_mesa");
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

    // On X11 the worker loads the driver before any window or context of the program exists, and the
    // window made afterwards draws its first frame.
    void loadsTheDriverAheadOfTheWindow() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        }
        QVERIFY2(!driverLoaded(), "the driver was loaded before the warm-up");
        {
            OrloGraphicsWarmUp warmUp;
            QVERIFY(warmUp.started());
            QVERIFY(warmUp.wait(60000));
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
