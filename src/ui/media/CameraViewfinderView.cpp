#include "ui/media/CameraViewfinderView.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

CameraViewfinderView::CameraViewfinderView(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_sink(std::make_unique<QVideoSink>()) {
    setFillColor(Qt::black);
    setOpaquePainting(true);
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraViewfinderView::showFrame);
}

CameraViewfinderView::~CameraViewfinderView() = default;

QVideoSink *CameraViewfinderView::videoSink() const {
    return m_sink.get();
}

void CameraViewfinderView::showFrame(const QVideoFrame &frame) {
    const bool had = hasPicture();
    // An empty frame (the camera stopped) keeps the last picture rather than flashing black.
    if (!frame.isValid()) {
        return;
    }
    const QImage image = frame.toImage();
    if (image.isNull()) {
        return;
    }
    m_frame = image;
    if (!had) {
        emit hasPictureChanged();
    }
    update();
}

QRectF CameraViewfinderView::croppedFill(const QSizeF &target, const QSizeF &source) {
    if (target.isEmpty() || source.isEmpty()) {
        return {};
    }
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF drawn = source * scale;
    return {(target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2, drawn.width(),
            drawn.height()};
}

void CameraViewfinderView::paintCroppedFill(QPainter *painter, const QSizeF &target, const QImage &picture) {
    if (picture.isNull()) {
        return;
    }
    const QRectF rect = croppedFill(target, picture.size());
    if (rect.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, picture);
}

void CameraViewfinderView::paint(QPainter *painter) {
    paintCroppedFill(painter, size(), m_frame);
}
