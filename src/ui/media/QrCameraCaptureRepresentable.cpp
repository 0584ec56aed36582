#include "ui/media/QrCameraCaptureRepresentable.h"

#include "ui/media/QrCameraCaptureCoordinator.h"

#include <QPainter>

QrCameraCaptureRepresentable::QrCameraCaptureRepresentable(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setFillColor(Qt::black);
    setOpaquePainting(true);
}

QrCameraCaptureRepresentable::~QrCameraCaptureRepresentable() {
    if (m_coordinator) {
        // Torch out before the camera stops; the coordinator's own teardown does the rest.
        m_coordinator->stopCapture();
        m_coordinator.reset();
    }
}

void QrCameraCaptureRepresentable::componentComplete() {
    QQuickPaintedItem::componentComplete();
    m_coordinator = std::make_unique<QrCameraCaptureCoordinator>();
    connect(m_coordinator.get(), &QrCameraCaptureCoordinator::torchAvailability, this,
            &QrCameraCaptureRepresentable::torchAvailability);
    connect(m_coordinator.get(), &QrCameraCaptureCoordinator::scannedCode, this,
            &QrCameraCaptureRepresentable::scannedCode);
    connect(m_coordinator.get(), &QrCameraCaptureCoordinator::previewFrame, this,
            [this](const QImage &frame) {
                const bool had = hasPicture();
                m_frame = frame;
                if (!had)
                    emit hasPictureChanged();
                update();
            });
    // Start first, so that a torch wanted from the outset is lit once the camera is configured.
    m_coordinator->startCapture();
    m_coordinator->setTorch(m_torchEnabled);
}

void QrCameraCaptureRepresentable::setTorchEnabled(bool on) {
    if (m_torchEnabled == on)
        return;
    m_torchEnabled = on;
    if (m_coordinator)
        m_coordinator->setTorch(on);
    emit torchEnabledChanged();
}

void QrCameraCaptureRepresentable::paint(QPainter *painter) {
    if (m_frame.isNull())
        return;
    // Fill the item and crop the overflow, centred.
    const QSizeF target = size();
    const QSizeF source = m_frame.size();
    if (target.isEmpty() || source.isEmpty())
        return;
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF drawn = source * scale;
    const QRectF rect((target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2,
                      drawn.width(), drawn.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, m_frame);
}
