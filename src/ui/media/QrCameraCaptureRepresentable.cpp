/*
 * Hands camera frames from a coordinator to a painted item: each preview frame replaces m_frame
 * and schedules a repaint, which paint() then draws, while torch and code signals are passed
 * straight on.
 */
#include "ui/media/QrCameraCaptureRepresentable.h"

#include "ui/media/CameraViewfinderView.h"
#include "ui/media/QrCameraCaptureCoordinator.h"

QrCameraCaptureRepresentable::QrCameraCaptureRepresentable(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setFillColor(Qt::black);
    setOpaquePainting(true);
}

QrCameraCaptureRepresentable::~QrCameraCaptureRepresentable() {
    if (m_coordinator) {
        // Torch out before the camera stops; the coordinator's own teardown does the rest.
        m_coordinator->stopCapture();
        // Reset here because m_frame is declared later and so destroyed first; this ends the
        // preview connection while m_frame still exists.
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
                // Read before m_frame is replaced, so later frames repaint without signalling
                // hasPictureChanged again.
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
    // Before componentComplete() there is no coordinator; the value is only stored, and handed
    // over once capture has been started.
    if (m_coordinator)
        m_coordinator->setTorch(on);
    emit torchEnabledChanged();
}

void QrCameraCaptureRepresentable::paint(QPainter *painter) {
    CameraViewfinderView::paintCroppedFill(painter, size(), m_frame);
}
