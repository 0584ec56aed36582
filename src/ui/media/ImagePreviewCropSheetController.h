#pragma once

#include "CropDragHandle.h"
#include "StudioCropRatio.h"
#include "StudioMarkupItem.h"
#include "StudioMarkupTool.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/OrloAppStore.h"
class OrloPhotoLibrary;
class OrloTimerHandle;
class OrloTimerSource;

// State and actions of the image studio: crop (free, square or 4:3), quarter turns, annotations in five
// colours, and the two ways out (attach hands the render back to the opener, save puts it into the
// photo library). The view draws this state and forwards taps and drags; renders run off the GUI thread.
//
// Opened from QML with the store and either a staged image's attachmentId (attach mode: the result
// replaces the staged image) or a chat image's imageId (preview mode: crop, turn and save only).
class ImagePreviewCropSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString attachmentId READ attachmentId WRITE setAttachmentId NOTIFY storeChanged)
    Q_PROPERTY(QString imageId READ imageId WRITE setImageId NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)

    Q_PROPERTY(bool hasImage READ hasImage NOTIFY changed)
    Q_PROPERTY(bool allowAttachCrop READ allowAttachCrop NOTIFY changed)
    Q_PROPERTY(int rotationDeg READ rotationDeg NOTIFY changed)
    Q_PROPERTY(QRectF normCrop READ normCrop NOTIFY changed)
    Q_PROPERTY(QString aspectRatio READ aspectRatioName NOTIFY changed)
    Q_PROPERTY(QString activeTool READ activeToolName NOTIFY changed)
    Q_PROPERTY(int selectedColorIndex READ selectedColorIndex NOTIFY changed)
    Q_PROPERTY(int markupCount READ markupCount NOTIFY changed)
    Q_PROPERTY(bool isDrawingMarkup READ isDrawingMarkup NOTIFY changed)
    Q_PROPERTY(QString activeDragHandle READ activeDragHandleName NOTIFY changed)
    Q_PROPERTY(bool isEncoding READ isEncoding NOTIFY changed)
    Q_PROPERTY(bool isSavingToPhotos READ isSavingToPhotos NOTIFY changed)
    Q_PROPERTY(QString transientFeedback READ transientFeedback NOTIFY changed)
    Q_PROPERTY(QVariantList markupColors READ markupColors CONSTANT)
    Q_PROPERTY(QVariantList toolChips READ toolChips CONSTANT)
    Q_PROPERTY(QVariantList ratioChips READ ratioChips CONSTANT)

public:
    static constexpr double kFeedbackSeconds = 1.8;
    static constexpr double kSourceMaxEdge = 2048;
    static constexpr double kAttachMaxEdge = 1600;
    static constexpr double kSaveMaxEdge = 2048;
    static constexpr const char *kPermissionText = "Photo permission required";

    explicit ImagePreviewCropSheetController(QObject *parent = nullptr);
    ~ImagePreviewCropSheetController() override;

    // Tests drive time and the photo library by hand; the defaults are the views' clock and the
    // installed library.
    void setTimerSource(std::shared_ptr<OrloTimerSource> timers);
    void setPhotoLibrary(std::shared_ptr<OrloPhotoLibrary> library);

    // Opens the studio on an image: the upright copy of at most 2048 px is made here. In preview
    // mode (allowAttachCrop false) there is no result callback and the tool is the crop.
    void open(const QImage &image, bool allowAttachCrop,
              std::function<void(const QImage &)> onApplyEditedImage);

    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString attachmentId() const { return m_attachmentId; }
    void setAttachmentId(const QString &id);
    QString imageId() const { return m_imageId; }
    void setImageId(const QString &id);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);

    // State.
    const QImage &normalizedSource() const { return m_source; }
    bool hasImage() const { return !m_source.isNull(); }
    bool allowAttachCrop() const { return m_allowAttachCrop; }
    int rotationDeg() const { return m_rotationDeg; }
    QRectF normCrop() const { return m_normCrop; }
    StudioCropRatio aspectRatio() const { return m_aspectRatio; }
    QString aspectRatioName() const { return StudioCropRatios::name(m_aspectRatio); }
    StudioMarkupTool activeTool() const { return m_activeTool; }
    QString activeToolName() const;
    int selectedColorIndex() const { return m_selectedColorIndex; }
    QColor currentColor() const;
    const QList<StudioMarkupItem> &markupItems() const { return m_markupItems; }
    int markupCount() const { return int(m_markupItems.size()); }
    const QList<QPointF> &activeStrokePoints() const { return m_activeStrokePoints; }
    bool isDrawingMarkup() const { return m_isDrawingMarkup; }
    CropDragHandle activeDragHandle() const { return m_activeDragHandle; }
    QString activeDragHandleName() const;
    std::optional<QPointF> dragStartPoint() const { return m_dragStartPoint; }
    bool isEncoding() const { return m_isEncoding; }
    bool isSavingToPhotos() const { return m_isSavingToPhotos; }
    QString transientFeedback() const { return m_transientFeedback; }
    QSizeF rotatedImageDimensions() const;

    static QList<QColor> markupPaletteColors();
    static QVariantList markupColors();
    static QVariantList toolChips();
    static QVariantList ratioChips();

    // Actions of the top bar, the ratio row and the dock.
    Q_INVOKABLE void applyAspectRatio(const QString &ratio);
    void applyAspectRatio(StudioCropRatio ratio);
    Q_INVOKABLE void rotateClockwise();
    Q_INVOKABLE void resetEdits();
    Q_INVOKABLE void undoLastMarkupItem();
    Q_INVOKABLE void clearMarkupItems();
    Q_INVOKABLE void selectTool(const QString &tool);
    void selectTool(StudioMarkupTool tool);
    Q_INVOKABLE void selectColor(int index);
    // The close button and the dock's cancel: nothing is applied.
    Q_INVOKABLE void close();
    Q_INVOKABLE void saveTapped();
    Q_INVOKABLE void attachTapped();

    // The canvas's one drag: start and current location in canvas points, and the canvas size. A drag
    // the platform cancels ends as a release at its last point.
    Q_INVOKABLE void canvasDragChanged(QPointF start, QPointF location, QSizeF canvas);
    Q_INVOKABLE void canvasDragEnded(QPointF start, QPointF location, QSizeF canvas);

    // Output.
    void applyAndDismiss();
    void saveCurrentImageToPhotoLibrary();
    Q_INVOKABLE void showTransientFeedback(const QString &text);

signals:
    void storeChanged();
    void langChanged();
    void changed();
    // The studio is done (closed, cancelled or attached); the sheet closes.
    void closeRequested();

private:
    void reloadFromStore();
    void dismiss();
    void touch() { emit changed(); }

    QPointer<OrloAppStore> m_store;
    QString m_attachmentId;
    QString m_imageId;
    QString m_lang = QStringLiteral("en");
    std::shared_ptr<OrloTimerSource> m_timers;
    std::shared_ptr<OrloPhotoLibrary> m_library;
    std::function<void(const QImage &)> m_onApplyEditedImage;
    bool m_closed = false;

    QImage m_source;
    bool m_allowAttachCrop = false;
    int m_rotationDeg = 0;
    QRectF m_normCrop{0, 0, 1, 1};
    StudioCropRatio m_aspectRatio = StudioCropRatio::free;
    StudioMarkupTool m_activeTool = StudioMarkupTool::crop;
    int m_selectedColorIndex = 0;
    QList<StudioMarkupItem> m_markupItems;
    QList<QPointF> m_activeStrokePoints;
    bool m_isDrawingMarkup = false;
    CropDragHandle m_activeDragHandle = CropDragHandle::none;
    QRectF m_dragStartNormCrop{0, 0, 1, 1};
    std::optional<QPointF> m_dragStartPoint;
    std::optional<QPointF> m_lastPenScreenPoint;
    bool m_isEncoding = false;
    bool m_isSavingToPhotos = false;
    QString m_transientFeedback;
    std::vector<std::unique_ptr<OrloTimerHandle>> m_feedbackTimers;
};
