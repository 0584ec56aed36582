// The camera picker on a machine without a camera (this one), with access refused, and a shot turned
// upright; the photo picker and the camera picker opened from the chat screen stage what they deliver.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/media/CameraPickerCoordinator.h"
#include "ui/media/OrloBitmapHelper.h"
#include "ui/media/PhotoPickerCoordinator.h"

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
};

QTEST_MAIN(tst_CameraPickerViews)
#include "tst_CameraPickerViews.moc"
