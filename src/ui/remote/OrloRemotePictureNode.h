#pragma once

#include "remote/OrloRemotePicture.h"

#include <QRectF>
#include <QSGNode>

class QQuickWindow;
class QSGImageNode;
class OrloRemoteYuvPlanesNode;

// The scene graph side of the remote picture, shared by the canvas and the benchmark: an RGB picture
// is drawn as a texture; a picture that came as planes is uploaded plane by plane (a third of the
// bytes of RGB) and converted by the YUV shader where the scene graph runs on OpenGL, and converted
// on the CPU first everywhere else (the software scene graph among them). Used on the render thread
// (updatePaintNode) only.
class OrloRemotePictureNode final : public QSGNode {
public:
    OrloRemotePictureNode();
    ~OrloRemotePictureNode() override;

    // Whether this window's scene graph can draw planes (true only on its render thread, while it
    // syncs, on OpenGL).
    static bool canDrawPlanes(QQuickWindow *window);

    // Shows `picture` in `rect`; a picture is uploaded only when `serial` differs from the last one.
    void update(QQuickWindow *window, const OrloRemotePicture &picture, quint64 serial, const QRectF &rect);
    bool drawsPlanes() const { return m_yuv != nullptr; }
    // Seconds the last update spent making textures (for the benchmark).
    double lastUploadSeconds() const { return m_lastUploadSec; }

private:
    void dropChildren();

    QSGImageNode *m_image = nullptr;
    OrloRemoteYuvPlanesNode *m_yuv = nullptr;
    quint64 m_serial = ~quint64(0);
    double m_lastUploadSec = 0;
};
