// Starts the real program under an X server, lets it grab its own window and checks the picture is not blank:
// on Xvfb (whose OpenGL is llvmpipe) with the software renderer it chooses, with OpenGL when named, and with
// the software renderer named, then without any OpenGL driver loaded.
#include "OpenGlDriverMaps.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QtTest>

class tst_Screenshot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowRendersSomething_data() {
        QTest::addColumn<QString>("rhiBackend");
        QTest::addColumn<QString>("quickBackend");
        QTest::addColumn<QByteArray>("chosen");
        QTest::newRow("chosen") << QString() << QString() << QByteArray("renderer software");
        QTest::newRow("OpenGL named")
            << QStringLiteral("opengl") << QString() << QByteArray("renderer default");
        QTest::newRow("software named")
            << QString() << QStringLiteral("software") << QByteArray("renderer software");
    }
    void windowRendersSomething() {
        QFETCH(QString, rhiBackend);
        QFETCH(QString, quickBackend);
        QFETCH(QByteArray, chosen);
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (run under xvfb-run)");
        }
        const QString shot = QStringLiteral(OVALIN_BINARY_DIR "/ovalin-screenshot.png");
        QFile::remove(shot);

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OVALIN_SCREENSHOT_PATH"), shot);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ovalin.app.renderer.debug=true"));
        // The first frame is announced on standard output; the mappings are read then.
        env.insert(QStringLiteral("OVALIN_FIRST_FRAME_PROBE"), QStringLiteral("1"));
        env.remove(QStringLiteral("QMLSCENE_DEVICE"));
        env.remove(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
        if (quickBackend.isEmpty()) {
            env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        } else {
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), quickBackend);
        }
        if (rhiBackend.isEmpty()) {
            env.remove(QStringLiteral("QSG_RHI_BACKEND"));
        } else {
            env.insert(QStringLiteral("QSG_RHI_BACKEND"), rhiBackend);
        }
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"), {});
        QVERIFY2(app.waitForStarted(10000), "ovalin did not start");
        QByteArray output;
        QByteArray maps;
        QDeadlineTimer firstFrame(60000);
        while (!output.contains("first-frame") && app.state() == QProcess::Running &&
               !firstFrame.hasExpired()) {
            app.waitForReadyRead(100);
            output += app.readAll();
        }
        if (output.contains("first-frame")) {
            // `ovalin` went on as ovalin-window in the same process.
            maps = OpenGlDriverMaps::mapsOf(QString::number(app.processId()));
        }
        QVERIFY2(app.waitForFinished(60000), "ovalin did not finish its screenshot");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        output += app.readAll();
        QVERIFY2(!maps.isEmpty(), output.constData());
        const QStringList drivers = OpenGlDriverMaps::driversIn(maps);
        if (quickBackend == QLatin1String("software")) {
            QVERIFY2(drivers.isEmpty(),
                     qPrintable(QStringLiteral("OpenGL loaded for the software renderer named: ") +
                                drivers.join(QLatin1Char(' '))));
        } else {
            QVERIFY2(!drivers.isEmpty(), "no OpenGL driver was asked"); // the check sees what it looks for
        }
        QVERIFY2(app.exitCode() == 0, output.constData());
        QVERIFY2(output.contains(chosen), output.constData());

        QImage image(shot);
        QVERIFY2(!image.isNull(), "no screenshot was written");
        // A phone-shaped portrait window.
        QVERIFY(image.height() > image.width());

        // Blank means one flat colour: count distinct colours on a coarse grid.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() > 8, "the window looks blank");
    }
};

QTEST_GUILESS_MAIN(tst_Screenshot)
#include "tst_Screenshot.moc"
