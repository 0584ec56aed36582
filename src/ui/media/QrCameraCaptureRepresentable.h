#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QrCameraCaptureCoordinator;

// The live camera of the QR scanner: draws the camera's picture filling the item (cropped, never
// letter-boxed), reports every code it reads and lights the torch on request. The camera starts when
// the item is complete and stops (torch first) when it goes away.
class QrCameraCaptureRepresentable : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool torchEnabled READ torchEnabled WRITE setTorchEnabled NOTIFY torchEnabledChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY hasPictureChanged)

public:
    explicit QrCameraCaptureRepresentable(QQuickItem *parent = nullptr);
    ~QrCameraCaptureRepresentable() override;

    bool torchEnabled() const { return m_torchEnabled; }
    void setTorchEnabled(bool on);
    bool hasPicture() const { return !m_frame.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void torchEnabledChanged();
    void hasPictureChanged();
    void torchAvailability(bool hasTorch);
    void scannedCode(const QString &text);

protected:
    void componentComplete() override;

private:
    std::unique_ptr<QrCameraCaptureCoordinator> m_coordinator;
    bool m_torchEnabled = false;
    QImage m_frame;
};
