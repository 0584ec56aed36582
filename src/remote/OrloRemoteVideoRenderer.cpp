/*
 * Takes Annex B video units from callers, decodes them on one dedicated thread and publishes the
 * pictures for the GUI thread. Callers only append jobs under m_mutex and wake that thread; run()
 * takes the jobs in order and handles each with the mutex released. The stored parameter sets and
 * the keyframe gate are touched only there, so they need no lock. A unit is split into NAL units,
 * its parameter sets are stored and configure the decoder, and the rest is decoded as one
 * length-prefixed sample. A reset, codec change, overflow or failed decode closes the gate until a
 * unit marked as keyframe arrives.
 */
#include "remote/OrloRemoteVideoRenderer.h"

#include <QDateTime>
#include <QThread>

#include <chrono>
#include <new>

namespace {

double wallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Used for the statistics, where only differences count; a change of the system time cannot
// distort them.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

OrloRemoteVideoRenderer::OrloRemoteVideoRenderer(QObject *parent) : OrloRemoteVideoRenderer({}, {}, parent) {}

// An empty clock or factory selects the default. The thread starts last because run() uses the
// other members at once.
OrloRemoteVideoRenderer::OrloRemoteVideoRenderer(Clock clock, DecoderFactory makeDecoder, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock(wallClock)),
      m_decoder(makeDecoder ? makeDecoder() : std::make_unique<OrloRemoteFfmpegDecoder>()) {
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("com.ovalin.remote.video"));
    m_thread->start(QThread::HighPriority);
}

// Waiting jobs are discarded, but the one in progress runs to its end. The wait must come before
// any member goes away, since the thread still uses them.
OrloRemoteVideoRenderer::~OrloRemoteVideoRenderer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

// requestKeyframe() calls a copy of the handler on the video thread, so the old handler may still
// run once after this returns.
void OrloRemoteVideoRenderer::setOnRequestIDR(std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    m_onRequestIDR = std::move(handler);
}

void OrloRemoteVideoRenderer::decodeAccessUnit(QByteArray bytes, bool isKeyframe, bool isHevc,
                                               qsizetype offset) {
    Job job;
    job.kind = Job::Kind::Decode;
    job.bytes = std::move(bytes);
    // An offset past the end becomes the end: 12 in a 10-byte buffer gives 10, an empty unit that
    // processFrame() ignores as too short.
    job.offset = std::clamp<qsizetype>(offset, 0, job.bytes.size());
    job.isKeyframe = isKeyframe;
    job.isHevc = isHevc;
    job.queuedAt = steadySeconds();
    {
        std::lock_guard lock(m_mutex);
        // Only units count towards the limit; resets and overflow markers do not.
        int waiting = 0;
        for (const Job &j : m_jobs) {
            waiting += j.kind == Job::Kind::Decode ? 1 : 0;
        }
        if (waiting >= kMaxWaitingUnits) {
            // The decoder fell behind: drop what waits (keeping resets in their place) and start
            // again from the next keyframe.
            std::deque<Job> kept;
            for (Job &j : m_jobs) {
                if (j.kind != Job::Kind::Decode) {
                    kept.push_back(std::move(j));
                }
            }
            m_jobs = std::move(kept);
            m_stats.overflows += 1;
            m_stats.droppedWaiting += waiting;
            Job overflow;
            overflow.kind = Job::Kind::Overflow;
            // The marker goes in ahead of the new unit, so the gate is closed before that unit is
            // judged: a keyframe passes, a delta is dropped.
            m_jobs.push_back(std::move(overflow));
            waiting = 0;
        }
        m_jobs.push_back(std::move(job));
        m_stats.maxWaiting = std::max(m_stats.maxWaiting, waiting + 1);
    }
    m_wake.notify_one();
}

// Takes its place behind the units already waiting: they are still processed, and units queued
// afterwards start from a clean state.
void OrloRemoteVideoRenderer::reset() {
    {
        std::lock_guard lock(m_mutex);
        Job job;
        job.kind = Job::Kind::Reset;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

// An empty queue is not enough, as the last job has left it while still being processed; m_busy
// covers that time. Must not be called from the keyframe handler, which runs inside a job and
// would wait for itself.
void OrloRemoteVideoRenderer::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_jobs.empty() && !m_busy) || m_stopping; });
}

OrloRemoteVideoRenderer::Stats OrloRemoteVideoRenderer::stats() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void OrloRemoteVideoRenderer::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            if (m_jobs.empty()) {
                m_idle.notify_all();
            }
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping wins over jobs still in the queue.
            if (m_stopping) {
                m_idle.notify_all();
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        job.takenAt = steadySeconds();
        process(job);
    }
}

void OrloRemoteVideoRenderer::process(Job &job) {
    switch (job.kind) {
    case Job::Kind::Decode:
        processFrame(job);
        break;
    case Job::Kind::Reset:
        m_decoder->dropConfiguration();
        clearParameterSets();
        m_awaitingKeyframe = true;
        // The slot is emptied before the notification, so the GUI thread finds no picture from
        // before the reset.
        m_frames.clear();
        notifyFrame();
        break;
    case Job::Kind::Overflow:
        // The decoder's format and the stored sets stay, so the next keyframe can be decoded even
        // if it does not repeat them.
        m_awaitingKeyframe = true;
        requestKeyframe();
        break;
    }
}

void OrloRemoteVideoRenderer::clearParameterSets() {
    m_h264Sps.reset();
    m_h264Pps.reset();
    m_hevcVps.reset();
    m_hevcSps.reset();
    m_hevcPps.reset();
}

// Requests closer together than kRecoverIntervalSec are dropped, not postponed. None is lost for
// good: while the gate stays closed, each further delta that reaches it asks again.
void OrloRemoteVideoRenderer::requestKeyframe() {
    const double now = m_clock();
    if (now - m_lastRecoverAt < kRecoverIntervalSec) {
        return;
    }
    m_lastRecoverAt = now;
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that it runs without the mutex; a handler may then call reset() or other
        // methods here that lock it.
        handler = m_onRequestIDR;
        m_stats.keyframeRequests += 1;
    }
    if (handler) {
        handler();
    }
}

void OrloRemoteVideoRenderer::notifyFrame() {
    if (m_notifyPending.exchange(true)) {
        return; // the GUI thread has not picked up the last change yet; it will see this one too
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal: a picture published while the slots run then queues
            // another notification. Cleared afterwards, that picture could go unnoticed.
            m_notifyPending = false;
            Q_EMIT frameReady();
        },
        Qt::QueuedConnection);
}

void OrloRemoteVideoRenderer::processFrame(const Job &job) {
    // A change of codec throws away everything of the old one, even for a unit then ignored.
    if (job.isHevc != m_isCurrentHevc) {
        m_isCurrentHevc = job.isHevc;
        m_decoder->dropConfiguration();
        clearParameterSets();
        m_awaitingKeyframe = true;
    }
    const QByteArrayView unit = QByteArrayView(job.bytes).sliced(job.offset);
    // The shortest useful unit is a three-byte start code and one byte.
    if (unit.size() < 4) {
        return;
    }
    const QList<QByteArrayView> nalus = splitAnnexBNalus(unit);
    if (nalus.isEmpty()) {
        return;
    }

    bool setsChanged = false;
    QList<QByteArrayView> kept;
    kept.reserve(nalus.size());
    // Compares contents, so sets repeated with every keyframe do not rebuild the decoder. The
    // bytes are copied because the views point into the job, which is gone after this call.
    auto store = [&setsChanged](std::optional<QByteArray> &slot, QByteArrayView nal) {
        if (nal.size() > kMaxParameterSetBytes) {
            return; // more than a decoder record can carry
        }
        if (!slot || QByteArrayView(*slot) != nal) {
            slot = nal.toByteArray();
            setsChanged = true;
        }
    };
    for (QByteArrayView nal : nalus) {
        switch (classify(nal, job.isHevc)) {
        case NalClass::Vps:
            store(m_hevcVps, nal);
            break;
        case NalClass::Sps:
            store(job.isHevc ? m_hevcSps : m_h264Sps, nal);
            break;
        case NalClass::Pps:
            store(job.isHevc ? m_hevcPps : m_h264Pps, nal);
            break;
        case NalClass::Dropped:
            break;
        case NalClass::Kept:
            kept.append(nal);
            break;
        }
    }

    const bool haveSets = job.isHevc ? (m_hevcVps && m_hevcSps && m_hevcPps) : (m_h264Sps && m_h264Pps);
    double configureSec = 0;
    // Unchanged sets are tried again as long as the decoder has no format. If new sets fail while
    // a format is in force, that format stays and decoding goes on with it.
    if ((setsChanged || !m_decoder->isConfigured()) && haveSets) {
        const QList<QByteArray> sets = job.isHevc ? QList<QByteArray>{*m_hevcVps, *m_hevcSps, *m_hevcPps}
                                                  : QList<QByteArray>{*m_h264Sps, *m_h264Pps};
        const double configureStarted = steadySeconds();
        const bool built = m_decoder->configure(job.isHevc, sets);
        configureSec = steadySeconds() - configureStarted;
        std::lock_guard lock(m_mutex);
        (built ? m_stats.formatBuilds : m_stats.formatFailures) += 1;
        m_stats.configureSec += configureSec;
    }

    // A unit with nothing but parameter sets also ends here, with its sets already stored.
    if (!m_decoder->isConfigured() || kept.isEmpty()) {
        requestKeyframe();
        return;
    }
    if (m_awaitingKeyframe) {
        // The caller's flag decides; the NAL types are not consulted. Sets from a unit dropped
        // here have been stored already.
        if (!job.isKeyframe) {
            {
                std::lock_guard lock(m_mutex);
                m_stats.droppedAtGate += 1;
            }
            requestKeyframe();
            return;
        }
        m_awaitingKeyframe = false;
    }

    QByteArray sample;
    try {
        sample = lengthPrefixed(kept);
    } catch (const std::bad_alloc &) {
        // Without this unit later deltas would decode against a missing reference.
        m_awaitingKeyframe = true;
        requestKeyframe();
        return;
    }

    if (m_planesWanted != m_decoderPlanes) {
        m_decoderPlanes = m_planesWanted;
        m_decoder->setPlanesWanted(m_decoderPlanes);
    }
    const double started = steadySeconds();
    OrloRemotePicture picture;
    const OrloRemoteVideoDecoder::Result result = m_decoder->decode(sample, &picture);
    const double finished = steadySeconds();
    {
        std::lock_guard lock(m_mutex);
        m_stats.unitsDecoded += 1;
        m_stats.queueWaitSec += std::max(0.0, job.takenAt - job.queuedAt);
        // Configuring has its own total and is taken out here: taken at 10.000, decoding from
        // 10.008, with 0.005 spent configuring, leaves 0.003.
        m_stats.prepareSec += std::max(0.0, started - job.takenAt - configureSec);
        m_stats.decodeSec += finished - started;
        // Already contained in decodeSec, so the two must not be added up.
        m_stats.convertSec += m_decoder->lastConversionSeconds();
        if (result == OrloRemoteVideoDecoder::Result::Failed) {
            m_stats.decodeFailures += 1;
        } else if (result == OrloRemoteVideoDecoder::Result::Picture) {
            m_stats.picturesShown += 1;
        }
    }
    switch (result) {
    case OrloRemoteVideoDecoder::Result::Failed:
        m_decoder->flush();
        m_awaitingKeyframe = true;
        requestKeyframe();
        break;
    case OrloRemoteVideoDecoder::Result::Picture:
        m_frames.publish(std::move(picture));
        notifyFrame();
        break;
    case OrloRemoteVideoDecoder::Result::NoPicture:
        break;
    }
}

// Returns views into data, valid only as long as its buffer. Bytes before the first start code are
// skipped, and without one the list is empty. Example: 00 00 00 01 67 AA 00 00 01 68 gives 67 AA
// and 68.
QList<QByteArrayView> OrloRemoteVideoRenderer::splitAnnexBNalus(QByteArrayView data) {
    QList<QByteArrayView> out;
    const qsizetype n = data.size();
    const auto *d = reinterpret_cast<const uchar *>(data.data());
    qsizetype p = 0;
    qsizetype s = -1;
    while (p < n) {
        // Every start code has 0 or 1 as its third byte: anything larger there rules out one
        // starting at p, p + 1 and p + 2.
        if (p + 2 < n && d[p + 2] > 1) {
            p += 3;
            continue;
        }
        int len = 0;
        // The four-byte form is tested first; otherwise the match would come one byte later and
        // the extra zero would end up on the previous unit.
        if (p + 3 < n && d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 0 && d[p + 3] == 1) {
            len = 4;
        } else if (p + 2 < n && d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1) {
            len = 3;
        }
        if (len == 0) {
            ++p;
            continue;
        }
        // Two start codes in a row enclose nothing, and no empty unit is added.
        if (s >= 0 && s < p) {
            out.append(data.sliced(s, p - s));
        }
        s = p + len;
        if (s >= n) {
            break;
        }
        p = s;
    }
    if (s >= 0 && s < n) {
        out.append(data.sliced(s));
    }
    return out;
}

// HEVC keeps the type in the six bits below the top bit of a two-byte header: 0x42 gives 33, an
// SPS. H.264 uses the low five bits of one byte: 0x67 gives 7, also an SPS.
OrloRemoteVideoRenderer::NalClass OrloRemoteVideoRenderer::classify(QByteArrayView nal, bool isHevc) {
    if (isHevc) {
        if (nal.size() < 2) {
            return NalClass::Dropped;
        }
        switch ((uchar(nal.at(0)) >> 1) & 0x3F) {
        case 32:
            return NalClass::Vps;
        case 33:
            return NalClass::Sps;
        case 34:
            return NalClass::Pps;
        // Supplemental information (SEI), not needed to decode the picture.
        case 39:
        case 40:
            return NalClass::Dropped;
        default:
            return NalClass::Kept;
        }
    }
    if (nal.isEmpty()) {
        return NalClass::Dropped;
    }
    switch (uchar(nal.at(0)) & 0x1F) {
    case 7:
        return NalClass::Sps;
    case 8:
        return NalClass::Pps;
    // SEI and access unit delimiters.
    case 6:
    case 9:
        return NalClass::Dropped;
    default:
        return NalClass::Kept;
    }
}

// Replaces start codes with the four-byte big-endian lengths the decoder's format is built for: a
// unit of 300 bytes is preceded by 00 00 01 2C. Reserving the total first avoids regrowing the
// buffer while appending.
QByteArray OrloRemoteVideoRenderer::lengthPrefixed(const QList<QByteArrayView> &units) {
    qsizetype total = 0;
    for (QByteArrayView u : units) {
        total += u.size() + 4;
    }
    QByteArray out;
    out.reserve(total);
    for (QByteArrayView u : units) {
        const quint32 len = quint32(u.size());
        out.append(char((len >> 24) & 0xFF));
        out.append(char((len >> 16) & 0xFF));
        out.append(char((len >> 8) & 0xFF));
        out.append(char(len & 0xFF));
        out.append(u);
    }
    return out;
}
