#pragma once

#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class ImagePreviewCropSheetController;

// The middle of the image studio: the picture fitted and turned, the annotations, the dim outside the
// crop and the crop frame (crop tool) or its faint outline (annotation tools). One drag does everything
// and goes to the controller; a drag the system cancels ends as a release at its last point.
class StudioCropAndMarkupCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ImagePreviewCropSheetController *controller READ controller WRITE setController NOTIFY
                   controllerChanged)

public:
    explicit StudioCropAndMarkupCanvas(QQuickItem *parent = nullptr);

    ImagePreviewCropSheetController *controller() const { return m_controller; }
    void setController(ImagePreviewCropSheetController *controller);

    void paint(QPainter *painter) override;

signals:
    void controllerChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;

private:
    void begin(QPointF p);
    void moveTo(QPointF p);
    void end(QPointF p);
    const QImage &scaledPicture(QSize size);

    QPointer<ImagePreviewCropSheetController> m_controller;
    bool m_dragging = false;
    QPointF m_start;
    QPointF m_last;
    // The picture at its drawn size, so a redraw per drag step does not rescale 2048 px.
    QImage m_scaled;
    qint64 m_scaledKey = 0;
};
