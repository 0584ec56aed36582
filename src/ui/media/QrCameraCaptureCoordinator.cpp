#include "ui/media/QrCameraCaptureCoordinator.h"

#include "ui/media/QrImageDetector.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>

// Lives as long as work for it is queued; touched on the capture thread only, apart from the flags.
struct QrCameraCaptureCoordinator::Session {
    OrloCameraCapture::Factory factory;
    Decoder decoder;
    std::shared_ptr<OrloCameraCapture> camera;
    bool isConfigured = false;
    std::atomic<bool> decoding{false};
    std::atomic<bool> previewPending{false};
    QPointer<QrCameraCaptureCoordinator> owner; // read on the GUI thread only
    QObject *queue = nullptr;
};

QrCameraCaptureCoordinator::QrCameraCaptureCoordinator(QObject *parent)
    : QrCameraCaptureCoordinator(OrloCameraCapture::factory(), &QrImageDetector::readQrTexts, parent) {}

QrCameraCaptureCoordinator::QrCameraCaptureCoordinator(OrloCameraCapture::Factory factory, Decoder decoder,
                                                       QObject *parent)
    : QObject(parent), m_session(std::make_shared<Session>()) {
    m_session->factory = std::move(factory);
    m_session->decoder = decoder ? std::move(decoder) : Decoder(&QrImageDetector::readQrTexts);
    m_session->owner = this;

    m_thread = new QThread;
    m_thread->setObjectName(QString::fromLatin1(kQueueName));
    m_queue = new QObject;
    m_queue->moveToThread(m_thread);
    m_session->queue = m_queue;
    // The thread and its queue go away by themselves once the last work has run (see the destructor).
    QObject::connect(m_thread, &QThread::finished, m_queue, &QObject::deleteLater);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

QrCameraCaptureCoordinator::~QrCameraCaptureCoordinator() {
    stopCapture();
    // The camera is released on its own thread after the torch and stop work above; then the thread
    // ends. Nothing here waits for it.
    std::shared_ptr<Session> last = std::move(m_session);
    QThread *thread = m_thread;
    QMetaObject::invokeMethod(
        m_queue,
        [last, thread]() mutable {
            last->camera.reset();
            last.reset();
            thread->quit();
        },
        Qt::QueuedConnection);
}

void QrCameraCaptureCoordinator::post(std::function<void(Session &, const std::weak_ptr<Session> &)> work) {
    // Work holds the session weakly: once the coordinator and its last work are gone it does nothing.
    std::weak_ptr<Session> weak = m_session;
    QMetaObject::invokeMethod(
        m_queue,
        [weak, work = std::move(work)] {
            if (const std::shared_ptr<Session> s = weak.lock())
                work(*s, weak);
        },
        Qt::QueuedConnection);
}

std::optional<QString> QrCameraCaptureCoordinator::firstReportableCode(const QStringList &texts) {
    for (const QString &text : texts) {
        if (!text.trimmed().isEmpty())
            return text;
    }
    return std::nullopt;
}

namespace {

// Runs fn on the GUI thread while the coordinator still exists.
template <typename Fn> void toOwner(const QPointer<QrCameraCaptureCoordinator> &owner, Fn fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, fn = std::move(fn)] {
            if (owner)
                fn(owner.data());
        },
        Qt::QueuedConnection);
}

} // namespace

void QrCameraCaptureCoordinator::onFrame(const std::weak_ptr<Session> &weak, const QImage &frame) {
    // Called on whatever thread the camera delivers on.
    const std::shared_ptr<Session> s = weak.lock();
    if (!s || frame.isNull())
        return;
    if (!s->previewPending.exchange(true)) {
        toOwner(s->owner, [weak, frame](QrCameraCaptureCoordinator *owner) {
            if (const std::shared_ptr<Session> live = weak.lock())
                live->previewPending = false;
            emit owner->previewFrame(frame);
        });
    }
    // One frame is read at a time; those arriving meanwhile are dropped.
    if (s->decoding.exchange(true))
        return;
    QMetaObject::invokeMethod(
        s->queue,
        [weak, frame] {
            const std::shared_ptr<Session> live = weak.lock();
            if (!live)
                return;
            const QStringList texts = live->decoder ? live->decoder(frame) : QStringList();
            live->decoding = false;
            if (const std::optional<QString> code = firstReportableCode(texts)) {
                toOwner(live->owner,
                        [text = *code](QrCameraCaptureCoordinator *owner) { emit owner->scannedCode(text); });
            }
        },
        Qt::QueuedConnection);
}

void QrCameraCaptureCoordinator::startCapture() {
    post([](Session &s, const std::weak_ptr<Session> &weak) {
        if (!s.isConfigured) {
            s.camera = s.factory ? s.factory() : nullptr;
            const bool ok =
                s.camera && s.camera->configure([weak](const QImage &frame) { onFrame(weak, frame); });
            s.isConfigured = ok;
            const bool torch = ok && s.camera->hasTorch();
            if (!ok)
                s.camera.reset();
            toOwner(s.owner,
                    [torch](QrCameraCaptureCoordinator *owner) { emit owner->torchAvailability(torch); });
        }
        if (s.isConfigured && !s.camera->isRunning())
            s.camera->start();
    });
}

void QrCameraCaptureCoordinator::stopCapture() {
    setTorch(false);
    post([](Session &s, const std::weak_ptr<Session> &) {
        if (s.camera && s.camera->isRunning())
            s.camera->stop();
    });
}

void QrCameraCaptureCoordinator::setTorch(bool on) {
    if (on == m_lastTorchState)
        return;
    m_lastTorchState = on;
    post([on](Session &s, const std::weak_ptr<Session> &) {
        if (s.camera && s.isConfigured && s.camera->hasTorch())
            s.camera->setTorch(on);
    });
}
