#pragma once

#include "remote/OrloRemoteCanvasUIView.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class OrloRemoteGestureRecognizer;
class OrloRemoteSessionController;
class OrloTimerSource;

// The full-screen surface of the remote picture: draws the renderer's newest picture (its YUV planes
// converted by a shader on OpenGL, an RGB texture on the software scene graph), placed by
// OrloRemoteCanvasUIView, and turns touches into the canvas's gestures. Without a touch screen the
// mouse acts as one finger and its wheel scrolls.
class OrloRemoteVideoCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("remote/OrloRemoteSessionController.h")
    Q_PROPERTY(
        OrloRemoteSessionController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool isExternalButtonHeld READ isExternalButtonHeld WRITE setExternalButtonHeld NOTIFY
                   isExternalButtonHeldChanged)
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureRectChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY hasPictureChanged)

public:
    explicit OrloRemoteVideoCanvas(QQuickItem *parent = nullptr);
    ~OrloRemoteVideoCanvas() override;

    OrloRemoteSessionController *controller() const { return m_controller; }
    void setController(OrloRemoteSessionController *controller);
    bool isExternalButtonHeld() const { return m_externalHeld; }
    void setExternalButtonHeld(bool held);
    QRectF pictureRect() const { return m_view.layerFrame(); }
    bool hasPicture() const { return m_hasPicture; }

    OrloRemoteCanvasUIView &canvasView() { return m_view; }
    // Tests: timers of the gesture recogniser.
    void setTimerSource(std::shared_ptr<OrloTimerSource> timers);

signals:
    void controllerChanged();
    void isExternalButtonHeldChanged();
    void pictureRectChanged();
    void hasPictureChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void pushSessionState();
    void onFrameReady();

    QPointer<OrloRemoteSessionController> m_controller;
    OrloRemoteCanvasUIView m_view;
    std::unique_ptr<OrloRemoteGestureRecognizer> m_gestures;
    bool m_externalHeld = false;
    bool m_mouseDown = false;
    bool m_hasPicture = false;
    QList<QMetaObject::Connection> m_connections;
};
