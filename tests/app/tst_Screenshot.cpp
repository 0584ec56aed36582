// Starts the real program under an X server, lets it grab its own window and checks the picture is not blank:
// on Xvfb (no direct rendering) with the software renderer it chooses, and with OpenGL when named.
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
        QTest::addColumn<QByteArray>("chosen");
        QTest::newRow("chosen") << QString() << QByteArray("renderer software");
        QTest::newRow("OpenGL named") << QStringLiteral("opengl") << QByteArray("renderer default");
    }
    void windowRendersSomething() {
        QFETCH(QString, rhiBackend);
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
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.remove(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
        if (rhiBackend.isEmpty()) {
            env.remove(QStringLiteral("QSG_RHI_BACKEND"));
        } else {
            env.insert(QStringLiteral("QSG_RHI_BACKEND"), rhiBackend);
        }
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"), {});
        QVERIFY2(app.waitForStarted(10000), "ovalin did not start");
        QVERIFY2(app.waitForFinished(60000), "ovalin did not finish its screenshot");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        const QByteArray output = app.readAll();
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
