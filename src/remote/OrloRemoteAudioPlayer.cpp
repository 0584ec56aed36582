/*
 * Hands PCM chunks from the caller's thread to a worker on an audio thread, which converts them
 * and queues them on the sound output. Play, mute and stop go through the worker's event queue, so
 * they take effect in the order they were called and the worker's state needs no lock. Calls that
 * wait or return a value block until the queue reaches them; made from the audio thread itself
 * they would deadlock.
 */
#include "remote/OrloRemoteAudioPlayer.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

class OrloRemoteAudioPlayer::Worker : public QObject {
public:
    explicit Worker(OutputFactory factory) : m_factory(std::move(factory)) {}

    // Closes the output while the worker is still whole: closing may run the event loop.
    void shutdown() {
        // Set first: closing the output may run the event loop, and a chunk handled in the middle
        // of that must find the worker shut.
        m_shutDown = true;
        m_attached = false;
        m_formatReady = false;
        // The member is emptied before the output is destroyed, so a call arriving meanwhile sees
        // no output rather than a half-closed one.
        std::unique_ptr<OrloPcmOutput> output = std::move(m_output);
        output.reset();
    }

    void process(const QByteArray &bytes, qsizetype offset, int headerChannels, int rate);
    void setMuted(bool muted) {
        if (m_shutDown) {
            return;
        }
        m_muted = muted;
        if (muted) {
            if (m_output) {
                m_output->discardQueued();
            }
            m_pending = 0;
        }
    }
    void stop() {
        if (m_output && !m_shutDown) {
            m_output->stop();
        }
        m_pending = 0;
    }
    Stats stats() const {
        Stats s = m_stats;
        s.pendingBuffers = m_pending;
        s.currentSampleRate = m_currentSampleRate;
        s.currentChannels = m_currentChannels;
        s.muted = m_muted;
        return s;
    }
    double queuedMs() const { return m_output ? m_output->queuedMs() : 0.0; }

private:
    bool setUp(int rate, int channels);
    void drop() { m_stats.dropped += 1; }

    OutputFactory m_factory;
    std::unique_ptr<OrloPcmOutput> m_output;
    bool m_attached = false;
    bool m_formatReady = false;
    int m_currentSampleRate = 0;
    int m_currentChannels = 0;
    int m_pending = 0;
    bool m_muted = false;
    bool m_shutDown = false;
    Stats m_stats;
};

// Makes the output on first use, then configures and starts it for the given format. False means
// the current chunk is lost; a failed factory or configure() is tried again with the next chunk
// that is not dropped earlier.
bool OrloRemoteAudioPlayer::Worker::setUp(int rate, int channels) {
    if (m_output && m_output->isRunning()) {
        m_output->stop();
    }
    if (!m_attached) {
        m_output = m_factory ? m_factory() : OrloPcmOutput::createDefault();
        m_attached = m_output != nullptr;
        if (!m_attached) {
            return false;
        }
    }
    m_stats.setups += 1;
    if (!m_output->configure(rate, channels)) {
        m_formatReady = false;
        return false;
    }
    m_formatReady = true;
    m_currentSampleRate = rate;
    m_currentChannels = channels;
    m_pending = 0;
    // An output that does not open drops this chunk; later chunks keep the format and try again.
    return m_output->start();
}

void OrloRemoteAudioPlayer::Worker::process(const QByteArray &bytes, qsizetype offset, int headerChannels,
                                            int rate) {
    if (m_shutDown) {
        return;
    }
    const int channels = outputChannels(headerChannels);
    const int outRate = playbackRate(rate);
    // With five pending, 5 > 4 drops the chunk before any conversion work is spent on it.
    if (m_muted || m_pending > kMaxPendingBuffers - 1) {
        drop();
        return;
    }
    // Compares the values after limiting, so a header going from 2 to 6 channels, or from 48000 to
    // 96000 Hz, causes no new setup.
    if (!m_attached || channels != m_currentChannels || outRate != m_currentSampleRate || !m_formatReady) {
        if (!setUp(outRate, channels)) {
            drop();
            return;
        }
    }
    std::vector<float> samples =
        convertPcm16(QByteArrayView(bytes).sliced(offset), std::max(1, headerChannels), channels);
    if (samples.empty()) {
        drop();
        return;
    }
    // Covers an output halted by stop(), or one whose start failed in setUp() after its format was
    // accepted.
    if (!m_output->isRunning()) {
        m_output->start();
    }
    m_pending += 1;
    m_stats.scheduled += 1;
    // Copies the samples, since the vector ends with this call while the output may still need
    // them.
    QByteArray buffer(reinterpret_cast<const char *>(samples.data()),
                      qsizetype(samples.size() * sizeof(float)));
    QPointer<Worker> self(this);
    m_output->schedule(std::move(buffer), [self] {
        // Counted down in turn with the chunks, and never below zero.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) {
                    self->m_pending = std::max(0, self->m_pending - 1);
                }
            },
            Qt::QueuedConnection);
    });
}

OrloRemoteAudioPlayer::OrloRemoteAudioPlayer(OutputFactory makeOutput, QObject *parent)
    : QObject(parent), m_thread(new QThread), m_worker(new Worker(std::move(makeOutput))) {
    m_thread->setObjectName(QStringLiteral("com.ovalin.remote.audio"));
    // An object with a parent cannot change threads, so the worker has none and the destructor
    // deletes it by hand.
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::HighPriority);
}

// Shutdown and deletion are separate blocking steps on the audio thread: the output closes first,
// possibly with queued calls running inside, and the worker goes only afterwards. The thread must
// have finished before its object is deleted.
OrloRemoteAudioPlayer::~OrloRemoteAudioPlayer() {
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        m_worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void OrloRemoteAudioPlayer::playPCM16(QByteArray bytes, int channels, int sampleRate, qsizetype offset) {
    // process() slices at this offset, so it must lie inside the data. An empty rest is ignored
    // and not counted as dropped.
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    if (bytes.size() - offset <= 0) {
        return;
    }
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker,
        [worker, bytes = std::move(bytes), offset, channels, sampleRate] {
            worker->process(bytes, offset, channels, sampleRate);
        },
        Qt::QueuedConnection);
}

void OrloRemoteAudioPlayer::setMuted(bool muted) {
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, muted] { worker->setMuted(muted); }, Qt::QueuedConnection);
}

void OrloRemoteAudioPlayer::stop() {
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
}

void OrloRemoteAudioPlayer::waitIdle() {
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}

void OrloRemoteAudioPlayer::runOnAudioThread(const std::function<void()> &f) {
    QMetaObject::invokeMethod(
        m_worker, [&f] { f(); }, Qt::BlockingQueuedConnection);
}

OrloRemoteAudioPlayer::Stats OrloRemoteAudioPlayer::stats() {
    Stats s;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, &s] { s = worker->stats(); }, Qt::BlockingQueuedConnection);
    return s;
}

double OrloRemoteAudioPlayer::queuedMs() {
    double ms = 0;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, &ms] { ms = worker->queuedMs(); }, Qt::BlockingQueuedConnection);
    return ms;
}

std::vector<float> OrloRemoteAudioPlayer::convertPcm16(QByteArrayView bytes, int stride, int outChannels) {
    stride = std::max(1, stride);
    // Limited to the channels the input has: stereo asked of a mono stride gives mono.
    outChannels = std::clamp(outChannels, 1, std::min(2, stride));
    // 10 bytes with stride 2 make 10 / 4 = 2 frames, with 2 bytes left over.
    const qsizetype frames = bytes.size() / (2 * stride);
    std::vector<float> out(size_t(frames) * size_t(outChannels));
    const auto *d = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < frames; ++i) {
        for (int k = 0; k < outChannels; ++k) {
            const qsizetype at = 2 * (i * stride + k);
            // Built unsigned, low byte first, then reread as signed: bytes 00 80 give 0x8000,
            // which is -32768 and so -1.0.
            const auto sample = qint16(quint16(d[at]) | (quint16(d[at + 1]) << 8));
            out[size_t(i) * size_t(outChannels) + size_t(k)] = float(sample) / 32768.0f;
        }
    }
    return out;
}
