// The painted viewfinder (the camera preview under the software renderer) converts frames on the
// processor: on X11, where Qt's own frame conversion would make an OpenGL context of its own, no OpenGL
// driver is loaded for it, and the frame is converted off the GUI thread.
#include "ui/media/CameraViewfinderView.h"

#include "OpenGlDriverMaps.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

class tst_CameraViewfinderView : public QObject {
    Q_OBJECT

private slots:
    void framesAreConvertedWithoutOpenGl() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        }
        QVERIFY2(OpenGlDriverMaps::driversIn(OpenGlDriverMaps::mapsOf()).isEmpty(),
                 "an OpenGL driver was loaded before the test");
        CameraViewfinderView finder;
        // YUYV, as webcams give: one grey picture.
        QVideoFrameFormat format(QSize(64, 48), QVideoFrameFormat::Format_YUYV);
        format.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
        format.setColorRange(QVideoFrameFormat::ColorRange_Full);
        QVideoFrame frame(format);
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int y = 0; y < 48; ++y) {
            std::fill_n(frame.bits(0) + y * frame.bytesPerLine(0), 64 * 2, uchar(128));
        }
        frame.unmap();
        QSignalSpy pictured(&finder, &CameraViewfinderView::hasPictureChanged);
        finder.videoSink()->setVideoFrame(frame);
        // Not converted in the call: the worker does it.
        QCOMPARE(pictured.count(), 0);
        QTRY_COMPARE(pictured.count(), 1);
        QVERIFY(finder.hasPicture());
        const QStringList drivers = OpenGlDriverMaps::driversIn(OpenGlDriverMaps::mapsOf());
        QVERIFY2(drivers.isEmpty(), qPrintable(QStringLiteral("loaded: ") + drivers.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(tst_CameraViewfinderView)
#include "tst_CameraViewfinderView.moc"
