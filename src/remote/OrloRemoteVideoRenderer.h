#pragma once

#include "remote/OrloRemoteFrameSlot.h"
#include "remote/OrloRemoteVideoDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>

#include <atomic>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

// Turns the PC's compressed screen stream into pictures. Access units (Annex B) are handed over from
// the GUI thread and worked on, in arrival order, on the renderer's own thread
// ("com.ovalin.remote.video"): split into NAL units, parameter sets kept and compared byte for byte,
// the decoder (re)built only when a set changes, delta units dropped until a keyframe, the rest
// decoded at once and the newest picture put into the frame slot. Whenever no picture can come, a
// keyframe is asked for, at most once every 0.65 s.
//
// At most three units wait for the decoder: when a fourth arrives the waiting ones are dropped and
// the renderer waits for a keyframe (asking for one), so a slow decoder never falls behind the PC.
class OrloRemoteVideoRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxWaitingUnits = 3;
    static constexpr double kRecoverIntervalSec = 0.65;
    static constexpr qsizetype kMaxParameterSetBytes = 0xFFFF;

    using Clock = std::function<double()>; // wall clock, seconds since 1970; called on the video thread
    using DecoderFactory = std::function<std::unique_ptr<OrloRemoteVideoDecoder>()>;

    enum class NalClass { Vps, Sps, Pps, Dropped, Kept };

    struct Stats {
        int formatBuilds = 0;     // successful (re)builds of the format
        int formatFailures = 0;   // builds that failed
        int unitsDecoded = 0;     // units handed to the decoder
        int picturesShown = 0;    // pictures put into the frame slot
        int droppedAtGate = 0;    // delta units dropped while waiting for a keyframe
        int keyframeRequests = 0; // requests actually made (after the throttle)
        int decodeFailures = 0;
        int overflows = 0;       // times the waiting units were dropped
        int droppedWaiting = 0;  // units dropped by overflows
        int maxWaiting = 0;      // most units ever waiting at once
        double queueWaitSec = 0; // summed over decoded units: handed over until taken up
        double prepareSec = 0;   // summed over decoded units: splitting and length prefixes
        double configureSec = 0; // summed over format (re)builds: opening the decoder
        double decodeSec = 0;    // summed over decoded units (conversion included)
        double convertSec = 0;   // the part of decodeSec spent converting pictures to RGB
    };

    explicit OrloRemoteVideoRenderer(QObject *parent = nullptr);
    OrloRemoteVideoRenderer(Clock clock, DecoderFactory makeDecoder, QObject *parent = nullptr);
    ~OrloRemoteVideoRenderer() override;

    // The unit starts at `offset` of `bytes` (the media frame's header is left in place).
    void decodeAccessUnit(QByteArray bytes, bool isKeyframe, bool isHevc, qsizetype offset = 0);
    // Drops the format and the parameter sets, waits for a keyframe again and removes the shown
    // picture; ordered after every unit handed over before it.
    void reset();
    // Asks the PC for a keyframe. Called on the video thread.
    void setOnRequestIDR(std::function<void()> handler);
    // Whoever draws the pictures can convert the decoder's YUV planes itself (a GPU scene graph):
    // pictures then come as planes where the decoder can give them. Any thread; takes effect from
    // the next unit on.
    void setPlanesWanted(bool wanted) { m_planesWanted = wanted; }
    bool planesWanted() const { return m_planesWanted; }

    OrloRemoteFrameSlot &frames() { return m_frames; }
    const OrloRemoteFrameSlot &frames() const { return m_frames; }
    // Blocks until everything handed over so far is done (tests and benchmarks).
    void waitIdle();
    Stats stats() const;

    // Annex B byte stream to NAL units (views into data), start codes and leading bytes removed.
    static QList<QByteArrayView> splitAnnexBNalus(QByteArrayView data);
    static NalClass classify(QByteArrayView nal, bool isHevc);
    // Each unit preceded by its length as a 32-bit big-endian number.
    static QByteArray lengthPrefixed(const QList<QByteArrayView> &units);

signals:
    // The frame slot changed (a new picture or none). Delivered on the renderer's own thread.
    void frameReady();

private:
    struct Job {
        enum class Kind { Decode, Reset, Overflow } kind = Kind::Decode;
        QByteArray bytes;
        qsizetype offset = 0;
        bool isKeyframe = false;
        bool isHevc = false;
        double queuedAt = 0;
        double takenAt = 0;
    };

    void run();
    void process(Job &job);
    void processFrame(const Job &job);
    void clearParameterSets();
    void requestKeyframe();
    void notifyFrame();

    Clock m_clock;
    std::unique_ptr<OrloRemoteVideoDecoder> m_decoder;
    OrloRemoteFrameSlot m_frames;
    QThread *m_thread = nullptr;

    // Hand-over between the GUI thread and the video thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::function<void()> m_onRequestIDR;
    Stats m_stats;
    std::atomic_bool m_notifyPending{false};
    std::atomic_bool m_planesWanted{false};

    // Decoding state: touched only on the video thread.
    bool m_isCurrentHevc = false;
    std::optional<QByteArray> m_h264Sps;
    std::optional<QByteArray> m_h264Pps;
    std::optional<QByteArray> m_hevcVps;
    std::optional<QByteArray> m_hevcSps;
    std::optional<QByteArray> m_hevcPps;
    bool m_awaitingKeyframe = true;
    double m_lastRecoverAt = 0;
    bool m_decoderPlanes = false;
};
