/*
 * Joins the session controller, the view that places the picture, the gesture recogniser and the
 * scene graph. Touch, mouse and wheel events go to the recogniser, which works on the view; the
 * view's callbacks carry mouse actions, cursor, zoom and pan to the controller. Changes in the
 * controller come back through pushSessionState(), which hands the view a whole new state. Frames
 * take another path: onFrameReady() only schedules a repaint, and updatePaintNode() fetches the
 * current picture.
 */
#include "ui/remote/OrloRemoteVideoCanvas.h"

#include "platform/OrloTimerSource.h"
#include "remote/OrloRemoteGestureRecognizer.h"
#include "remote/OrloRemoteSessionController.h"
#include "remote/OrloRemoteVideoRenderer.h"
#include "ui/remote/OrloRemotePictureNode.h"

#include <QQuickWindow>

// The recogniser keeps working on m_view, so m_view has to be declared before m_gestures: it is
// then built first and destroyed last.
OrloRemoteVideoCanvas::OrloRemoteVideoCanvas(QQuickItem *parent)
    : QQuickItem(parent), m_gestures(std::make_unique<OrloRemoteGestureRecognizer>(&m_view, nullptr)) {
    setFlag(ItemHasContents, true);
    setAcceptTouchEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setClip(true);
    m_view.onMouseEvent = [this](const QString &type, double x, double y, const QString &button, int dy) {
        if (m_controller) {
            m_controller->sendMouse(type, x, y, button, dy);
        }
    };
    m_view.onCursorMoved = [this](double x, double y) {
        if (m_controller) {
            m_controller->setCursorNx(x);
            m_controller->setCursorNy(y);
        }
    };
    m_view.onZoomChanged = [this](double zoom, QSizeF pan) {
        if (m_controller) {
            m_controller->setZoomScale(zoom);
            m_controller->setPanOffset(pan);
        }
    };
    // pictureRect is read straight from the view, so a new layout needs the signal for bindings
    // and a repaint for the node.
    m_view.onLayoutChanged = [this] {
        Q_EMIT pictureRectChanged();
        update();
    };
}

OrloRemoteVideoCanvas::~OrloRemoteVideoCanvas() {
    // Nobody draws the planes any more: the renderer goes back to RGB pictures.
    if (m_controller) {
        m_controller->videoRenderer()->setPlanesWanted(false);
    }
}

void OrloRemoteVideoCanvas::setTimerSource(std::shared_ptr<OrloTimerSource> timers) {
    // Replaces the recogniser, and with it any gesture under way.
    m_gestures = std::make_unique<OrloRemoteGestureRecognizer>(&m_view, std::move(timers));
}

void OrloRemoteVideoCanvas::setController(OrloRemoteSessionController *controller) {
    if (m_controller == controller) {
        return;
    }
    // Handles are kept because the connections have two senders, the controller and its renderer.
    for (const QMetaObject::Connection &c : std::as_const(m_connections)) {
        disconnect(c);
    }
    m_connections.clear();
    if (m_controller) {
        m_controller->videoRenderer()->setPlanesWanted(false);
    }
    m_controller = controller;
    if (controller) {
        using C = OrloRemoteSessionController;
        for (auto signal :
             {&C::streamWidthChanged, &C::streamHeightChanged, &C::trackpadModeChanged, &C::cursorNxChanged,
              &C::cursorNyChanged, &C::zoomScaleChanged, &C::panOffsetChanged}) {
            m_connections.append(connect(controller, signal, this, &OrloRemoteVideoCanvas::pushSessionState));
        }
        m_connections.append(connect(controller->videoRenderer(), &OrloRemoteVideoRenderer::frameReady, this,
                                     &OrloRemoteVideoCanvas::onFrameReady));
    }
    // Both calls run for a null controller too: the view then gets a default state and hasPicture
    // turns false.
    pushSessionState();
    onFrameReady();
    Q_EMIT controllerChanged();
}

void OrloRemoteVideoCanvas::setExternalButtonHeld(bool held) {
    if (m_externalHeld == held) {
        return;
    }
    m_externalHeld = held;
    pushSessionState();
    Q_EMIT isExternalButtonHeldChanged();
}

void OrloRemoteVideoCanvas::pushSessionState() {
    OrloRemoteCanvasUIView::SessionState s;
    if (m_controller) {
        s.streamWidth = m_controller->streamWidth();
        s.streamHeight = m_controller->streamHeight();
        s.trackpadMode = m_controller->trackpadMode();
        s.cursorNx = m_controller->cursorNx();
        s.cursorNy = m_controller->cursorNy();
        s.zoomScale = m_controller->zoomScale();
        s.panOffset = m_controller->panOffset();
    }
    m_view.update(s, m_externalHeld);
}

void OrloRemoteVideoCanvas::onFrameReady() {
    const bool has = m_controller && !m_controller->videoRenderer()->frames().currentPicture().isNull();
    // The signal goes out only when the answer changes, while the repaint below is requested for
    // each frame.
    if (has != m_hasPicture) {
        m_hasPicture = has;
        Q_EMIT hasPictureChanged();
    }
    update();
}

void OrloRemoteVideoCanvas::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the size is passed on: the view works in the item's own coordinates, so moving the item
    // does not matter to it.
    m_view.setBounds(newGeometry.size());
}

// Runs while the scene graph syncs, with the GUI thread blocked, which is what lets it read
// m_controller and m_view without a lock.
QSGNode *OrloRemoteVideoCanvas::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<OrloRemotePictureNode *>(old);
    OrloRemoteVideoRenderer *renderer = m_controller ? m_controller->videoRenderer() : nullptr;
    if (renderer) {
        // Decided where it is known: a GPU scene graph converts the decoder's planes itself, the
        // software one gets RGB pictures.
        renderer->setPlanesWanted(OrloRemotePictureNode::canDrawPlanes(window()));
    }
    // Filled by the same call that returns the picture, so the two belong together; the node uses
    // it to tell a new picture from a repaint.
    quint64 serial = 0;
    const OrloRemotePicture picture =
        renderer ? renderer->frames().currentPicture(&serial) : OrloRemotePicture();
    const QRectF frame = m_view.layerFrame();
    if (picture.isNull() || frame.width() <= 0 || frame.height() <= 0 || !window()) {
        // Returning null tells the scene graph that the item has no node, so the old one has to be
        // deleted here.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new OrloRemotePictureNode;
    }
    // Only the newest picture is uploaded; one that was replaced before a frame was drawn is never
    // seen, so the picture never falls behind the stream.
    node->update(window(), picture, serial, frame);
    return node;
}

// ---------------------------------------------------------------------------------------------
// Input

void OrloRemoteVideoCanvas::touchEvent(QTouchEvent *event) {
    QList<OrloRemoteGestureRecognizer::Touch> touches;
    // The recogniser gets the full set of fingers still down. When one of two lifts, the list has
    // one entry; when the last one lifts, it is empty, which marks the end.
    for (const QEventPoint &p : event->points()) {
        if (p.state() != QEventPoint::Released) {
            touches.append({p.id(), p.position()});
        }
    }
    event->accept();
    m_gestures->touchesChanged(touches);
}

void OrloRemoteVideoCanvas::touchUngrabEvent() {
    // The touches were taken away, so the gesture is cancelled, not ended with an empty list as a
    // lift would be.
    m_gestures->cancel();
}

void OrloRemoteVideoCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->source() != Qt::MouseEventNotSynthesized) {
        event->ignore(); // touches come as touch events
        return;
    }
    m_mouseDown = true;
    event->accept();
    // The mouse is a finger with the id -1, the same on press and move so that both belong to one
    // gesture.
    m_gestures->touchesChanged({{-1, event->position()}});
}

void OrloRemoteVideoCanvas::mouseMoveEvent(QMouseEvent *event) {
    if (!m_mouseDown) {
        return;
    }
    m_gestures->touchesChanged({{-1, event->position()}});
}

void OrloRemoteVideoCanvas::mouseReleaseEvent(QMouseEvent *) {
    if (!m_mouseDown) {
        return;
    }
    m_mouseDown = false;
    m_gestures->touchesChanged({});
}

void OrloRemoteVideoCanvas::mouseUngrabEvent() {
    // A normal release has already cleared m_mouseDown, so an ungrab after it does not cancel a
    // finished gesture.
    if (m_mouseDown) {
        m_mouseDown = false;
        m_gestures->cancel();
    }
}

void OrloRemoteVideoCanvas::wheelEvent(QWheelEvent *event) {
    event->accept();
    m_gestures->wheel(event->position(), event->angleDelta().y());
}
