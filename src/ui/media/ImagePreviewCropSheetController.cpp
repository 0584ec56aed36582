/*
 * Keeps the edits of one picture as plain state and turns taps and drags into changes of that
 * state. open() takes a scaled copy and resets the edits; crop and stroke points are then held as
 * fractions of the turned picture, so no pixels are touched until attach or save. Those two copy
 * the state, render it on a pool thread and come back through a QFutureWatcher. A drag is a run of
 * canvasDragChanged() calls closed by one canvasDragEnded(), with its working fields living in
 * between. QML hears of edits through the one signal that touch() emits.
 */
#include "ImagePreviewCropSheetController.h"

#include "OrloBitmapHelper.h"
#include "platform/OrloHaptics.h"
#include "platform/OrloPhotoLibrary.h"
#include "platform/OrloTimerSource.h"
#include "records/OrloI18n.h"
#include "store/OrloAppStore.h"
#include "StudioGeometry.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// These strings are what QML reads from activeDragHandle, so renaming one also changes what the
// view has to compare with. The switch has no default, which lets a compiler that checks enum
// switches report a handle added without a name.
QString handleName(CropDragHandle h) {
    switch (h) {
    case CropDragHandle::none:
        return QStringLiteral("none");
    case CropDragHandle::tl:
        return QStringLiteral("tl");
    case CropDragHandle::tr:
        return QStringLiteral("tr");
    case CropDragHandle::bl:
        return QStringLiteral("bl");
    case CropDragHandle::br:
        return QStringLiteral("br");
    case CropDragHandle::left:
        return QStringLiteral("left");
    case CropDragHandle::top:
        return QStringLiteral("top");
    case CropDragHandle::right:
        return QStringLiteral("right");
    case CropDragHandle::bottom:
        return QStringLiteral("bottom");
    case CropDragHandle::pan:
        return QStringLiteral("pan");
    }
    return {};
}

// The names go both ways: toolChips() hands them to QML and selectTool() compares the string it
// gets back with them. Two tools must therefore not share a name.
QString toolName(StudioMarkupTool tool) {
    switch (tool) {
    case StudioMarkupTool::crop:
        return QStringLiteral("crop");
    case StudioMarkupTool::pen:
        return QStringLiteral("pen");
    case StudioMarkupTool::arrow:
        return QStringLiteral("arrow");
    case StudioMarkupTool::rect:
        return QStringLiteral("rect");
    case StudioMarkupTool::circle:
        return QStringLiteral("circle");
    }
    return {};
}

// What the save worker hands back to the GUI thread. It starts as denied and not added; `added`
// can only become true after the status came back as authorized or limited.
struct SaveOutcome {
    OrloPhotoLibrary::AuthorizationStatus status = OrloPhotoLibrary::AuthorizationStatus::denied;
    bool added = false;
};

} // namespace

ImagePreviewCropSheetController::ImagePreviewCropSheetController(QObject *parent) : QObject(parent) {}

ImagePreviewCropSheetController::~ImagePreviewCropSheetController() = default;

// A null source is allowed: showTransientFeedback() then falls back to OrloTimerSource::forViews()
// when it needs a timer. The photo library works the same way, looked up at each save.
void ImagePreviewCropSheetController::setTimerSource(std::shared_ptr<OrloTimerSource> timers) {
    m_timers = std::move(timers);
}

void ImagePreviewCropSheetController::setPhotoLibrary(std::shared_ptr<OrloPhotoLibrary> library) {
    m_library = std::move(library);
}

void ImagePreviewCropSheetController::open(const QImage &image, bool allowAttachCrop,
                                           std::function<void(const QImage &)> onApplyEditedImage) {
    // Later renders start from this copy, not from the image passed in, so edits do not pile up
    // losses: each output is made afresh from m_source with the rotation, crop and items of that
    // moment.
    m_source = OrloBitmapHelper::normalizedUpImage(image, kSourceMaxEdge);
    m_allowAttachCrop = allowAttachCrop;
    m_onApplyEditedImage = allowAttachCrop ? std::move(onApplyEditedImage) : nullptr;
    m_rotationDeg = 0;
    m_normCrop = QRectF(0, 0, 1, 1);
    m_aspectRatio = StudioCropRatio::free;
    m_activeTool = StudioMarkupTool::crop;
    m_selectedColorIndex = 0;
    m_markupItems.clear();
    m_activeStrokePoints.clear();
    m_isDrawingMarkup = false;
    m_activeDragHandle = CropDragHandle::none;
    m_dragStartNormCrop = QRectF(0, 0, 1, 1);
    m_dragStartPoint.reset();
    m_lastPenScreenPoint.reset();
    // Lets a finished attach close the studio again after an earlier close. The encoding and
    // saving flags are not reset here; the handlers of the renders they stand for clear them.
    m_closed = false;
    touch();
}

// QML gives no order to rely on for setting store, attachmentId and imageId, so each of the three
// setters calls reloadFromStore(), and the one that completes the set opens the picture.
void ImagePreviewCropSheetController::setStore(OrloAppStore *store) {
    if (m_store == store) {
        return;
    }
    m_store = store;
    emit storeChanged();
    reloadFromStore();
}

void ImagePreviewCropSheetController::setAttachmentId(const QString &id) {
    if (m_attachmentId == id) {
        return;
    }
    m_attachmentId = id;
    emit storeChanged();
    reloadFromStore();
}

void ImagePreviewCropSheetController::setImageId(const QString &id) {
    if (m_imageId == id) {
        return;
    }
    m_imageId = id;
    emit storeChanged();
    reloadFromStore();
}

void ImagePreviewCropSheetController::setLang(const QString &lang) {
    if (m_lang == lang) {
        return;
    }
    m_lang = lang;
    emit langChanged();
}

// The studio opens once, on the image it was given; later changes of the store leave it alone.
void ImagePreviewCropSheetController::reloadFromStore() {
    if (!m_store || hasImage()) {
        return;
    }
    if (!m_attachmentId.isEmpty()) {
        // Text that is not a UUID gives a null id here rather than an error, and the search then
        // simply runs with that id.
        const QUuid id = QUuid::fromString(m_attachmentId);
        for (const PendingImageAttachment &a : m_store->pendingAttachments()) {
            if (a.id == id) {
                QPointer<OrloAppStore> store = m_store;
                // This callback can run after the studio is gone, so it captures the store and the
                // id and nothing of the controller. The QPointer turns it into a no-op if the
                // store has been destroyed by then.
                open(a.image, true, [store, id](const QImage &edited) {
                    if (store) {
                        store->removePendingImage(id);
                        store->addPendingImage(edited);
                    }
                });
                return;
            }
        }
        // An attachmentId without a match ends the search: imageId is not tried as a fallback,
        // because that would open the studio in preview mode instead of attach mode.
        return;
    }
    if (!m_imageId.isEmpty()) {
        // An id the cache does not hold yields a null image, and the studio stays without a
        // picture until one of the three properties changes.
        const QImage image = m_store->imageCache().value(m_imageId);
        if (!image.isNull()) {
            open(image, false, nullptr);
        }
    }
}

QString ImagePreviewCropSheetController::activeToolName() const {
    return toolName(m_activeTool);
}

QString ImagePreviewCropSheetController::activeDragHandleName() const {
    return handleName(m_activeDragHandle);
}

// The position in this list is what m_selectedColorIndex refers to, so reordering it changes what
// an index selects. Finished items store the colour itself and keep it.
QList<QColor> ImagePreviewCropSheetController::markupPaletteColors() {
    static const QList<QColor> colors{QColor(244, 63, 94), QColor(250, 204, 21), QColor(34, 197, 94),
                                      QColor(56, 189, 248), QColor(Qt::white)};
    return colors;
}

QColor ImagePreviewCropSheetController::currentColor() const {
    const QList<QColor> colors = markupPaletteColors();
    // selectColor() stores any index unchecked, so it is limited here: with five colours, -1 gives
    // the first and 9 gives index 4, white.
    return colors.at(std::clamp(m_selectedColorIndex, 0, int(colors.size()) - 1));
}

QVariantList ImagePreviewCropSheetController::markupColors() {
    QVariantList out;
    for (const QColor &c : markupPaletteColors()) {
        out.append(c);
    }
    return out;
}

QVariantList ImagePreviewCropSheetController::toolChips() {
    QVariantList out;
    for (StudioMarkupTool t : StudioMarkupTools::allCases()) {
        out.append(QVariantMap{{QStringLiteral("name"), toolName(t)},
                               {QStringLiteral("icon"), StudioMarkupTools::icon(t)},
                               {QStringLiteral("titleKey"), StudioMarkupTools::titleKey(t)}});
    }
    return out;
}

QVariantList ImagePreviewCropSheetController::ratioChips() {
    QVariantList out;
    for (StudioCropRatio r : StudioCropRatios::allCases()) {
        out.append(QVariantMap{{QStringLiteral("name"), StudioCropRatios::name(r)},
                               {QStringLiteral("titleKey"), StudioCropRatios::titleKey(r)}});
    }
    return out;
}

// Crop and points are relative to this turned size, not to that of m_source. Geometry calls that
// need the picture's proportions must be given this one.
QSizeF ImagePreviewCropSheetController::rotatedImageDimensions() const {
    return StudioGeometry::rotatedImageDimensions(QSizeF(m_source.size()), m_rotationDeg);
}

void ImagePreviewCropSheetController::applyAspectRatio(const QString &ratio) {
    // An unknown name changes nothing and gives no haptic, as the work is left to the overload
    // below.
    if (const auto r = StudioCropRatios::fromName(ratio)) {
        applyAspectRatio(*r);
    }
}

void ImagePreviewCropSheetController::applyAspectRatio(StudioCropRatio ratio) {
    OrloHaptics::lightImpact();
    m_aspectRatio = ratio;
    // The fit starts from the present crop, not from the whole picture. It needs the pixel
    // dimensions because equal fractions are not equal lengths: on a 2000 x 1000 picture, a square
    // of 1000 pixels is 0.5 wide and 1 high.
    m_normCrop = StudioGeometry::aspectFit(m_normCrop, ratio, rotatedImageDimensions());
    touch();
}

void ImagePreviewCropSheetController::rotateClockwise() {
    OrloHaptics::lightImpact();
    // Keeps the angle to 0, 90, 180 or 270: a fourth turn makes 270 + 90 = 360, which wraps to 0.
    m_rotationDeg = (m_rotationDeg + 90) % 360;
    // The crop is stored relative to the turned picture, so it has to turn with it; otherwise the
    // same fractions would frame another part of the image.
    m_normCrop = StudioGeometry::rotateCropClockwise(m_normCrop);
    // A crop of 400 x 300 pixels is 300 x 400 after the turn and no longer 4:3, so the ratio is
    // released. A square stays square and keeps its setting.
    if (m_aspectRatio == StudioCropRatio::fourThree) {
        m_aspectRatio = StudioCropRatio::free;
    }
    for (StudioMarkupItem &item : m_markupItems) {
        // Tool and colour are carried over, and only the points are rebuilt, so that each mark
        // stays on the detail it was drawn on.
        StudioMarkupItem turned{item.tool, item.uiColor, {}};
        for (const QPointF &p : item.points) {
            turned.points.append(StudioGeometry::rotatePointClockwise(p));
        }
        item = turned;
    }
    touch();
}

// Returns to the uncut, unturned picture without marks, but keeps the chosen tool and colour. A
// drag may still be running at this point; with its handle set to none, the rest of its movement
// no longer changes the crop.
void ImagePreviewCropSheetController::resetEdits() {
    OrloHaptics::lightImpact();
    m_rotationDeg = 0;
    m_normCrop = QRectF(0, 0, 1, 1);
    m_aspectRatio = StudioCropRatio::free;
    m_markupItems.clear();
    m_activeStrokePoints.clear();
    m_isDrawingMarkup = false;
    m_activeDragHandle = CropDragHandle::none;
    touch();
}

void ImagePreviewCropSheetController::undoLastMarkupItem() {
    // Only finished items are in the list, so a stroke still being drawn is not affected by undo.
    if (m_markupItems.isEmpty()) {
        return;
    }
    OrloHaptics::lightImpact();
    m_markupItems.removeLast();
    touch();
}

void ImagePreviewCropSheetController::clearMarkupItems() {
    OrloHaptics::lightImpact();
    m_markupItems.clear();
    touch();
}

// Finds the tool by the same names toolChips() gives out; an unknown name is ignored. The other
// overload decides whether the change is allowed.
void ImagePreviewCropSheetController::selectTool(const QString &tool) {
    for (StudioMarkupTool t : StudioMarkupTools::allCases()) {
        if (toolName(t) == tool) {
            selectTool(t);
            return;
        }
    }
}

void ImagePreviewCropSheetController::selectTool(StudioMarkupTool tool) {
    if (tool == m_activeTool) {
        return;
    }
    // Preview mode offers the crop only.
    if (!m_allowAttachCrop && tool != StudioMarkupTool::crop) {
        return;
    }
    OrloHaptics::lightImpact();
    m_activeTool = tool;
    // A stroke under way is dropped, not stored. Its points were laid out for the old tool: the
    // pen collects a path, while the shapes use exactly two points.
    m_activeDragHandle = CropDragHandle::none;
    m_isDrawingMarkup = false;
    m_activeStrokePoints.clear();
    touch();
}

void ImagePreviewCropSheetController::selectColor(int index) {
    OrloHaptics::lightImpact();
    m_selectedColorIndex = index;
    touch();
}

void ImagePreviewCropSheetController::close() {
    OrloHaptics::lightImpact();
    dismiss();
}

// Shared by the close button and a finished attach. Setting m_closed first tells a render that
// finishes later not to ask for closing again.
void ImagePreviewCropSheetController::dismiss() {
    m_closed = true;
    emit closeRequested();
}

void ImagePreviewCropSheetController::saveTapped() {
    // Saving waits for both kinds of render, while attaching is held back only by another attach.
    // The two can overlap because each works on its own copy of the state.
    if (m_isSavingToPhotos || m_isEncoding) {
        return;
    }
    OrloHaptics::lightImpact();
    saveCurrentImageToPhotoLibrary();
}

void ImagePreviewCropSheetController::attachTapped() {
    // The mode is checked here as well as in the view, since preview mode has no callback to
    // deliver a result to.
    if (m_isEncoding || !m_allowAttachCrop) {
        return;
    }
    OrloHaptics::mediumImpact();
    applyAndDismiss();
}

// Handles one step of a drag. With a drawing tool it extends the stroke in progress; with the crop
// tool it picks a handle on the first step and then moves the crop by the distance from the start.
void ImagePreviewCropSheetController::canvasDragChanged(QPointF start, QPointF location, QSizeF canvas) {
    using namespace StudioGeometry;
    const QSizeF dims = rotatedImageDimensions();
    const QRectF imgRect = fittedImageRect(canvas, dims);
    // Without a usable picture area, dividing by its size to get fractions would be meaningless.
    // Written as a negated test, it also turns away NaN sizes, for which each comparison is false.
    if (!(imgRect.width() > 1 && imgRect.height() > 1)) {
        return;
    }
    if (m_activeTool != StudioMarkupTool::crop) {
        if (!m_isDrawingMarkup) {
            // A stroke may begin slightly outside the picture, which makes its edges easier to
            // reach. Only the start is tested, so a stroke that has begun goes on wherever the
            // pointer moves.
            const QRectF grown = imgRect.adjusted(-kMarkupStartMargin, -kMarkupStartMargin,
                                                  kMarkupStartMargin, kMarkupStartMargin);
            if (start.x() < grown.left() || start.x() > grown.right() || start.y() < grown.top() ||
                start.y() > grown.bottom()) {
                return;
            }
            m_isDrawingMarkup = true;
            const QPointF u = screenToNormPoint(start, imgRect);
            // The pen starts with one point and grows. A shape starts with two equal points: the
            // first stays as its anchor, the second follows the pointer.
            m_activeStrokePoints =
                m_activeTool == StudioMarkupTool::pen ? QList<QPointF>{u} : QList<QPointF>{u, u};
            m_lastPenScreenPoint = start;
        }
        const QPointF n = screenToNormPoint(location, imgRect);
        if (m_activeTool != StudioMarkupTool::pen) {
            if (m_activeStrokePoints.size() < 2) {
                m_activeStrokePoints.append(n);
            } else {
                m_activeStrokePoints[1] = n;
            }
            touch();
            return;
        }
        // The distance is measured on screen from the last kept point, not from the previous
        // event. Slow movement thus still adds a point once it adds up, and the spacing does not
        // depend on the picture's size.
        if (m_lastPenScreenPoint && QLineF(*m_lastPenScreenPoint, location).length() < kPenSampleDistance) {
            touch(); // the first event starts the stroke
            return;
        }
        m_activeStrokePoints.append(n);
        m_lastPenScreenPoint = location;
        touch();
        return;
    }

    if (!m_dragStartPoint) {
        // The handle is chosen from where the drag began, once, so it does not change when the
        // pointer crosses another one. If nothing was hit, no start point is set and the drag has
        // no effect.
        const CropDragHandle handle = chooseHandle(start, cropScreenRect(m_normCrop, imgRect));
        if (handle == CropDragHandle::none) {
            return;
        }
        m_activeDragHandle = handle;
        m_dragStartNormCrop = m_normCrop;
        m_dragStartPoint = start;
    }
    // Reached with a start point but no handle when resetEdits() ran during the drag: the
    // remaining movement is ignored until release.
    if (m_activeDragHandle == CropDragHandle::none) {
        return;
    }
    // The whole distance since the start is applied to the crop as it was then, not step by step.
    // A pointer that goes to 80 and back to 30 leaves the crop where a straight move of 30 would,
    // even if it met a limit on the way.
    const QPointF t = location - *m_dragStartPoint;
    m_normCrop =
        dragCrop(m_activeDragHandle, m_dragStartNormCrop, QSizeF(t.x(), t.y()), imgRect, m_aspectRatio, dims);
    touch();
}

void ImagePreviewCropSheetController::canvasDragEnded(QPointF start, QPointF location, QSizeF canvas) {
    Q_UNUSED(start);
    using namespace StudioGeometry;
    if (m_activeTool == StudioMarkupTool::crop) {
        // The start point is tested too, because a reset during the drag clears the handle but not
        // the point. Leaving it set would make the next drag look like a continuation of this one.
        if (m_activeDragHandle == CropDragHandle::none && !m_dragStartPoint) {
            return;
        }
        m_activeDragHandle = CropDragHandle::none;
        m_dragStartPoint.reset();
        touch();
        return;
    }
    if (!m_isDrawingMarkup) {
        return;
    }
    const QRectF imgRect = fittedImageRect(canvas, rotatedImageDimensions());
    m_isDrawingMarkup = false;
    const QPointF n = screenToNormPoint(location, imgRect);
    if (m_activeTool == StudioMarkupTool::pen) {
        // A pen stroke with no sample beyond its start takes the release point if that is far
        // enough away. Otherwise the single point is stored as it is. Longer strokes keep the
        // samples they have.
        if (m_activeStrokePoints.size() == 1 && m_lastPenScreenPoint &&
            QLineF(*m_lastPenScreenPoint, location).length() >= kPenEndDistance) {
            m_activeStrokePoints.append(n);
        }
        if (!m_activeStrokePoints.isEmpty()) {
            // The colour is read at release, so one chosen during the stroke applies to the whole
            // of it.
            m_markupItems.append(StudioMarkupItem{m_activeTool, currentColor(), m_activeStrokePoints});
        }
    } else if (m_activeStrokePoints.size() >= 2) {
        const QPointF f = m_activeStrokePoints.first();
        // The fractions are turned back into screen lengths before measuring. In a picture shown
        // 400 x 250, a difference of 0.03 by 0.02 is 12 by 5, a length of 13. Shapes below the
        // minimum are dropped, so a mere tap leaves none.
        const double dist = std::hypot((n.x() - f.x()) * imgRect.width(), (n.y() - f.y()) * imgRect.height());
        if (dist >= kShapeMinimum) {
            m_markupItems.append(StudioMarkupItem{m_activeTool, currentColor(), {f, n}});
        }
    }
    m_activeStrokePoints.clear();
    m_lastPenScreenPoint.reset();
    touch();
}

void ImagePreviewCropSheetController::applyAndDismiss() {
    m_isEncoding = true;
    touch();
    // The worker gets its own copies, so edits made during the render cannot reach it. QImage and
    // QList share their data until one side changes it, which keeps the copies cheap.
    const QImage src = m_source;
    const int rotation = m_rotationDeg;
    const QRectF crop = m_normCrop;
    const QList<StudioMarkupItem> items = m_markupItems;
    // The render is not cancelled when the studio closes meanwhile: its result still reaches the
    // opener, so the watcher belongs to no studio and the callback is held by value.
    auto *watcher = new QFutureWatcher<std::optional<QImage>>();
    QPointer<ImagePreviewCropSheetController> self(this);
    connect(watcher, &QFutureWatcher<std::optional<QImage>>::finished, watcher,
            [self, watcher, deliver = m_onApplyEditedImage] {
                const std::optional<QImage> image = watcher->result();
                watcher->deleteLater();
                // The controller may have been destroyed during the render. The QPointer is then
                // null, and only the delivery below still takes place.
                if (self) {
                    self->m_isEncoding = false;
                    self->touch();
                }
                // A source without area: nothing is delivered and an open studio stays open.
                if (!image) {
                    return;
                }
                if (deliver) {
                    // Delivered before the studio is asked to close, so the opener already has the
                    // result by then. The controller is tested again afterwards, as the callback
                    // runs code that could have removed it.
                    deliver(*image);
                }
                // A studio the user already closed is not closed a second time.
                if (self && !self->m_closed) {
                    self->dismiss();
                }
            });
    // The future is set after connecting, so a render that finishes at once cannot signal before
    // anyone listens.
    watcher->setFuture(QtConcurrent::run([src, rotation, crop, items] {
        return OrloBitmapHelper::renderCroppedAndAnnotatedImage(src, rotation, crop, items, kAttachMaxEdge);
    }));
}

void ImagePreviewCropSheetController::saveCurrentImageToPhotoLibrary() {
    m_isSavingToPhotos = true;
    touch();
    const QImage src = m_source;
    const int rotation = m_rotationDeg;
    const QRectF crop = m_normCrop;
    const QList<StudioMarkupItem> items = m_markupItems;
    // Chosen on the GUI thread and held by the worker as a shared pointer, so replacing the
    // library during a save does not pull it away from the job.
    const std::shared_ptr<OrloPhotoLibrary> library = m_library ? m_library : OrloPhotoLibrary::current();
    // Unlike the attach watcher, this one belongs to the controller: if that goes first, the
    // feedback is dropped with it, while the job runs on to its end with its own copies.
    auto *watcher = new QFutureWatcher<SaveOutcome>(this);
    connect(watcher, &QFutureWatcher<SaveOutcome>::finished, this, [this, watcher] {
        const SaveOutcome outcome = watcher->result();
        watcher->deleteLater();
        m_isSavingToPhotos = false;
        touch();
        using S = OrloPhotoLibrary::AuthorizationStatus;
        if (outcome.status == S::authorized || outcome.status == S::limited) {
            if (outcome.added) {
                OrloHaptics::mediumImpact();
                showTransientFeedback(OrloI18n::t(QStringLiteral("crop_save_photo"), m_lang));
            }
            return;
        }
        showTransientFeedback(QString::fromLatin1(kPermissionText));
    });
    watcher->setFuture(QtConcurrent::run([src, rotation, crop, items, library] {
        const std::optional<QImage> rendered =
            OrloBitmapHelper::renderCroppedAndAnnotatedImage(src, rotation, crop, items, kSaveMaxEdge);
        SaveOutcome outcome;
        // Asked on the worker because the call hands back its answer directly; any wait for it
        // then does not block the GUI thread.
        outcome.status = library->requestAuthorization();
        using S = OrloPhotoLibrary::AuthorizationStatus;
        if (outcome.status == S::authorized || outcome.status == S::limited) {
            // If the render yields nothing, the scaled source is added unedited, whereas attaching
            // delivers nothing in that case.
            outcome.added = library->addImage(rendered ? *rendered : src);
        }
        return outcome;
    }));
}

void ImagePreviewCropSheetController::showTransientFeedback(const QString &text) {
    m_transientFeedback = text;
    touch();
    const std::shared_ptr<OrloTimerSource> timers = m_timers ? m_timers : OrloTimerSource::forViews();
    QPointer<ImagePreviewCropSheetController> self(this);
    m_feedbackTimers.push_back(timers->singleShot(kFeedbackSeconds, [self, text] {
        // A timer clears only the text it was started for. With one message at 0 s and another at
        // 1 s, the first timer fires at 1.8 s, finds other text and leaves it; the second clears
        // it at 2.8 s.
        if (self && self->m_transientFeedback == text) {
            self->m_transientFeedback.clear();
            self->touch();
        }
    }));
}
