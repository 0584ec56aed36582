#pragma once

#include "platform/OrloPcmOutput.h"

#include <QByteArray>
#include <QObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// Plays the PC's sound during a remote session. Every chunk (interleaved signed 16-bit little-endian
// PCM with the header's channel count and rate) becomes one float buffer queued on the sound output,
// on the player's own thread ("com.ovalin.remote.audio"). At most five buffers are ever queued; a
// chunk that finds five waiting is dropped, so a stalled output never makes the sound lag.
class OrloRemoteAudioPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPendingBuffers = 5;
    static constexpr int kMinRate = 6000;
    static constexpr int kMaxRate = 48000;

    using OutputFactory = std::function<std::unique_ptr<OrloPcmOutput>()>; // called on the audio thread

    struct Stats {
        int setups = 0;         // output (re)configurations
        int scheduled = 0;      // buffers handed to the output
        int dropped = 0;        // chunks dropped (muted, cap, unusable)
        int pendingBuffers = 0; // scheduled and not yet taken by the device
        int currentSampleRate = 0;
        int currentChannels = 0;
        bool muted = false;
    };

    explicit OrloRemoteAudioPlayer(OutputFactory makeOutput = {}, QObject *parent = nullptr);
    ~OrloRemoteAudioPlayer() override;

    // The chunk starts at `offset` of `bytes`. The rate is taken into 6000...48000 Hz (see
    // playbackRate), and the chunk's samples are played at it as they are.
    void playPCM16(QByteArray bytes, int channels, int sampleRate, qsizetype offset = 0);
    void setMuted(bool muted);
    void stop();

    // Blocks until everything handed over so far is done (tests and benchmarks).
    void waitIdle();
    // Runs a function on the audio thread and waits for it (tests finishing fake buffers).
    void runOnAudioThread(const std::function<void()> &f);
    Stats stats();
    double queuedMs();

    // Channels 0 (and 1 for stereo output) of interleaved 16-bit frames with `stride` channels, as
    // floats (sample / 32768), interleaved for `outChannels`. Bytes after the last whole frame are
    // ignored.
    static std::vector<float> convertPcm16(QByteArrayView bytes, int stride, int outChannels);
    static int outputChannels(int headerChannels) { return headerChannels >= 2 ? 2 : 1; }
    // The rate a chunk plays at: its header's rate held to 6000...48000 Hz (0 plays at 6000). Never
    // resampled, so what a chunk costs follows its byte count, not the rate a header claims.
    static int playbackRate(qint64 headerRate) {
        return int(std::clamp<qint64>(headerRate, kMinRate, kMaxRate));
    }

private:
    class Worker;
    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
};
