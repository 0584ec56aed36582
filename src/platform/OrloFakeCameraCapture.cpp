/*
 * Simulates a camera session as a small state machine behind one mutex. configure() must succeed
 * before start() has an effect, and pushFrame() delivers frames between start() and stop(). Calls
 * that configure, start, stop or light the torch are logged even when they change nothing.
 */
#include "platform/OrloFakeCameraCapture.h"

#include <QThread>

OrloFakeCameraCapture::OrloFakeCameraCapture(bool hasCamera, bool hasTorch)
    : m_hasCamera(hasCamera), m_hasTorch(hasTorch) {}

OrloCameraCapture::Factory
OrloFakeCameraCapture::factoryFor(const std::shared_ptr<OrloFakeCameraCapture> &fake) {
    return [fake]() -> std::shared_ptr<OrloCameraCapture> {
        return fake;
    };
}

// The caller holds m_mutex. Both lists grow together, so the same index in each describes the same
// call.
void OrloFakeCameraCapture::record(const QString &call) {
    m_calls.append(call);
    m_threads.append(QThread::currentThread()->objectName());
}

bool OrloFakeCameraCapture::configure(FrameHandler onFrame) {
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("configure"));
    // A second configure is refused and leaves the first handler in place.
    if (!m_hasCamera || m_configured)
        return false;
    m_configured = true;
    m_onFrame = std::move(onFrame);
    return true;
}

bool OrloFakeCameraCapture::hasTorch() const {
    QMutexLocker lock(&m_mutex);
    return m_configured && m_hasTorch;
}

void OrloFakeCameraCapture::setTorch(bool on) {
    QMutexLocker lock(&m_mutex);
    record(on ? QStringLiteral("torch:on") : QStringLiteral("torch:off"));
    if (m_configured && m_hasTorch)
        m_torch = on;
}

void OrloFakeCameraCapture::start() {
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("start"));
    if (m_configured)
        m_running = true;
}

void OrloFakeCameraCapture::stop() {
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("stop"));
    m_running = false;
}

bool OrloFakeCameraCapture::isRunning() const {
    QMutexLocker lock(&m_mutex);
    return m_running;
}

bool OrloFakeCameraCapture::pushFrame(const QImage &frame) {
    FrameHandler handler;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_running)
            return false;
        // Copied out so that the handler runs unlocked: QMutex is not recursive by default, and a
        // handler that calls stop() or isRunning() would otherwise deadlock.
        handler = m_onFrame;
    }
    if (handler)
        handler(frame);
    // True means the session was running, even when the handler is empty.
    return true;
}

QStringList OrloFakeCameraCapture::calls() const {
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QStringList OrloFakeCameraCapture::callThreads() const {
    QMutexLocker lock(&m_mutex);
    return m_threads;
}

bool OrloFakeCameraCapture::torchLit() const {
    QMutexLocker lock(&m_mutex);
    return m_torch;
}
