/*
 * Streams float samples to the default audio device. schedule appends to m_queue, and pump, run by
 * schedule, start and the timer, moves whole frames from there into the sink's buffer. configure
 * must succeed before start, while samples may be queued before the sink is open. m_queuedBytes
 * counts the unwritten bytes of the queue, so the two must change together. Sinks are closed in
 * closeSink but deleted later, in buryOldSinks.
 */
#include "platform/OrloQtPcmOutput.h"

#include "platform/OrloAudioExitGuard.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

#include <mutex>
#include <utility>

std::unique_ptr<OrloPcmOutput> OrloPcmOutput::createDefault() {
    return std::make_unique<OrloQtPcmOutput>();
}

OrloQtPcmOutput::OrloQtPcmOutput(QObject *parent) : QObject(parent), m_pump(new QTimer(this)) {
    m_pump->setInterval(kPumpIntervalMs);
    m_pump->setTimerType(Qt::PreciseTimer);
    connect(m_pump, &QTimer::timeout, this, &OrloQtPcmOutput::pump);
}

OrloQtPcmOutput::~OrloQtPcmOutput() {
    closeSink();
    // Called directly because the zero timer set by closeSink does not fire once this object is
    // gone.
    buryOldSinks();
}

bool OrloQtPcmOutput::configure(int sampleRate, int channels) {
    closeSink();
    m_queue.clear();
    m_queuedBytes = 0;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    // On failure m_format keeps its former value, though the sink and the queue are already gone.
    if (!format.isValid()) {
        return false;
    }
    m_format = format;
    return true;
}

bool OrloQtPcmOutput::start() {
    if (!m_format.isValid()) {
        return false;
    }
    if (isRunning()) {
        return true;
    }
    // A sink that stopped by itself is still held in m_sink and has to go before a new one
    // replaces it.
    closeSink();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    static std::once_flag devicesUsed;
    std::call_once(devicesUsed, OrloAudioExitGuard::arm);
    if (device.isNull()) {
        return false;
    }
    m_sink = new QAudioSink(device, m_format);
    // bytesForDuration takes microseconds. At 48000 Hz stereo a frame is 8 bytes, so 60 ms gives
    // 23040 bytes.
    m_sink->setBufferSize(m_format.bytesForDuration(qint64(kDeviceBufferMs) * 1000));
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        closeSink();
        return false;
    }
    // The first open stream brings up the library's audio connection and its exit-time teardown.
    static std::once_flag streamOpened;
    std::call_once(streamOpened, OrloAudioExitGuard::arm);
    m_pump->start();
    // Fills the buffer at once instead of waiting for the first tick.
    pump();
    return true;
}

bool OrloQtPcmOutput::isRunning() const {
    return m_sink && m_io && m_sink->state() != QAudio::StoppedState;
}

void OrloQtPcmOutput::stop() {
    closeSink();
    // Dropped entries take their completions with them, uncalled.
    m_queue.clear();
    m_queuedBytes = 0;
}

void OrloQtPcmOutput::discardQueued() {
    // What the device itself holds (its buffer is kept to a few tens of milliseconds) plays out.
    m_queue.clear();
    m_queuedBytes = 0;
}

void OrloQtPcmOutput::closeSink() {
    m_pump->stop();
    m_io = nullptr;
    QAudioSink *sink = std::exchange(m_sink, nullptr);
    if (!sink) {
        return;
    }
    sink->stop();
    // The PulseAudio sink runs the event loop while it is destroyed, which would let the next queued
    // call into this output in the middle of an operation; it goes once this one is over.
    m_oldSinks.append(sink);
    QTimer::singleShot(0, this, &OrloQtPcmOutput::buryOldSinks);
}

void OrloQtPcmOutput::buryOldSinks() {
    // The list is emptied first, so a nested call made while a sink is being destroyed cannot
    // delete it twice.
    const QList<QAudioSink *> sinks = std::exchange(m_oldSinks, {});
    for (QAudioSink *sink : sinks) {
        delete sink;
    }
}

void OrloQtPcmOutput::schedule(QByteArray floatSamples, std::function<void()> completion) {
    // Read before the move below empties floatSamples.
    m_queuedBytes += floatSamples.size();
    m_queue.push_back(Pending{std::move(floatSamples), 0, std::move(completion)});
    pump();
}

double OrloQtPcmOutput::queuedMs() const {
    qsizetype bytes = m_queuedBytes;
    if (m_sink) {
        // Adds what the sink holds but has not played yet.
        bytes += m_sink->bufferSize() - m_sink->bytesFree();
    }
    return m_format.isValid() ? double(m_format.durationForBytes(qint32(bytes))) / 1000.0 : 0.0;
}

void OrloQtPcmOutput::pump() {
    if (!m_sink || !m_io) {
        return;
    }
    qsizetype free = m_sink->bytesFree();
    const int frameBytes = m_format.bytesPerFrame();
    while (!m_queue.empty() && free >= frameBytes) {
        Pending &p = m_queue.front();
        qsizetype chunk = std::min(free, p.bytes.size() - p.written);
        // Rounds down to whole frames: with 8-byte frames, 100 free bytes allow 96.
        chunk -= chunk % frameBytes;
        if (chunk <= 0) {
            break;
        }
        const qint64 wrote = m_io->write(p.bytes.constData() + p.written, chunk);
        // The device took nothing; the entry stays in front for the next tick.
        if (wrote <= 0) {
            break;
        }
        p.written += wrote;
        m_queuedBytes -= wrote;
        free -= wrote;
        if (p.written >= p.bytes.size()) {
            // Moved out and popped before the call, since the completion may itself change the
            // queue. It means the last bytes reached the sink's buffer, not that they were heard.
            std::function<void()> done = std::move(p.completion);
            m_queue.pop_front();
            if (done) {
                done();
            }
        }
    }
}
