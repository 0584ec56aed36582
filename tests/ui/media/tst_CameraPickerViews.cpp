// The camera picker on a machine without a camera (this one), with access refused, and a shot turned
// upright; the photo picker and the camera picker opened from the chat screen stage what they deliver.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/media/CameraPickerCoordinator.h"
#include "ui/media/OrloBitmapHelper.h"
#include "ui/media/PhotoPickerCoordinator.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QSize kWindow(430, 932);
}

class tst_CameraPickerViews : public QObject {
    Q_OBJECT

    bool visible(ViewDriver &d, const char *name) const {
        QQuickItem *item = d.find(QString::fromLatin1(name));
        return item && item->isVisible();
    }

private slots:
    void cleanup() { CameraPickerCoordinator::setAvailabilityForTests(std::nullopt); }

    void noCameraShowsOnlyClose() {
        CameraPickerCoordinator::setAvailabilityForTests(CameraPickerCoordinator::Availability{false, false});
        ViewDriver d;
        QVERIFY2(d.load(QStringLiteral("CameraPickerRepresentable"), {}, QSize(390, 600)),
                 qPrintable(d.errors()));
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
        QVERIFY(ViewDriver::centerOf(icon).y() < ViewDriver::centerOf(text).y());
        QVERIFY(ViewDriver::centerOf(text).y() < ViewDriver::centerOf(settings).y());
        QVERIFY(ViewDriver::centerOf(settings).y() < ViewDriver::centerOf(close).y());
        QSignalSpy closed(d.view(), SIGNAL(closeRequested()));
        QVERIFY(d.click(QStringLiteral("cameraUnavailableSettings")));
        QCOMPARE(closed.count(), 0); // the page stays
        QVERIFY(d.click(QStringLiteral("cameraUnavailableClose")));
        QCOMPARE(closed.count(), 1);
    }

    void aShotComesUprightAndBounded() {
        CameraPickerCoordinator c;
        QSignalSpy picked(&c, &CameraPickerCoordinator::pickImage);
        QSignalSpy finished(&c, &CameraPickerCoordinator::finished);
        QImage shot(4032, 3024, QImage::Format_RGB32);
        shot.fill(Qt::gray);
        c.didCapture(OrloBitmapHelper::withTransformation(shot, QImageIOHandler::TransformationRotate90));
        c.didCapture(shot); // one shot per sheet
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().value<QImage>().size(), QSize(1536, 2048));
        QCOMPARE(finished.count(), 1);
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
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ContentView"), {}, kWindow), qPrintable(d.errors()));
        auto *controller = d.view()->property("controller").value<ContentViewController *>();

        QVERIFY(controller->presentSheetNamed(QStringLiteral("cameraPicker")));
        d.settle();
        QTRY_VERIFY(visible(d, "cameraUnavailableClose"));
        QTRY_VERIFY(qAbs(d.find(QStringLiteral("sheetCard"))->y() -
                         (kWindow.height() - d.find(QStringLiteral("sheetCard"))->height())) < 0.5);
        QVERIFY(d.click(QStringLiteral("cameraUnavailableClose")));
        QCOMPARE(controller->activeSheetId(), QString());

        QTemporaryDir dir;
        QList<QUrl> urls;
        for (int i = 1; i <= 3; ++i) {
            QImage image(100 * i, 50, QImage::Format_RGB32);
            image.fill(Qt::blue);
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            QVERIFY(image.save(path));
            urls << QUrl::fromLocalFile(path);
        }
        QVERIFY(controller->presentSheetNamed(QStringLiteral("photoPicker")));
        d.settle();
        QQuickItem *picker = nullptr;
        QTRY_VERIFY((picker = d.find(QStringLiteral("photoPickerRepresentable"))));
        auto *coordinator = picker->property("coordinator").value<PhotoPickerCoordinator *>();
        QVERIFY(coordinator);
        QCOMPARE(coordinator->selectionLimit(), 6);
        QVERIFY(coordinator->didFinishPicking(urls));
        QTRY_COMPARE(rig.store().pendingAttachments().size(), 3);
        QCOMPARE(rig.store().pendingAttachments().at(0).image.width(), 100);
        QCOMPARE(rig.store().pendingAttachments().at(2).image.width(), 300);
        QTRY_COMPARE(controller->activeSheetId(), QString());
    }

    // The chat screen's pickers open in the user's own folders, never the working folder: photos (up
    // to six at once) in Pictures, a video in Videos, a file in Documents, and a pairing photo in
    // Pictures too. Without a desktop chooser (the tests have none) Qt's dialog shows the same plan.
    void pickersOpenInTheUsersFolders() {
        CameraPickerCoordinator::setAvailabilityForTests(CameraPickerCoordinator::Availability{false, false});
        for (const char *folder : {"Pictures", "Videos", "Documents"})
            QVERIFY(QDir::home().mkpath(QString::fromLatin1(folder)));
        StoreRig rig({.paired = false, .connect = false});
        QVERIFY(rig.ready());
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ContentView"), {}, kWindow), qPrintable(d.errors()));
        auto *controller = d.view()->property("controller").value<ContentViewController *>();
        const auto folderOf = [](QObject *dialog) {
            return QDir::cleanPath(dialog->property("currentFolder").toUrl().toLocalFile());
        };
        const auto home = [](const char *name) {
            return QDir::cleanPath(QDir::home().filePath(QString::fromLatin1(name)));
        };
        const int openFile = 0;  // FileDialog.OpenFile
        const int openFiles = 1; // FileDialog.OpenFiles
        struct Case {
            QString sheet, dialog;
            QString folder;
            int fileMode;
        };
        const QList<Case> cases{
            {"photoPicker", "photoPickerDialog", home("Pictures"), openFiles},
            {"videoPicker", "photoPickerDialog", home("Videos"), openFile},
        };
        for (const Case &c : cases) {
            QVERIFY(controller->presentSheetNamed(c.sheet));
            QObject *dialog = nullptr;
            QTRY_VERIFY((dialog = d.findObject(c.dialog)));
            QTRY_VERIFY2(dialog->property("visible").toBool(), qPrintable(c.sheet));
            QCOMPARE(folderOf(dialog), c.folder);
            QCOMPARE(dialog->property("fileMode").toInt(), c.fileMode);
            QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
            QTRY_COMPARE(controller->activeSheetId(), QString());
            QTRY_VERIFY(!d.findObject(c.dialog)); // gone with its sheet
        }

        // The file importer.
        controller->setShowFileImporter(true);
        QObject *importer = nullptr;
        QTRY_VERIFY((importer = d.findObject(QStringLiteral("fileImporter"))));
        QTRY_VERIFY(importer->property("visible").toBool());
        QCOMPARE(folderOf(importer), home("Documents"));
        QCOMPARE(importer->property("fileMode").toInt(), openFile);
        QVERIFY(QMetaObject::invokeMethod(importer, "reject"));
        QTRY_VERIFY(!controller->showFileImporter());

        // The pairing photo, from the scanner's import button.
        QVERIFY(controller->presentSheetNamed(QStringLiteral("qrScanner")));
        QTRY_VERIFY(d.find(QStringLiteral("qrImportPhoto")));
        QTRY_VERIFY(qAbs(d.find(QStringLiteral("sheetCard"))->y() -
                         (kWindow.height() - d.find(QStringLiteral("sheetCard"))->height())) < 0.5);
        QVERIFY(d.click(QStringLiteral("qrImportPhoto")));
        QObject *qrDialog = d.findObject(QStringLiteral("qrPhotoPickerDialog"));
        QVERIFY(qrDialog);
        QTRY_VERIFY(qrDialog->property("visible").toBool());
        QCOMPARE(folderOf(qrDialog), home("Pictures"));
        QCOMPARE(qrDialog->property("fileMode").toInt(), openFile);
        QVERIFY(QMetaObject::invokeMethod(qrDialog, "reject"));
        QTRY_VERIFY(!qrDialog->property("visible").toBool());
        controller->sheetClosed();
    }
};

QTEST_MAIN(tst_CameraPickerViews)
#include "tst_CameraPickerViews.moc"
