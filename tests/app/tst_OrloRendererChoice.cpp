// The software renderer where OpenGL would only be emulated, and OpenGL everywhere else.
#include "app/OrloGraphicsWarmUp.h"
#include "app/OrloRendererChoice.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

using Renderer = OrloRendererChoice::Renderer;
Q_DECLARE_METATYPE(std::optional<bool>)

class tst_OrloRendererChoice : public QObject {
    Q_OBJECT

private slots:
    void decide_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<std::optional<bool>>("direct");
        QTest::addColumn<bool>("software");
        const std::optional<bool> unknown;
        QTest::newRow("X11 with DRI") << "xcb" << false << false << std::optional(true) << false;
        QTest::newRow("X11 without DRI") << "xcb" << false << false << std::optional(false) << true;
        QTest::newRow("X11, the question failed") << "xcb" << false << false << unknown << false;
        QTest::newRow("X11 with DRI, Mesa told to emulate")
            << "xcb" << false << true << std::optional(true) << true;
        QTest::newRow("X11 without DRI, renderer named")
            << "xcb" << true << false << std::optional(false) << false;
        QTest::newRow("X11, emulation forced, renderer named") << "xcb" << true << true << unknown << false;
        QTest::newRow("Wayland") << "wayland" << false << false << unknown << false;
        QTest::newRow("Wayland, Mesa told to emulate") << "wayland-egl" << false << true << unknown << true;
        QTest::newRow("headless") << "offscreen" << false << false << std::optional(false) << false;
        QTest::newRow("headless, Mesa told to emulate") << "offscreen" << false << true << unknown << false;
        QTest::newRow("minimal") << "minimal" << false << true << std::optional(false) << false;
        QTest::newRow("no platform") << "" << false << true << std::optional(false) << false;
    }
    void decide() {
        QFETCH(QString, platform);
        QFETCH(bool, named);
        QFETCH(bool, forced);
        QFETCH(std::optional<bool>, direct);
        QFETCH(bool, software);
        OrloRendererChoice::Facts facts;
        facts.platform = platform;
        facts.rendererNamed = named;
        facts.softwareGlForced = forced;
        facts.xServerDirectRendering = direct;
        QCOMPARE(OrloRendererChoice::decide(facts) == Renderer::Software, software);
    }

    void mesaBoolean_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        for (const char *on : {"1", "true", "TRUE", "yes", "Y", " true "}) {
            QTest::newRow(on) << QByteArray(on) << true;
        }
        for (const char *off : {"", "0", "false", "no", "n", "2", "software"}) {
            QTest::newRow(*off ? off : "empty") << QByteArray(off) << false;
        }
    }
    void mesaBoolean() {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        QCOMPARE(OrloRendererChoice::mesaBooleanTrue(value), on);
    }

    // Xvfb offers GLX but no direct rendering: the question is answered "no", and the window the
    // choice applies to draws with the software renderer.
    void xvfbGetsTheSoftwareRenderer() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QVERIFY(!OrloRendererChoice::askXServerForDirectRendering().has_value());
            QSKIP("needs Xvfb (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        }
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QSG_RHI_BACKEND");
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
        const std::optional<bool> direct = OrloRendererChoice::askXServerForDirectRendering();
        QVERIFY(direct.has_value());
        QVERIFY(!*direct);

        QCOMPARE(OrloRendererChoice::applyToApplication(), Renderer::Software);
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
        // Nor is the OpenGL driver loaded ahead for it.
        QVERIFY(!OrloGraphicsWarmUp().started());
        QQuickWindow window;
        window.resize(120, 80);
        window.setColor(Qt::darkCyan);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.rendererInterface() != nullptr);
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        const QImage picture = window.grabWindow();
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::darkCyan));
    }
};

QTEST_MAIN(tst_OrloRendererChoice)
#include "tst_OrloRendererChoice.moc"
