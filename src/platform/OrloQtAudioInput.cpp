/*
 * Captures the default microphone on a dedicated thread and passes float blocks to a tap. start()
 * creates the thread and worker, opens the source there and waits for the outcome; from then on
 * each readyRead turns raw bytes into frames, and full blocks go through deliver(). The tap and
 * the failure handler are shared between threads under m_tapMutex, while the thread, worker and
 * running flag have no lock and belong to the thread that calls start() and stop(). The block size
 * is read in start(), so a tap installed later does not change it.
 */
#include "platform/OrloQtAudioInput.h"

#include "platform/OrloAudioExitGuard.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <cstring>
#include <mutex>

namespace {

// Scales one sample to about -1 to 1: Int16 16384 gives 0.5, and UInt8, which is centred on 128,
// gives 0.5 for 192. The bytes are copied out because p may not be aligned for the type. An
// unhandled format reads as silence.
float sampleAt(const char *p, QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case QAudioFormat::Int16: {
        qint16 v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v) / 32768.f;
    }
    case QAudioFormat::Int32: {
        qint32 v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    case QAudioFormat::UInt8:
        return (static_cast<float>(static_cast<quint8>(*p)) - 128.f) / 128.f;
    default:
        return 0.f;
    }
}

} // namespace

// Lives on the capture thread: owns the QAudioSource and cuts what it reads into tap-sized blocks.
class OrloQtAudioInput::Worker final : public QObject {
public:
    explicit Worker(OrloQtAudioInput *owner) : m_owner(owner) {}

    bool open(const QAudioDevice &device, const QAudioFormat &format, int blockFrames, QString *errorText) {
        m_format = format;
        m_blockFrames = std::max(1, blockFrames);
        m_source = std::make_unique<QAudioSource>(device, format);
        // The returned device belongs to m_source, so m_io must not be used or deleted once the
        // source is gone.
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            if (errorText)
                *errorText = QStringLiteral("The microphone could not be opened.");
            close();
            return false;
        }
        resetBlock();
        QObject::connect(m_io, &QIODevice::readyRead, this, [this] { readAvailable(); });
        // A source that stops with an error after a good start has lost its device.
        QObject::connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                m_owner->reportFailure(QStringLiteral("The microphone stopped working."));
        });
        return true;
    }

    void close() {
        if (m_source) {
            // Disconnected before stop(), so a deliberate stop cannot reach the failure handler
            // through stateChanged.
            QObject::disconnect(m_source.get(), nullptr, this, nullptr);
            m_source->stop();
            m_source.reset();
        }
        m_io = nullptr;
    }

private:
    void resetBlock() {
        m_block = OrloAudioBuffer{};
        m_block.sampleRate = m_format.sampleRate();
        m_block.channelCount = m_format.channelCount();
        m_block.floatChannels.assign(static_cast<size_t>(std::max(1, m_format.channelCount())), {});
        for (auto &c : m_block.floatChannels)
            c.reserve(static_cast<size_t>(m_blockFrames));
    }

    void readAvailable() {
        if (!m_io)
            return;
        // A read may end inside a frame, so the leftover bytes wait in m_pending. With stereo
        // Int16 a frame is 4 bytes: 4098 bytes give 1024 frames and keep 2 bytes for the next
        // read.
        m_pending += m_io->readAll();
        const int frameBytes = m_format.bytesPerFrame();
        const int sampleBytes = m_format.bytesPerSample();
        if (frameBytes <= 0 || sampleBytes <= 0)
            return;
        const int channels = m_format.channelCount();
        qsizetype offset = 0;
        while (m_pending.size() - offset >= frameBytes) {
            const char *frame = m_pending.constData() + offset;
            for (int c = 0; c < channels; ++c)
                m_block.floatChannels[static_cast<size_t>(c)].push_back(
                    sampleAt(frame + c * sampleBytes, m_format.sampleFormat()));
            ++m_block.frameCount;
            offset += frameBytes;
            // Only full blocks are delivered. With blocks of 1024, 2500 frames give two blocks and
            // leave 452 frames in m_block; such a remainder is dropped on close.
            if (m_block.frameCount >= m_blockFrames) {
                m_owner->deliver(m_block);
                resetBlock();
            }
        }
        m_pending.remove(0, offset);
    }

    OrloQtAudioInput *m_owner;
    QAudioFormat m_format;
    int m_blockFrames = 1024;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_io = nullptr;
    QByteArray m_pending;
    OrloAudioBuffer m_block;
};

OrloQtAudioInput::OrloQtAudioInput() = default;

OrloQtAudioInput::~OrloQtAudioInput() {
    removeTap();
    stop();
}

// Only the sample type is varied. If neither Float nor Int16 is supported, the preferred format is
// returned unchanged and sampleAt() converts what it can.
QAudioFormat OrloQtAudioInput::captureFormat(const QAudioDevice &device) {
    const QAudioFormat preferred = device.preferredFormat();
    for (auto sampleFormat : {QAudioFormat::Float, QAudioFormat::Int16}) {
        QAudioFormat f = preferred;
        f.setSampleFormat(sampleFormat);
        if (device.isFormatSupported(f))
            return f;
    }
    return preferred;
}

OrloAudioInput::Format OrloQtAudioInput::inputFormat() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    static std::once_flag armed;
    std::call_once(armed, OrloAudioExitGuard::arm);
    if (device.isNull())
        return {};
    const QAudioFormat f = captureFormat(device);
    if (!f.isValid())
        return {};
    return {static_cast<double>(f.sampleRate()), f.channelCount()};
}

void OrloQtAudioInput::installTap(int bufferFrames, Tap tap) {
    std::lock_guard lock(m_tapMutex);
    m_tap = std::move(tap);
    m_tapFrames = std::max(1, bufferFrames);
}

// Waits for a tap call in progress, so the old tap is not running or called again after this
// returns.
void OrloQtAudioInput::removeTap() {
    std::lock_guard lock(m_tapMutex);
    m_tap = nullptr;
}

void OrloQtAudioInput::setFailureHandler(FailureHandler handler) {
    std::lock_guard lock(m_tapMutex);
    m_failure = std::move(handler);
}

void OrloQtAudioInput::reportFailure(const QString &reason) {
    std::lock_guard lock(m_tapMutex);
    if (m_failure)
        m_failure(reason);
}

// Runs on the capture thread with the mutex held. The tap must therefore not install or remove
// taps, set the failure handler or call stop(), which would deadlock; it must also copy what it
// wants to keep, as the block is reset afterwards.
void OrloQtAudioInput::deliver(const OrloAudioBuffer &buffer) {
    std::lock_guard lock(m_tapMutex);
    if (m_tap)
        m_tap(buffer);
}

bool OrloQtAudioInput::start(QString *errorText) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const QAudioFormat format = device.isNull() ? QAudioFormat() : captureFormat(device);
    if (device.isNull() || !format.isValid()) {
        if (errorText)
            *errorText = QStringLiteral("No microphone is available.");
        return false;
    }
    int blockFrames;
    {
        std::lock_guard lock(m_tapMutex);
        // Copied out so that the mutex is not held while waiting for the capture thread.
        blockFrames = m_tapFrames;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ovalin-capture"));
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    QString error;
    // The blocking call keeps the captured locals alive and sets ok before it is read.
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->open(device, format, blockFrames, &error); },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        stop();
        if (errorText)
            *errorText = error;
        return false;
    }
    m_running = true;
    // The first open stream brings up the library's audio connection and its exit-time teardown.
    static std::once_flag armed;
    std::call_once(armed, OrloAudioExitGuard::arm);
    return true;
}

void OrloQtAudioInput::stop() {
    if (m_worker) {
        Worker *worker = m_worker;
        // The source is closed and the worker deleted on the thread they live on, while its event
        // loop still runs. Calling this from the capture thread itself would deadlock.
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                worker->close();
                delete worker;
            },
            Qt::BlockingQueuedConnection);
        m_worker = nullptr;
    }
    if (m_thread) {
        m_thread->quit();
        // A QThread must have finished before it is deleted.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_running = false;
}

bool OrloQtAudioInput::isRunning() const {
    // Stays true after a device failure until stop() is called.
    return m_running;
}
