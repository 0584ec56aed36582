// The camera picker on a machine without a camera (this one), with access refused, and a shot turned
// upright; the photo picker and the camera picker opened from the chat screen stage what they deliver.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/media/CameraPickerCoordinator.h"
#include "ui/media/CameraViewfinderView.h"
#include "ui/media/OrloBitmapHelper.h"
#include "ui/media/PhotoPickerCoordinator.h"

#include <QDir>
#include <QFile>
#include <QMediaCaptureSession>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {
// Drives the camera and photo pickers from their coordinators up to the chat screen, without a
// real camera. A test-only availability setting chooses which camera page appears, and cleanup
// takes it back after each test. The middle tests cover the painted viewfinder and the handling of
// a shot, the last two open sheets through the ContentViewController and read the result from the
// store. Picked media reaches the store after the sheet has been told to close, so those checks
// wait with QTRY.
const QSize kWindow(430, 932);
}

class tst_CameraPickerViews : public QObject {
    Q_OBJECT

    bool visible(ViewDriver &d, const char *name) const {
        QQuickItem *item = d.find(QString::fromLatin1(name));
        return item && item->isVisible();
    }

private slots:
    // QtTest calls this after each test and each data row, also when a check has failed and
    // returned early. The setting is static, so it would otherwise leak into the next test.
    void cleanup() { CameraPickerCoordinator::setAvailabilityForTests(std::nullopt); }

    // With both flags false the page explains itself and offers no way to the settings, as they
    // could not help.
    void noCameraShowsOnlyClose() {
        CameraPickerCoordinator::setAvailabilityForTests(CameraPickerCoordinator::Availability{false, false});
        ViewDriver d;
        QVERIFY2(d.load(QStringLiteral("CameraPickerRepresentable"), {}, QSize(390, 600)),
                 qPrintable(d.errors()));
        // The signal is looked up by name at run time, because the loaded view has no C++ class
        // here to take a member pointer from.
        QSignalSpy closed(d.view(), SIGNAL(closeRequested()));
        QVERIFY(visible(d, "cameraUnavailablePage"));
        QCOMPARE(d.find(QStringLiteral("cameraUnavailableText"))->property("text").toString(),
                 QStringLiteral("Camera is not available on this device."));
        QVERIFY(!visible(d, "cameraUnavailableSettings"));
        QVERIFY(visible(d, "cameraUnavailableClose"));
        QVERIFY(d.click(QStringLiteral("cameraUnavailableClose")));
        QCOMPARE(closed.count(), 1);
    }

    void thisMachineHasNoCamera() {
        // Tests run without a camera; the page is what a user without one sees.
        const CameraPickerCoordinator::Availability a = CameraPickerCoordinator::systemAvailability();
        CameraPickerCoordinator c;
        QCOMPARE(c.showsCamera(), a.cameraAvailable);
        QCOMPARE(c.isPermissionDenied(), a.cameraAvailable);
    }

    // Both flags set: there is a camera, but its use is refused. Unlike the page without a camera,
    // this one also leads to the settings.
    void refusedAccessOffersSettingsThenClose() {
        CameraPickerCoordinator::setAvailabilityForTests(CameraPickerCoordinator::Availability{true, true});
        ViewDriver d;
        QVERIFY2(d.load(QStringLiteral("CameraPickerRepresentable"), {}, QSize(390, 600)),
                 qPrintable(d.errors()));
        QCOMPARE(d.find(QStringLiteral("cameraUnavailableText"))->property("text").toString(),
                 QStringLiteral("Camera access is denied. Enable Camera in Settings."));
        QQuickItem *icon = d.find(QStringLiteral("cameraUnavailableIcon"));
        QQuickItem *text = d.find(QStringLiteral("cameraUnavailableText"));
        QQuickItem *settings = d.find(QStringLiteral("cameraUnavailableSettings"));
        QQuickItem *close = d.find(QStringLiteral("cameraUnavailableClose"));
        QVERIFY(settings->isVisible() && close->isVisible());
        // Compares the centres to fix the order from top to bottom: icon, text, settings, close.
        QVERIFY(ViewDriver::centerOf(icon).y() < ViewDriver::centerOf(text).y());
        QVERIFY(ViewDriver::centerOf(text).y() < ViewDriver::centerOf(settings).y());
        QVERIFY(ViewDriver::centerOf(settings).y() < ViewDriver::centerOf(close).y());
        QSignalSpy closed(d.view(), SIGNAL(closeRequested()));
        QVERIFY(d.click(QStringLiteral("cameraUnavailableSettings")));
        // A count of 0 alone would also pass with a spy that hears nothing; the click on close
        // below shows that it does hear.
        QCOMPARE(closed.count(), 0); // the page stays
        QVERIFY(d.click(QStringLiteral("cameraUnavailableClose")));
        QCOMPARE(closed.count(), 1);
    }

    // The headless tests draw with the software renderer, which VideoOutput cannot draw into; there the
    // camera picker sends the frames to a viewfinder that paints them. A capture session takes it as its
    // output, and it shows each frame filling it, cropped; it keeps the last picture when frames stop.
    void withoutOpenGlTheViewfinderPaintsTheFrames() {
        ViewDriver d;
        QVERIFY2(d.loadSource(
                     "import QtQuick\nimport QtMultimedia\nimport Ovalin\n"
                     "Item {\n"
                     "  property alias session: session\n"
                     "  CaptureSession { id: session; videoOutput: finder }\n"
                     "  CameraViewfinderView { id: finder; objectName: \"finder\"; anchors.fill: parent }\n"
                     "}\n",
                     {}, QSize(390, 600)),
                 qPrintable(d.errors()));
        // The rest of the test is about the software path, so it stops here if another renderer is
        // in use.
        QTRY_COMPARE(d.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        auto *painted = qobject_cast<CameraViewfinderView *>(d.find(QStringLiteral("finder")));
        QVERIFY(painted);
        auto *session = d.view()->property("session").value<QMediaCaptureSession *>();
        QVERIFY(session);
        // The session must deliver into the viewfinder's own sink; the frame below is handed
        // straight to that sink, as no camera feeds the session.
        QCOMPARE(session->videoSink(), painted->videoSink());
        QVERIFY(!painted->hasPicture());

        // A landscape frame, left half red and right half blue, into a portrait viewfinder: the middle
        // of the frame fills it, so both halves show either side of the centre line.
        QVideoFrame frame(QVideoFrameFormat(QSize(640, 480), QVideoFrameFormat::Format_BGRX8888));
        // The pixel memory may be written only between map and unmap, and unmap has to come before
        // the frame is passed on.
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int y = 0; y < 480; ++y) {
            // Rows are found by bytesPerLine and not by 640 * 4, because a frame may pad its rows.
            uchar *line = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < 640; ++x) {
                const bool red = x < 320;
                line[4 * x] = red ? 0 : 255;     // blue
                line[4 * x + 1] = 0;             // green
                line[4 * x + 2] = red ? 255 : 0; // red
                line[4 * x + 3] = 255;
            }
        }
        frame.unmap();
        // Set up before the frame is sent, so the signal cannot be missed.
        QSignalSpy pictured(painted, &CameraViewfinderView::hasPictureChanged);
        painted->videoSink()->setVideoFrame(frame);
        // Converted on the viewfinder's worker, shown once back on this thread.
        QTRY_COMPARE(pictured.count(), 1);
        QVERIFY(painted->hasPicture());
        // Grabs the window anew at each call. Scene positions serve directly as pixel positions,
        // which holds at a device pixel ratio of 1.
        const auto colourAt = [&](QPointF p) {
            const QImage shot = d.window()->grabWindow();
            return shot.pixelColor(painted->mapToScene(p).toPoint());
        };
        const qreal w = painted->width();
        const qreal h = painted->height();
        // To cover 390 x 600 the frame is scaled by 1.25 to 800 x 600, with 205 cut off each side.
        // 40 units left of the centre is then frame column 288, which is red, and 40 to the right
        // is column 352, which is blue.
        QTRY_COMPARE(colourAt({w / 2 - 40, h / 2}), QColor(Qt::red));
        QCOMPARE(colourAt({w / 2 + 40, h / 2}), QColor(Qt::blue));
        // The corners prove that nothing is left uncovered: x = 2 shows frame column 165 and x = w
        // - 3 shows column 473, still on their own sides of 320.
        QCOMPARE(colourAt({2, 2}), QColor(Qt::red));
        QCOMPARE(colourAt({w - 3, h - 3}), QColor(Qt::blue));
        // An empty frame stands for a stopped stream: it must neither clear the picture nor signal
        // a change.
        painted->videoSink()->setVideoFrame(QVideoFrame());
        QCOMPARE(colourAt({w / 2 - 40, h / 2}), QColor(Qt::red));
        QCOMPARE(pictured.count(), 1);
    }

    void croppedFillCentresAndCovers_data() {
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<QSizeF>("source");
        QTest::addColumn<QRectF>("drawn");
        // The larger of the two ratios wins: 600 / 480 = 1.25 beats 390 / 640, giving 800 x 600,
        // and (390 - 800) / 2 = -205 centres it.
        QTest::newRow("wide into tall") << QSizeF(390, 600) << QSizeF(640, 480) << QRectF(-205, 0, 800, 600);
        // Here the width decides: 400 / 100 = 4 makes 400 x 800, and (100 - 800) / 2 = -350.
        QTest::newRow("tall into wide") << QSizeF(400, 100) << QSizeF(100, 200) << QRectF(0, -350, 400, 800);
        QTest::newRow("same shape") << QSizeF(200, 100) << QSizeF(400, 200) << QRectF(0, 0, 200, 100);
        // An empty size on either side gives an empty rectangle, so a caller has nothing to draw
        // and no ratio is taken from a zero size.
        QTest::newRow("empty target") << QSizeF(0, 100) << QSizeF(400, 200) << QRectF();
        QTest::newRow("empty picture") << QSizeF(200, 100) << QSizeF(0, 0) << QRectF();
    }
    void croppedFillCentresAndCovers() {
        QFETCH(QSizeF, target);
        QFETCH(QSizeF, source);
        QFETCH(QRectF, drawn);
        QCOMPARE(CameraViewfinderView::croppedFill(target, source), drawn);
    }

    void aShotComesUprightAndBounded() {
        CameraPickerCoordinator c;
        QSignalSpy picked(&c, &CameraPickerCoordinator::pickImage);
        QSignalSpy finished(&c, &CameraPickerCoordinator::finished);
        QImage shot(4032, 3024, QImage::Format_RGB32);
        shot.fill(Qt::gray);
        // The sensor's picture lies on its side and carries a rotation, which has to be applied to
        // the pixels before the image is handed out.
        c.didCapture(OrloBitmapHelper::withTransformation(shot, QImageIOHandler::TransformationRotate90));
        c.didCapture(shot); // one shot per sheet
        QCOMPARE(picked.count(), 1);
        // Turned, the shot is 3024 x 4032. Bringing the long side down to 2048 makes the short one
        // 3024 * 2048 / 4032 = 1536.
        QCOMPARE(picked.first().first().value<QImage>().size(), QSize(1536, 2048));
        QCOMPARE(finished.count(), 1);
        // A new coordinator, because the first has already delivered its one shot. Cancelling
        // finishes without an image.
        CameraPickerCoordinator cancelled;
        QSignalSpy none(&cancelled, &CameraPickerCoordinator::pickImage);
        QSignalSpy done(&cancelled, &CameraPickerCoordinator::finished);
        cancelled.cancel();
        QCOMPARE(none.count(), 0);
        QCOMPARE(done.count(), 1);
    }

    void chatScreenStagesPickedPhotosAndClosesThePages() {
        CameraPickerCoordinator::setAvailabilityForTests(CameraPickerCoordinator::Availability{false, false});
        StoreRig rig;
        QVERIFY(rig.ready());
        // Built after the rig and so destroyed before it, which keeps the store alive for as long
        // as the view uses it.
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ContentView"), {}, kWindow), qPrintable(d.errors()));
        auto *controller = d.view()->property("controller").value<ContentViewController *>();

        QVERIFY(controller->presentSheetNamed(QStringLiteral("cameraPicker")));
        d.settle();
        QTRY_VERIFY(visible(d, "cameraUnavailableClose"));
        // The card has to rest on the window's bottom edge before the click, or the button would
        // still be moving under it.
        QTRY_VERIFY(qAbs(d.find(QStringLiteral("sheetCard"))->y() -
                         (kWindow.height() - d.find(QStringLiteral("sheetCard"))->height())) < 0.5);
        QVERIFY(d.click(QStringLiteral("cameraUnavailableClose")));
        QCOMPARE(controller->activeSheetId(), QString());

        QTemporaryDir dir;
        QList<QUrl> urls;
        for (int i = 1; i <= 3; ++i) {
            // Widths of 100, 200 and 300 tell the pictures apart once they are staged.
            QImage image(100 * i, 50, QImage::Format_RGB32);
            image.fill(Qt::blue);
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            QVERIFY(image.save(path));
            urls << QUrl::fromLocalFile(path);
        }
        QVERIFY(controller->presentSheetNamed(QStringLiteral("photoPicker")));
        d.settle();
        QQuickItem *picker = nullptr;
        // The assignment is the condition: the search is repeated until the page exists, and the
        // pointer is kept for the next line.
        QTRY_VERIFY((picker = d.find(QStringLiteral("photoPickerRepresentable"))));
        auto *coordinator = picker->property("coordinator").value<PhotoPickerCoordinator *>();
        QVERIFY(coordinator);
        QCOMPARE(coordinator->selectionLimit(), 6);
        // Hands the files over as a chooser would, without opening one.
        QVERIFY(coordinator->didFinishPicking(urls));
        // The images arrive later than the call returns, and dir must keep the files until then.
        QTRY_COMPARE(rig.store().pendingAttachments().size(), 3);
        QCOMPARE(rig.store().pendingAttachments().at(0).image.width(), 100);
        QCOMPARE(rig.store().pendingAttachments().at(2).image.width(), 300);
        // Delivering the pick also closes the sheet, with no click on a close button.
        QTRY_COMPARE(controller->activeSheetId(), QString());
    }

    // Without a desktop chooser (the tests have none) each picker opens the in-window panel in the
    // user's own folder: photos in Pictures, up to six at once, staged in picking order; a video in
    // Videos; a file in Documents; the pairing photo in Pictures. A cancelled pick stages nothing.
    void pickersOpenInTheUsersFoldersAndStageWhatIsTapped() {
        CameraPickerCoordinator::setAvailabilityForTests(CameraPickerCoordinator::Availability{false, false});
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // Puts HOME back on any way out, including a failed check. It is declared after the
        // temporary folder and so runs before that folder is removed.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
        QDir h(home.path());
        for (const char *folder : {"Pictures", "Videos", "Documents"})
            QVERIFY(h.mkpath(QString::fromLatin1(folder)));
        // Seven camera-sized photos, told apart by their heights; their loads take a moment.
        for (int i = 1; i <= 7; ++i) {
            // Heights run from 1600 to 2200 at the same width, so they keep their order after
            // scaling: at 2048 wide, p1 is about 1092 high and p6 about 1434.
            QImage image(3000, 1500 + 100 * i, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(h.filePath(QStringLiteral("Pictures/p%1.jpg").arg(i)), "JPEG", 80));
        }
        // The content is no real video; picking and staging look only at the file and its name
        // here.
        for (const char *file : {"Videos/clip.mp4", "Documents/notes.txt"}) {
            QFile f(h.filePath(QString::fromLatin1(file)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not much") > 0);
        }

        // Staging has to work with no pairing and no connection.
        StoreRig rig({.paired = false, .connect = false});
        QVERIFY(rig.ready());
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ContentView"), {}, kWindow), qPrintable(d.errors()));
        auto *controller = d.view()->property("controller").value<ContentViewController *>();
        // False both when the panel is closed and when it does not exist, so it can be asked at
        // any time.
        const auto opened = [&](const char *panel) {
            QObject *p = d.findObject(QString::fromLatin1(panel));
            return p && p->property("opened").toBool();
        };
        const auto folderShown = [&] {
            QQuickItem *folder = d.find(QStringLiteral("filePickerFolder"));
            return folder ? folder->property("text").toString() : QString();
        };
        // Rows appear some time after the panel opens, hence the wait. The result is false if the
        // row never comes or the click fails.
        const auto tapRow = [&](const QString &name) {
            QQuickItem *row = nullptr;
            if (!QTest::qWaitFor([&] { return (row = d.find(QStringLiteral("filePickerRow_") + name)); }))
                return false;
            ViewDriver::placeNow(row);
            return d.click(row);
        };
        // Gives -1 for a row that is not there, 0 for one not picked, and otherwise its place in
        // the tapping order, starting at 1.
        const auto pickNumber = [&](const QString &name) {
            QQuickItem *row = d.find(QStringLiteral("filePickerRow_") + name);
            return row ? row->property("pickNumber").toInt() : -1;
        };

        // Photos: six of seven, in the order tapped; the seventh is refused.
        QVERIFY(controller->presentSheetNamed(QStringLiteral("photoPicker")));
        QTRY_VERIFY(opened("photoPickerPanel"));
        QCOMPARE(folderShown(), QStringLiteral("Pictures"));
        // Deliberately not in name order, so staging by name or by the time a load finishes would
        // be noticed.
        const QList<int> order{3, 1, 2, 6, 5, 4};
        for (int i : order)
            QVERIFY(tapRow(QStringLiteral("p%1.jpg").arg(i)));
        QCOMPARE(pickNumber(QStringLiteral("p3.jpg")), 1);
        QCOMPARE(pickNumber(QStringLiteral("p4.jpg")), 6);
        // The tap itself goes through, so tapRow is true; the refusal shows only in the number,
        // which stays 0 with six already picked.
        QVERIFY(tapRow(QStringLiteral("p7.jpg")));
        QCOMPARE(pickNumber(QStringLiteral("p7.jpg")), 0);
        QVERIFY(d.click(QStringLiteral("filePickerAttach")));
        // The sheet closes at once, as a picker does; the photos are loaded after it has gone.
        QCOMPARE(controller->activeSheetId(), QString());
        // The page and its panel are really destroyed, so the loads awaited next must not depend
        // on them.
        QTRY_VERIFY(!d.find(QStringLiteral("photoPickerRepresentable")));
        QVERIFY(!d.findObject(QStringLiteral("photoPickerPanel")));
        QTRY_COMPARE(rig.store().pendingAttachments().size(), 6);
        for (int k = 0; k < order.size(); ++k) {
            const QImage &image = rig.store().pendingAttachments().at(k).image;
            QVERIFY(image.width() <= 2048 && image.height() <= 2048); // redrawn smaller
            if (k > 0) {
                const QImage &previous = rig.store().pendingAttachments().at(k - 1).image;
                // Neighbours are compared: the height must grow exactly where the tapped number
                // grows. For 3 then 1 both sides are false, for 1 then 2 both are true.
                QCOMPARE(previous.height() < image.height(), order.at(k - 1) < order.at(k));
            }
        }

        // A cancelled pick changes nothing.
        const auto before = rig.store().pendingAttachments();
        QVERIFY(controller->presentSheetNamed(QStringLiteral("photoPicker")));
        QTRY_VERIFY(opened("photoPickerPanel"));
        QVERIFY(tapRow(QStringLiteral("p7.jpg")));
        QVERIFY(d.click(QStringLiteral("filePickerCancel")));
        QTRY_COMPARE(controller->activeSheetId(), QString());
        QCOMPARE(rig.store().pendingAttachments().size(), before.size());
        QVERIFY(!rig.store().hasPendingVideo() && !rig.store().hasPendingFile());

        // A video: one tap is the pick; the copy is the app's own.
        QVERIFY(controller->presentSheetNamed(QStringLiteral("videoPicker")));
        QTRY_VERIFY(opened("photoPickerPanel"));
        QCOMPARE(folderShown(), QStringLiteral("Videos"));
        // With a single pick there is nothing to gather, so the button that confirms several is
        // hidden.
        QVERIFY(!d.find(QStringLiteral("filePickerAttach"))->isVisible());
        QVERIFY(tapRow(QStringLiteral("clip.mp4")));
        QTRY_VERIFY(rig.store().hasPendingVideo());
        const QUrl video = rig.store().pendingVideo()->sourceUrl;
        // The staged name differs from clip.mp4, which shows that the store points at the copy and
        // not at the user's file; the ending is kept.
        QVERIFY(video.fileName().startsWith(QLatin1String("ovalin_video_")));
        QVERIFY(video.fileName().endsWith(QLatin1String(".mp4")));
        QTRY_COMPARE(controller->activeSheetId(), QString());

        // A file, from the composer's importer.
        controller->setShowFileImporter(true);
        QTRY_VERIFY(opened("fileImporterPanel"));
        QCOMPARE(folderShown(), QStringLiteral("Documents"));
        QVERIFY(tapRow(QStringLiteral("notes.txt")));
        QTRY_VERIFY(rig.store().hasPendingFile());
        QCOMPARE(rig.store().pendingFile()->fileName, QStringLiteral("notes.txt"));
        // The importer is a flag on the controller and not a named sheet, so its closing is read
        // from showFileImporter.
        QTRY_VERIFY(!controller->showFileImporter());
        QVERIFY(!opened("fileImporterPanel"));
        // Cancelled, the importer keeps the staged file as it was.
        controller->setShowFileImporter(true);
        QTRY_VERIFY(opened("fileImporterPanel"));
        // Escape has to count as a cancel and also reset the flag, or the importer could not be
        // opened again by setting it.
        d.key(Qt::Key_Escape);
        QTRY_VERIFY(!controller->showFileImporter());
        QCOMPARE(rig.store().pendingFile()->fileName, QStringLiteral("notes.txt"));

        // The pairing photo, from the scanner's import button; a cancel leaves the scanner open.
        QVERIFY(controller->presentSheetNamed(QStringLiteral("qrScanner")));
        QTRY_VERIFY(d.find(QStringLiteral("qrImportPhoto")));
        // As with the camera sheet, the click waits until the card has stopped moving.
        QTRY_VERIFY(qAbs(d.find(QStringLiteral("sheetCard"))->y() -
                         (kWindow.height() - d.find(QStringLiteral("sheetCard"))->height())) < 0.5);
        QVERIFY(d.click(QStringLiteral("qrImportPhoto")));
        QTRY_VERIFY(opened("qrPhotoPickerPanel"));
        QCOMPARE(folderShown(), QStringLiteral("Pictures"));
        // Waits for a row so that the cancel hits a filled panel and not one still reading its
        // folder.
        QTRY_VERIFY(d.find(QStringLiteral("filePickerRow_p1.jpg")));
        QVERIFY(d.click(QStringLiteral("filePickerCancel")));
        QTRY_VERIFY(!opened("qrPhotoPickerPanel"));
        // Only the panel on top has gone; the scanner below it is still the active sheet.
        QCOMPARE(controller->activeSheetId(), QStringLiteral("qrScanner"));
        controller->sheetClosed();
    }
};

QTEST_MAIN(tst_CameraPickerViews)
#include "tst_CameraPickerViews.moc"
