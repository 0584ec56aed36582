#pragma once

#include "platform/OrloCameraCapture.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThread;

// Runs one camera session for the QR scanner: configuration, start, stop and the torch happen on
// one thread of its own, so the GUI thread never waits for the camera; frames are read for QR codes
// there too. What a code means and how often it is acted on is the owner's business: every frame
// with a code reports it again.
//
// Signals are delivered on the GUI thread (the thread that made the coordinator).
class QrCameraCaptureCoordinator : public QObject {
    Q_OBJECT

public:
    // Reads the code texts of one frame (the QR reader unless a test gives its own).
    using Decoder = std::function<QStringList(const QImage &frame)>;

    static constexpr const char *kQueueName = "com.ovalin.qr.capture";

    explicit QrCameraCaptureCoordinator(QObject *parent = nullptr);
    QrCameraCaptureCoordinator(OrloCameraCapture::Factory factory, Decoder decoder,
                               QObject *parent = nullptr);
    // Puts the torch out and stops the camera (on its thread, without waiting).
    ~QrCameraCaptureCoordinator() override;

    // Configures the camera the first time, then starts it when it could be configured.
    void startCapture();
    // Torch off, then stop.
    void stopCapture();
    // The wanted torch state. The same value as last time does nothing; a request made before the
    // camera was configured is carried out after configuration.
    void setTorch(bool on);
    bool lastTorchState() const { return m_lastTorchState; }

    // The first code worth reporting: the first text that is not blank, as delivered (not trimmed).
    static std::optional<QString> firstReportableCode(const QStringList &texts);

signals:
    // Once per configuration: whether the chosen camera has a torch; false when no camera could be set up.
    void torchAvailability(bool hasTorch);
    void scannedCode(const QString &text);
    // The newest picture, for the preview (frames arriving while one waits to be drawn are skipped).
    void previewFrame(const QImage &frame);

private:
    struct Session;
    void post(std::function<void(Session &, const std::weak_ptr<Session> &)> work);
    static void onFrame(const std::weak_ptr<Session> &weak, const QImage &frame);

    std::shared_ptr<Session> m_session;
    QThread *m_thread = nullptr;
    QObject *m_queue = nullptr; // lives on m_thread; work is posted to it
    bool m_lastTorchState = false;
};
