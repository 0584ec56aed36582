/*
 * Queues float samples and feeds them to the audio device from a timer, so the caller of schedule
 * never waits for playback.
 */
#pragma once

#include "platform/OrloPcmOutput.h"

#include <QAudioFormat>
#include <QList>
#include <QObject>
#include <QPointer>

#include <deque>

class QAudioSink;
class QIODevice;
class QTimer;

// OrloPcmOutput over QAudioSink in push mode: a short timer tops the sink's buffer up from the queue.
class OrloQtPcmOutput final : public QObject, public OrloPcmOutput {
    Q_OBJECT
public:
    static constexpr int kDeviceBufferMs = 60;
    // Twelve ticks fit into the 60 ms buffer, so a late one does not starve the device.
    static constexpr int kPumpIntervalMs = 5;

    explicit OrloQtPcmOutput(QObject *parent = nullptr);
    ~OrloQtPcmOutput() override;

    bool configure(int sampleRate, int channels) override;
    bool start() override;
    bool isRunning() const override;
    void stop() override;
    void discardQueued() override;
    void schedule(QByteArray floatSamples, std::function<void()> completion) override;
    double queuedMs() const override;

private:
    struct Pending {
        QByteArray bytes;
        // Where the next write resumes after a partial one.
        qsizetype written = 0;
        std::function<void()> completion;
    };
    void pump();
    void closeSink();
    void buryOldSinks();

    QAudioFormat m_format;
    QAudioSink *m_sink = nullptr;
    // Belongs to the sink; QPointer turns null if it is deleted.
    QPointer<QIODevice> m_io;
    QTimer *m_pump = nullptr;
    QList<QAudioSink *> m_oldSinks;
    std::deque<Pending> m_queue;
    // Leaves out what the sink already holds; queuedMs adds that.
    qsizetype m_queuedBytes = 0;
};
