/*
 * Drives the studio's controller directly, without a view: drags are fed in as canvas points, and
 * haptics, timers and the photo library are fakes that record calls or are moved by hand. The
 * Studio fixture installs the fakes, opens a large photo and collects each attached image. Crop,
 * markup, tool and feedback checks read the state straight after the call. Attaching and saving
 * finish later, so those tests wait until the busy flag drops or the result arrives before they
 * look at what was delivered.
 */
#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakePhotoLibrary.h"
#include "platform/OrloFakeTimerSource.h"
#include "records/OrloI18n.h"
#include "ui/media/ImagePreviewCropSheetController.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using Impact = OrloHaptics::Impact;
// A margin of 20 at either side leaves 390 - 40 = 350 of width. The height follows as 350 x 1536 /
// 2048 = 262.5, centred at (600 - 262.5) / 2 = 168.75.
const QSizeF kCanvas(390, 600); // the 2048 x 1536 picture fits into (20, 168.75, 350, 262.5)

// Larger than the studio's working copy by default, so opening it has to scale it down.
QImage photo(int w = 4000, int h = 3000) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    return image;
}

struct Studio {
    // The fakes are in place before open(), so nothing the studio does from then on reaches real
    // ones. Without attach the callback is empty. With it, the callback holds this, so a Studio
    // must stay where it was built.
    Studio(bool attach = true) {
        haptics = std::make_shared<OrloFakeHaptics>();
        OrloHaptics::setCurrent(haptics);
        timers = std::make_shared<OrloFakeTimerSource>();
        library = std::make_shared<OrloFakePhotoLibrary>();
        c.setTimerSource(timers);
        c.setPhotoLibrary(library);
        c.open(photo(), attach,
               attach ? std::function<void(const QImage &)>([this](const QImage &i) { applied.append(i); })
                      : nullptr);
    }
    // The current haptics are static and would otherwise outlive the test that set them.
    ~Studio() { OrloHaptics::setCurrent(nullptr); }

    // Sends steps + 1 changes, the first on the starting point itself, and then the end at the
    // place of the last change. The default gives nine changes.
    void drag(QPointF from, QPointF to, int steps = 8) {
        for (int i = 0; i <= steps; ++i) {
            c.canvasDragChanged(from, from + (to - from) * (double(i) / steps), kCanvas);
        }
        c.canvasDragEnded(from, to, kCanvas);
    }

    std::shared_ptr<OrloFakeHaptics> haptics;
    std::shared_ptr<OrloFakeTimerSource> timers;
    std::shared_ptr<OrloFakePhotoLibrary> library;
    QList<QImage> applied;
    // Declared last and so destroyed first, while the list its callback appends to still exists.
    ImagePreviewCropSheetController c;
};

} // namespace

class tst_ImagePreviewCropSheetController : public QObject {
    Q_OBJECT

private slots:
    void opensOnAnUprightBoundedCopy() {
        Studio s;
        // The longer side is brought to 2048 and the other follows: 3000 x 2048 / 4000 = 1536.
        QCOMPARE(s.c.normalizedSource().size(), QSize(2048, 1536));
        QCOMPARE(s.c.rotatedImageDimensions(), QSizeF(2048, 1536));
        QCOMPARE(s.c.normCrop(), QRectF(0, 0, 1, 1));
        QCOMPARE(s.c.activeToolName(), QStringLiteral("crop"));
        QVERIFY(s.c.allowAttachCrop());
    }

    void ratiosAndTurns() {
        Studio s;
        s.c.applyAspectRatio(QStringLiteral("square"));
        // The height of 1536 is the side of the square: 1536 / 2048 = 0.75 of the width, with the
        // remaining 0.25 split evenly into 0.125 at the left and right.
        QCOMPARE(s.c.normCrop(), QRectF(0.125, 0, 0.75, 1));
        s.c.rotateClockwise();
        QCOMPARE(s.c.rotationDeg(), 90);
        QCOMPARE(s.c.aspectRatioName(), QStringLiteral("square"));
        QCOMPARE(s.c.rotatedImageDimensions(), QSizeF(1536, 2048));
        s.c.applyAspectRatio(QStringLiteral("fourThree"));
        s.c.rotateClockwise();
        // A square is still a square after a turn, but 4:3 becomes 3:4, so the ratio falls back to
        // free.
        QCOMPARE(s.c.aspectRatioName(), QStringLiteral("free"));
        // Two ratio choices and two turns, one light tap each.
        QCOMPARE(s.haptics->count(Impact::Light), 4);
        s.c.rotateClockwise();
        s.c.rotateClockwise();
        // The fourth turn in all, so the angle wraps from 270 to 0.
        QCOMPARE(s.c.rotationDeg(), 0);
    }

    void turnsRemapMarkup() {
        Studio s;
        s.c.selectTool(QStringLiteral("pen"));
        // A tap at unit (0.2, 0.7): (20 + 70, 168.75 + 183.75).
        s.drag(QPointF(90, 352.5), QPointF(90, 352.5), 1);
        QCOMPARE(s.c.markupCount(), 1);
        // Two changes and the end came at the same place, yet only one point is kept.
        QCOMPARE(s.c.markupItems().first().points.size(), 1);
        s.c.rotateClockwise();
        const QPointF p = s.c.markupItems().first().points.first();
        // A clockwise turn takes (x, y) to (1 - y, x), so (0.2, 0.7) lands on (0.3, 0.2) and the
        // mark stays on the same detail of the picture.
        QVERIFY(qAbs(p.x() - 0.3) < 1e-9 && qAbs(p.y() - 0.2) < 1e-9);
    }

    void resetKeepsToolAndColour() {
        Studio s;
        s.c.selectTool(QStringLiteral("arrow"));
        s.c.selectColor(1);
        s.drag(QPointF(100, 250), QPointF(200, 300));
        QCOMPARE(s.c.markupCount(), 1);
        s.c.rotateClockwise();
        s.c.applyAspectRatio(QStringLiteral("square"));
        // The mark, the turn and the ratio above give the reset something to undo in each of
        // these.
        s.c.resetEdits();
        QCOMPARE(s.c.markupCount(), 0);
        QCOMPARE(s.c.rotationDeg(), 0);
        QCOMPARE(s.c.normCrop(), QRectF(0, 0, 1, 1));
        QCOMPARE(s.c.aspectRatioName(), QStringLiteral("free"));
        QCOMPARE(s.c.activeToolName(), QStringLiteral("arrow"));
        QCOMPARE(s.c.selectedColorIndex(), 1);
        QCOMPARE(s.c.currentColor(), QColor(250, 204, 21));
    }

    void undoClearAndToolChips() {
        Studio s;
        // Counts impacts of every strength, so a tap of any kind from the two calls below would
        // show.
        const int before = int(s.haptics->impacts.size());
        s.c.undoLastMarkupItem();               // empty: nothing, no haptic
        s.c.selectTool(QStringLiteral("crop")); // already active: nothing
        QCOMPARE(int(s.haptics->impacts.size()), before);
        s.c.selectTool(QStringLiteral("rect"));
        s.drag(QPointF(100, 250), QPointF(150, 300));
        s.drag(QPointF(160, 250), QPointF(250, 350));
        QCOMPARE(s.c.markupCount(), 2);
        s.c.undoLastMarkupItem();
        QCOMPARE(s.c.markupCount(), 1);
        // A tool change drops the stroke under way, finished items stay.
        s.c.canvasDragChanged(QPointF(100, 250), QPointF(120, 260), kCanvas);
        // Only a change was sent and no end, so the stroke is still open when the tool is
        // switched.
        QVERIFY(s.c.isDrawingMarkup());
        s.c.selectTool(QStringLiteral("pen"));
        QVERIFY(!s.c.isDrawingMarkup());
        QVERIFY(s.c.activeStrokePoints().isEmpty());
        QCOMPARE(s.c.markupCount(), 1);
        s.c.clearMarkupItems();
        QCOMPARE(s.c.markupCount(), 0);
    }

    // Each row gives a drag, the number of items it should leave and the number of points in the
    // first one.
    void annotationDrags_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("points");
        QTest::newRow("pen tap is a dot") << "pen" << QPointF(150, 300) << QPointF(150, 300) << 1 << 1;
        // Steps of 0.2 are too short to be sampled, but the release still adds the end: the start
        // and the end make two points.
        QTest::newRow("pen short release adds the end")
            << "pen" << QPointF(150, 300) << QPointF(151.6, 300) << 1 << 2;
        // Steps of 12.5 are each sampled: the start and eight more make nine. The release on the
        // last of them adds nothing.
        QTest::newRow("pen stroke samples") << "pen" << QPointF(100, 300) << QPointF(200, 300) << 1 << 9;
        QTest::newRow("arrow tap leaves nothing")
            << "arrow" << QPointF(150, 300) << QPointF(150, 300) << 0 << 0;
        QTest::newRow("rect 3 x 3 stored") << "rect" << QPointF(150, 300) << QPointF(153, 303) << 1 << 2;
        // The row above keeps 3 x 3, so one side of 2 is enough to drop the shape.
        QTest::newRow("rect 2 x 3 dropped") << "rect" << QPointF(150, 300) << QPointF(152, 303) << 0 << 0;
        // The picture begins at x = 20, so 12 is 8 outside and still accepted, while the 8 of the
        // next row is 12 outside and ignored.
        QTest::newRow("starts 8 outside") << "circle" << QPointF(12, 300) << QPointF(100, 350) << 1 << 2;
        QTest::newRow("starts 12 outside") << "circle" << QPointF(8, 300) << QPointF(100, 350) << 0 << 0;
    }
    void annotationDrags() {
        QFETCH(QString, tool);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, items);
        QFETCH(int, points);
        Studio s;
        s.c.selectTool(tool);
        s.drag(from, to);
        QCOMPARE(s.c.markupCount(), items);
        if (items > 0) {
            QCOMPARE(int(s.c.markupItems().first().points.size()), points);
            for (const QPointF &p : s.c.markupItems().first().points) {
                QVERIFY(p.x() >= 0 && p.x() <= 1 && p.y() >= 0 && p.y() <= 1);
            }
        }
        if (QTest::currentDataTag() == QByteArray("starts 8 outside")) {
            // The start is pulled onto the picture's edge instead of being stored as a negative
            // fraction.
            QCOMPARE(s.c.markupItems().first().points.first().x(), 0.0);
        }
        // Holds for dropped drags too: none may leave a stroke open behind it.
        QVERIFY(!s.c.isDrawingMarkup());
        QVERIFY(s.c.activeStrokePoints().isEmpty());
    }

    void cropDragsWorkFromTheStart() {
        Studio s;
        // Pull the top-left corner (20, 168.75) in by 35 and 26.25 points: 0.1 of each side.
        s.c.canvasDragChanged(QPointF(22, 170), QPointF(22, 170), kCanvas);
        QCOMPARE(s.c.activeDragHandleName(), QStringLiteral("tl"));
        s.c.canvasDragChanged(QPointF(22, 170), QPointF(40, 180), kCanvas);
        // Each change is measured from the start of the drag, not added to the last. The travel is
        // 57 - 22 = 35 and 196.25 - 170 = 26.25, which is 0.1 of 350 and of 262.5, whatever the
        // change before it did.
        s.c.canvasDragChanged(QPointF(22, 170), QPointF(57, 196.25), kCanvas);
        const QRectF crop = s.c.normCrop();
        QVERIFY(qAbs(crop.left() - 0.1) < 1e-9 && qAbs(crop.top() - 0.1) < 1e-9);
        s.c.canvasDragEnded(QPointF(22, 170), QPointF(57, 196.25), kCanvas);
        QCOMPARE(s.c.activeDragHandleName(), QStringLiteral("none"));
        QVERIFY(!s.c.dragStartPoint());
        // A drag from far outside the crop does nothing.
        s.drag(QPointF(5, 5), QPointF(300, 500));
        QCOMPARE(s.c.normCrop(), crop);
        // A canvas too small ignores drags.
        s.c.canvasDragChanged(QPointF(0, 0), QPointF(0.5, 0.5), QSizeF(1, 1));
        QVERIFY(!s.c.dragStartPoint());
    }

    void previewModeOffersCropOnly() {
        Studio s(false);
        QVERIFY(!s.c.allowAttachCrop());
        s.c.selectTool(QStringLiteral("pen"));
        QCOMPARE(s.c.activeToolName(), QStringLiteral("crop"));
        // With no opener to receive an image, attaching must not even start a render.
        s.c.attachTapped();
        QVERIFY(!s.c.isEncoding());
    }

    void feedbackClearsOnlyWhenUnchanged() {
        Studio s;
        s.c.showTransientFeedback(QStringLiteral("one"));
        s.timers->advance(1.0);
        s.c.showTransientFeedback(QStringLiteral("two"));
        s.timers->advance(0.81); // the first timer fires: "two" stays
        QCOMPARE(s.c.transientFeedback(), QStringLiteral("two"));
        // Each text is shown for 1.8 seconds. "two" came at 1.0 and is due at 2.8; the clock now
        // stands at 2.79, and the next step takes it to 2.81.
        s.timers->advance(0.98);
        QCOMPARE(s.c.transientFeedback(), QStringLiteral("two"));
        s.timers->advance(0.02);
        QCOMPARE(s.c.transientFeedback(), QString());
        // The same text twice: the first timer clears it.
        s.c.showTransientFeedback(QStringLiteral("same"));
        s.timers->advance(1.0);
        s.c.showTransientFeedback(QStringLiteral("same"));
        // The clock is at 1.81 and the first timer was due at 1.8. It compares only the text, so
        // it clears the second showing after 0.81 seconds.
        s.timers->advance(0.81);
        QCOMPARE(s.c.transientFeedback(), QString());
    }

    void attachRendersAndCloses() {
        Studio s;
        QSignalSpy closed(&s.c, &ImagePreviewCropSheetController::closeRequested);
        s.c.attachTapped();
        QVERIFY(s.c.isEncoding());
        s.c.attachTapped(); // ignored while rendering
        s.c.saveTapped();   // so is save
        // Three taps were made, but only the one that started the render is felt.
        QCOMPARE(s.haptics->count(Impact::Medium), 1);
        QTRY_VERIFY(!s.c.isEncoding());
        QCOMPARE(s.applied.size(), 1);
        // The attached image has a tighter bound than the working copy: 2048 is brought to 1600,
        // and 1536 x 1600 / 2048 = 1200.
        QCOMPARE(s.applied.first().size(), QSize(1600, 1200));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(s.library->requests(), 0);
    }

    void attachStillDeliveredAfterClose() {
        Studio s;
        QSignalSpy closed(&s.c, &ImagePreviewCropSheetController::closeRequested);
        s.c.attachTapped();
        s.c.close();
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(!s.c.isEncoding());
        // The running render still reaches the opener; the closed studio is not closed again.
        QCOMPARE(s.applied.size(), 1);
        QCOMPARE(s.applied.first().size(), QSize(1600, 1200));
        QCOMPARE(closed.count(), 1);
    }

    void attachDeliveredWhenTheStudioIsGone() {
        // Lives outside the block because the callback writes to it by reference after the
        // controller has gone.
        QList<QImage> applied;
        {
            auto c = std::make_unique<ImagePreviewCropSheetController>();
            c->open(photo(), true, [&applied](const QImage &i) { applied.append(i); });
            c->attachTapped();
            QVERIFY(c->isEncoding());
        } // the sheet and its studio are torn down while the render runs
        QTRY_COMPARE(applied.size(), 1);
        QCOMPARE(applied.first().size(), QSize(1600, 1200));
    }

    void saveOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("medium");
        const QString saved = OrloI18n::t(QStringLiteral("crop_save_photo"), QStringLiteral("en"));
        using S = OrloPhotoLibrary::AuthorizationStatus;
        QTest::newRow("authorised") << int(S::authorized) << true << saved << 1 << 1;
        QTest::newRow("limited") << int(S::limited) << true << saved << 1 << 1;
        QTest::newRow("denied") << int(S::denied) << true << "Photo permission required" << 0 << 0;
        QTest::newRow("restricted") << int(S::restricted) << true << "Photo permission required" << 0 << 0;
        // Access is granted but the library turns the image down: no message and no haptic, unlike
        // a denied permission, which is explained.
        QTest::newRow("refused change") << int(S::authorized) << false << QString() << 0 << 0;
    }
    void saveOutcomes() {
        QFETCH(int, status);
        QFETCH(bool, accepts);
        QFETCH(QString, feedback);
        QFETCH(int, stored);
        QFETCH(int, medium);
        Studio s;
        s.library->setStatus(OrloPhotoLibrary::AuthorizationStatus(status));
        s.library->setAccepts(accepts);
        s.c.saveTapped();
        QVERIFY(s.c.isSavingToPhotos());
        s.c.saveTapped(); // ignored while saving
        QTRY_VERIFY(!s.c.isSavingToPhotos());
        // The library is asked once even when the answer is no, and the second tap adds no further
        // request.
        QCOMPARE(s.library->requests(), 1);
        QCOMPARE(int(s.library->images().size()), stored);
        if (stored) {
            // A save keeps the full size of the working copy, where attaching scales it down to
            // 1600 x 1200.
            QCOMPARE(s.library->images().first().size(), QSize(2048, 1536));
        }
        QCOMPARE(s.c.transientFeedback(), feedback);
        QCOMPARE(s.haptics->count(Impact::Medium), medium);
        // The time a message is shown, to the end. In the refused row there was none, and the text
        // simply stays empty.
        s.timers->advance(1.8);
        QCOMPARE(s.c.transientFeedback(), QString());
    }
};

QTEST_MAIN(tst_ImagePreviewCropSheetController)
#include "tst_ImagePreviewCropSheetController.moc"
