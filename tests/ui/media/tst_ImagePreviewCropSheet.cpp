// The image studio driven like a finger would, inside the real chat screen over the real store: a staged
// image cropped, marked and attached in place of the original; closing that changes nothing; a chat
// image previewed with crop, turn and save only; a drag the system cancels; a save into Pictures.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloPhotoLibrary.h"
#include "records/OrloI18n.h"
#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/media/ImagePreviewCropSheetController.h"
#include "ui/media/StudioGeometry.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using Impact = OrloHaptics::Impact;

namespace {

// cardSettled() takes the card's resting place from this height, so the view must be loaded at
// this very size.
const QSize kWindow(430, 932);

// The default 800 x 600 is what later sizes are worked from: half of each side gives 400 x 300, a
// quarter turn gives 600 x 800.
QImage solid(QColor color, int w = 800, int h = 600) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class tst_ImagePreviewCropSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreRig> rig;
    // Works on a pointer to the rig's store, so it has to go before the rig. Declared after it, it
    // is also destroyed first.
    std::unique_ptr<ViewDriver> d;

    ContentViewController *controller() const {
        return d->view()->property("controller").value<ContentViewController *>();
    }
    // Null while no sheet is found, which is why the waits test studio() before they ask it
    // anything.
    ImagePreviewCropSheetController *studio() const {
        QQuickItem *sheet = d->find(QStringLiteral("imagePreviewCropSheet"));
        return sheet ? sheet->property("studio").value<ImagePreviewCropSheetController *>() : nullptr;
    }
    QQuickItem *canvas() const { return d->find(QStringLiteral("studioCanvas")); }
    // The fitted picture's rectangle in window coordinates.
    QRectF pictureRect() const {
        // Needs an open studio: neither the canvas nor the studio is checked for null here, so
        // call this only after a wait has seen both.
        QQuickItem *c = canvas();
        const QRectF local = StudioGeometry::fittedImageRect(QSizeF(c->width(), c->height()),
                                                             studio()->rotatedImageDimensions());
        return QRectF(c->mapToScene(local.topLeft()), c->mapToScene(local.bottomRight()));
    }
    // Turns fractions of the whole picture, not of the crop, into window coordinates: (0, 0) is
    // its top-left corner and (1, 1) its bottom-right. The rectangle is worked out anew on each
    // call.
    QPointF at(double ux, double uy) const {
        const QRectF r = pictureRect();
        return {r.left() + ux * r.width(), r.top() + uy * r.height()};
    }
    // An item that does not exist counts as not visible, so !visible() holds both for a hidden
    // item and for one never created.
    bool visible(const char *name) const {
        QQuickItem *item = d->find(QString::fromLatin1(name));
        return item && item->isVisible();
    }

    // When the rig is not ready, d stays null. Callers therefore test d before they ask it for
    // errors.
    bool start(StoreRig::Options options = {}) {
        rig = std::make_unique<StoreRig>(options);
        if (!rig->ready())
            return false;
        d = std::make_unique<ViewDriver>(&rig->store());
        return d->load(QStringLiteral("ContentView"), {}, kWindow);
    }

    QList<QUuid> stagedIds() const {
        QList<QUuid> ids;
        for (const PendingImageAttachment &a : rig->store().pendingAttachments())
            ids.append(a.id);
        return ids;
    }

    // The middle image is the only blue one, so a pixel of the result can tell which image was
    // edited.
    bool stageThree() {
        rig->store().addPendingImage(solid(Qt::red));
        rig->store().addPendingImage(solid(QColor(30, 90, 200)));
        rig->store().addPendingImage(solid(Qt::darkGreen));
        return rig->store().pendingAttachments().size() == 3;
    }

    // The index must be within the staged list. Returns true only once the picture is loaded, the
    // canvas has a usable height and the card stands still, so that at() gives positions that hold
    // for the drags that follow.
    bool openEditor(int index) {
        const QString id = rig->store().pendingAttachments().at(index).id.toString(QUuid::WithoutBraces);
        if (!controller()->presentEditAttachment(id))
            return false;
        d->settle();
        return QTest::qWaitFor(
                   [&] { return studio() && studio()->hasImage() && canvas()->height() > 100; }) &&
               cardSettled();
    }

    // The sheet card has risen into place (positions read before then are on the way up).
    bool cardSettled() const {
        return QTest::qWaitFor([&] {
            QQuickItem *card = d->find(QStringLiteral("sheetCard"));
            // At rest the card's bottom edge lies on the window's: a card 800 high stops at y =
            // 932 - 800 = 132. Half a pixel is allowed for fractions.
            return card && qAbs(card->y() - (kWindow.height() - card->height())) < 0.5;
        });
    }

private slots:
    // Qt Test runs this after each test, a failed one too. The view goes before the store it
    // shows, and the static photo library is cleared so that none is carried into the next test.
    void cleanup() {
        d.reset();
        rig.reset();
        OrloPhotoLibrary::setCurrent(nullptr);
    }

    void stagedImageCroppedMarkedAndAttached() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(stageThree());
        const QList<QUuid> before = stagedIds();
        QVERIFY(openEditor(1));
        QVERIFY(visible("studioAttach"));
        QVERIFY(visible("studioRatioRow"));
        QVERIFY(!visible("studioColorRow"));

        // Crop: the bottom-right corner to the middle of the picture.
        d->drag(at(1, 1) - QPointF(2, 2), at(0.5, 0.5));
        QCOMPARE(studio()->activeDragHandleName(), QStringLiteral("none"));
        QRectF crop = studio()->normCrop();
        // The corner moves by the finger's travel, not to the finger. The drag began 2 pixels
        // inside the corner, so the edges end about 2 pixels past the middle: on a picture 350
        // wide, near 0.506.
        QVERIFY2(qAbs(crop.right() - 0.5) < 0.02 && qAbs(crop.bottom() - 0.5) < 0.03,
                 qPrintable(QStringLiteral("%1 %2").arg(crop.right()).arg(crop.bottom())));

        // Mark: a pen stroke in white across the kept quarter.
        QVERIFY(d->click(QStringLiteral("studioTool_pen")));
        QCOMPARE(studio()->activeToolName(), QStringLiteral("pen"));
        QVERIFY(visible("studioColorRow"));
        QVERIFY(d->click(QStringLiteral("studioColor_4")));
        d->drag(at(0.05, 0.25), at(0.45, 0.25), 16);
        QCOMPARE(studio()->markupCount(), 1);
        // More than the two ends, so the points on the way were sampled as well.
        QVERIFY(studio()->markupItems().first().points.size() > 4);
        QVERIFY(visible("studioClearStrokes"));

        // Earlier taps may have given haptics of their own, so only the difference made by
        // attaching is compared.
        const int mediumBefore = d->haptics().count(Impact::Medium);
        QVERIFY(d->click(QStringLiteral("studioAttach")));
        // The sheet closes when the render is done, not in the click, so this has to wait.
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        QCOMPARE(d->haptics().count(Impact::Medium), mediumBefore + 1);

        // [first, third, edited]: the edited one last, under a new id.
        const QList<QUuid> after = stagedIds();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(0), before.at(0));
        QCOMPARE(after.at(1), before.at(2));
        QVERIFY(!before.contains(after.at(2)));
        const QImage edited = rig->store().pendingAttachments().at(2).image;
        // Half of 800 x 600 is 400 x 300. The 16 pixels are 0.02 of the 800, the slack already
        // granted to the crop's right edge.
        QVERIFY(qAbs(edited.width() - 400) <= 16 && qAbs(edited.height() - 300) <= 16);
        // Taken 5 pixels above the bottom edge, well clear of the stroke at half height. Blue here
        // shows that the second image was the one edited.
        const QColor blue = edited.pixelColor(edited.width() / 2, edited.height() - 5);
        QVERIFY(blue.blue() > 150 && blue.red() < 80);
        // The white stroke crosses the middle column about half-way down (where exactly depends on the
        // crop the drag reached).
        bool marked = false;
        // The stroke lies at 0.25 of the picture's height, which is 0.25 / 0.5 = half of the kept
        // part. The search covers 20 rows to either side and stops at the first near-white pixel.
        for (int y = edited.height() / 2 - 20; y <= edited.height() / 2 + 20 && !marked; ++y) {
            const QColor c = edited.pixelColor(edited.width() / 2, y);
            marked = c.red() > 230 && c.green() > 230 && c.blue() > 230;
        }
        QVERIFY(marked);
    }

    void closingChangesNothing() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(stageThree());
        // Whole attachments are kept, not just ids, so a changed image under the same id would
        // show too.
        const QList<PendingImageAttachment> before = rig->store().pendingAttachments();
        QVERIFY(openEditor(0));
        QVERIFY(d->click(QStringLiteral("studioTool_arrow")));
        d->drag(at(0.2, 0.2), at(0.8, 0.8));
        // Makes sure there is an edit to throw away; otherwise closing would prove nothing.
        QCOMPARE(studio()->markupCount(), 1);
        QVERIFY(d->click(QStringLiteral("studioClose")));
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        QCOMPARE(rig->store().pendingAttachments(), before);
        // The dock's cancel does the same.
        QVERIFY(openEditor(2));
        QVERIFY(d->click(QStringLiteral("studioCancel")));
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        QCOMPARE(rig->store().pendingAttachments(), before);
    }

    void attachStillLandsWhenClosedDuringTheRender() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(stageThree());
        const QList<QUuid> before = stagedIds();
        QVERIFY(openEditor(1));
        // Attach, and close the studio before the render can have finished.
        studio()->attachTapped();
        // The flag is up as soon as the call returns, so the close below comes while the render is
        // still pending.
        QVERIFY(studio()->isEncoding());
        studio()->close();
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        // The render still replaces the staged image: [first, third, edited].
        QTRY_VERIFY(!before.contains(stagedIds().value(2)));
        const QList<QUuid> after = stagedIds();
        // The size has to be checked as well: value(2) gives a null id for a shorter list, and
        // that would also end the wait above.
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(0), before.at(0));
        QCOMPARE(after.at(1), before.at(2));
        QCOMPARE(controller()->activeSheetId(), QString());
    }

    void previewOffersCropTurnAndSaveOnly() {
        StoreRig::Options options;
        options.media = true;
        QVERIFY2(start(options), d ? qPrintable(d->errors()) : "no rig");
        rig->store().fetchImageIfNeeded(QStringLiteral("img-sunrise"));
        // The fetch finishes later, so the preview is opened only once the cache holds the image.
        QTRY_VERIFY(rig->store().imageCache().contains(QStringLiteral("img-sunrise")));
        controller()->presentPreviewChatImage(QStringLiteral("img-sunrise"));
        d->settle();
        // openEditor() finds its image among the staged ones, so a chat image needs its own wait
        // here.
        QTRY_VERIFY(studio() && studio()->hasImage());
        QVERIFY(cardSettled());
        QVERIFY(!studio()->allowAttachCrop());
        for (const char *shown :
             {"studioClose", "studioTitle", "studioRotate", "studioReset", "studioCancel", "studioSave"})
            QVERIFY2(visible(shown), shown);
        for (const char *hidden : {"studioUndo", "studioClearStrokes", "studioRatioRow", "studioColorRow",
                                   "studioToolRow", "studioAttach"})
            QVERIFY2(!visible(hidden), hidden);
        QVERIFY(d->click(QStringLiteral("studioRotate")));
        QCOMPARE(studio()->rotationDeg(), 90);
        QVERIFY(d->click(QStringLiteral("studioReset")));
        QCOMPARE(studio()->rotationDeg(), 0);
        QVERIFY(rig->store().pendingAttachments().isEmpty());
        QVERIFY(d->click(QStringLiteral("studioClose")));
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        QVERIFY(rig->store().pendingAttachments().isEmpty());
    }

    void cancelledDragEndsAtItsLastPoint() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(stageThree());
        QVERIFY(openEditor(0));
        QVERIFY(d->click(QStringLiteral("studioTool_rect")));
        // The last argument leaves the button down, so the drag is still under way after its
        // eighth step.
        d->drag(at(0.2, 0.2), at(0.6, 0.7), 8, false);
        QVERIFY(studio()->isDrawingMarkup());
        // Taking the mouse grab from the canvas is how Qt Quick ends a press without a release, as
        // a system cancel does.
        canvas()->ungrabMouse();
        d->settle();
        QVERIFY(!studio()->isDrawingMarkup());
        QCOMPARE(studio()->markupCount(), 1);
        const QPointF end = studio()->markupItems().first().points.last();
        QVERIFY(qAbs(end.x() - 0.6) < 0.02 && qAbs(end.y() - 0.7) < 0.02);
        // The release that comes after the cancel must not store the rectangle a second time.
        QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier, at(0.6, 0.7).toPoint());
        QCOMPARE(studio()->markupCount(), 1);
    }

    void saveWritesANewJpegIntoPictures() {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Sends the save into a temporary home. XDG_CONFIG_HOME is unset below because a
        // user-dirs.dirs found there could name another Pictures folder.
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        OrloPhotoLibrary::setCurrent(nullptr);
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(stageThree());
        QVERIFY(openEditor(1));
        QVERIFY(d->click(QStringLiteral("studioRotate")));
        QVERIFY(d->click(QStringLiteral("studioSave")));
        QTRY_VERIFY(!studio()->isSavingToPhotos());
        QTRY_COMPARE(d->find(QStringLiteral("studioFeedbackText"))->property("text").toString(),
                     OrloI18n::t(QStringLiteral("crop_save_photo"), QStringLiteral("en")));
        QVERIFY(visible("studioFeedback"));
        const QString pictures = OrloPicturesFolderLibrary::picturesFolder();
        QVERIFY2(pictures.startsWith(home.path()), qPrintable(pictures));
        // Listed before HOME is put back, while the folder still belongs to the temporary home.
        const QStringList files = QDir(pictures).entryList(QDir::Files);
        qputenv("HOME", oldHome);
        // A variable that was not set before stays unset instead of coming back empty.
        if (!oldConfig.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfig);
        QCOMPARE(files.size(), 1);
        // The name must carry an upper-case UUID in its 8-4-4-4-12 form, without braces.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^ovalin_edit_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.jpg$"))
                     .match(files.first())
                     .hasMatch(),
                 qPrintable(files.first()));
        const QImage saved(QDir(pictures).filePath(files.first()));
        // The 800 x 600 image was turned once, so the turn is in the saved pixels and not only on
        // screen.
        QCOMPARE(saved.size(), QSize(600, 800));
        // The studio stays open after a save.
        QVERIFY(!controller()->activeSheetId().isEmpty());
    }
};

QTEST_MAIN(tst_ImagePreviewCropSheet)
#include "tst_ImagePreviewCropSheet.moc"
