/*
 * Delivers camera pictures to a handler as QImages. A successful configure builds camera, sink and
 * session, and start must follow before frames flow. Each valid frame then passes from the sink
 * through the converter to the handler, unless the conversion yields a null image. m_camera is set
 * only once the device checks have passed, and the other methods test it, so without a camera they
 * do nothing or return false.
 */
#include "platform/OrloQtCameraCapture.h"

#include "platform/OrloVideoFrameConverter.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// The back camera when the system knows where its cameras face, else the default one.
QCameraDevice chooseCamera() {
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (device.position() == QCameraDevice::BackFace)
            return device;
    }
    return QMediaDevices::defaultVideoInput();
}

// The largest picture up to 1920 pixels wide: enough for small codes without flooding the decoder.
QCameraFormat chooseFormat(const QCameraDevice &device) {
    // Stays null when no format is listed or all are too wide; configure then leaves the camera's
    // own format in place.
    QCameraFormat best;
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        if (size.width() > 1920)
            continue;
        const QSize bestSize = best.resolution();
        // Compares areas: 1280x720 (921600) replaces 640x480 (307200). Equal areas keep the
        // earlier entry, so frame rate and pixel format play no part.
        if (best.isNull() ||
            qint64(size.width()) * size.height() > qint64(bestSize.width()) * bestSize.height())
            best = format;
    }
    return best;
}

} // namespace

OrloQtCameraCapture::OrloQtCameraCapture() = default;

OrloQtCameraCapture::~OrloQtCameraCapture() {
    if (m_camera)
        m_camera->stop();
    // The session lets go of camera and sink before they go.
    m_session.reset();
}

bool OrloQtCameraCapture::configure(FrameHandler onFrame) {
    // A second call is refused and the first handler stays connected.
    if (m_camera)
        return false;
    const QCameraDevice device = chooseCamera();
    if (device.isNull())
        return false;
    // Held locally until the checks pass, so a failure leaves m_camera null and configure can be
    // tried again.
    auto camera = std::make_unique<QCamera>(device);
    if (camera->error() != QCamera::NoError)
        return false;
    const QCameraFormat format = chooseFormat(device);
    if (!format.isNull())
        camera->setCameraFormat(format);
    if (camera->isFocusModeSupported(QCamera::FocusModeAuto))
        camera->setFocusMode(QCamera::FocusModeAuto);

    m_sink = std::make_unique<QVideoSink>();
    // On the processor: QVideoFrame::toImage() would convert through an OpenGL context of its own.
    auto converter = std::make_shared<OrloVideoFrameConverter>(2);
    // The direct connection runs conversion and handler on whichever thread emits the frame, so
    // the handler must not assume the thread that called configure. The lambda keeps the converter
    // alive for as long as the connection lasts.
    QObject::connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
        [handler = std::move(onFrame), converter](const QVideoFrame &frame) {
            if (!handler || !frame.isValid())
                return;
            const QImage image = converter->toImage(frame);
            if (!image.isNull())
                handler(image);
        },
        Qt::DirectConnection);
    m_camera = std::move(camera);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    return true;
}

bool OrloQtCameraCapture::hasTorch() const {
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void OrloQtCameraCapture::setTorch(bool on) {
    if (!m_camera)
        return;
    const QCamera::TorchMode mode = on ? QCamera::TorchOn : QCamera::TorchOff;
    // A mode the camera lacks is ignored without notice; hasTorch tells beforehand.
    if (m_camera->isTorchModeSupported(mode))
        m_camera->setTorchMode(mode);
}

void OrloQtCameraCapture::start() {
    if (m_camera)
        m_camera->start();
}

void OrloQtCameraCapture::stop() {
    if (m_camera)
        m_camera->stop();
}

bool OrloQtCameraCapture::isRunning() const {
    return m_camera && m_camera->isActive();
}
