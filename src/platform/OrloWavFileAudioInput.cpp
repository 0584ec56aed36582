/*
 * Reads a WAV file whole into per-channel floats, then plays it block by block to a tap. The
 * constructor does the reading, so the samples and rate stay fixed afterwards and the playing
 * thread reads them without a lock. start() launches a thread in run(), which cuts blocks, hands
 * them to the tap and sleeps until each is due. The tap is guarded by a mutex, while the block
 * size, stop request and end flag are atomics shared with that thread.
 */
#include "platform/OrloWavFileAudioInput.h"

#include <QFile>
#include <QtEndian>

#include <chrono>
#include <cstring>

OrloWavFileAudioInput::OrloWavFileAudioInput(const QString &path, double speed, bool trailingSilence)
    : m_speed(speed > 0 ? speed : 1.0), m_trailingSilence(trailingSilence) {
    m_valid = readWav(path, &m_sampleRate, &m_channels, &m_error);
}

// The tap goes first so no further block reaches its owner; the join must follow, since destroying
// a joinable std::thread terminates the program and run() uses the members.
OrloWavFileAudioInput::~OrloWavFileAudioInput() {
    removeTap();
    stop();
}

// Walks the RIFF chunks up to "data", then converts interleaved samples to one float vector per
// channel. On failure sampleRate and channels are left untouched; error may be null.
bool OrloWavFileAudioInput::readWav(const QString &path, double *sampleRate,
                                    std::vector<std::vector<float>> *channels, QString *error) {
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The audio file could not be opened."));
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("The audio file is not a WAV file."));

    quint16 formatTag = 0;
    quint16 channelCount = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    const char *data = nullptr;
    qsizetype dataSize = 0;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // Streaming writers leave the size open; take what the file holds.
        size = std::min(size, bytes.size() - body);
        if (id == "fmt " && size >= 16) {
            formatTag = qFromLittleEndian<quint16>(bytes.constData() + body);
            channelCount = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            rate = qFromLittleEndian<quint32>(bytes.constData() + body + 4);
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
            // In the extensible format the real tag is the first two bytes of the sub-format
            // field, 24 bytes into the chunk.
            if (formatTag == 0xFFFE && size >= 26)
                formatTag = qFromLittleEndian<quint16>(bytes.constData() + body + 24);
        } else if (id == "data") {
            data = bytes.constData() + body;
            dataSize = size;
            // Nothing after the samples is read, so "fmt " has to come before "data"; otherwise
            // the tag is still 0 and the file is refused below.
            break;
        }
        // Chunks are padded to even length: one at 12 with 5 bytes of content has its body at 20
        // and the next chunk at 26.
        pos = body + size + (size & 1);
    }
    const bool isFloat = formatTag == 3 && bits == 32;
    const bool isPcm = formatTag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!data || channelCount == 0 || rate == 0 || (!isFloat && !isPcm))
        return fail(QStringLiteral("The WAV file uses a sample format that is not supported."));

    const int sampleBytes = bits / 8;
    // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames.
    const qsizetype frames = dataSize / (sampleBytes * channelCount);
    channels->assign(channelCount, std::vector<float>(static_cast<size_t>(frames)));
    for (qsizetype f = 0; f < frames; ++f) {
        for (int c = 0; c < channelCount; ++c) {
            const char *p = data + (f * channelCount + c) * sampleBytes;
            float v = 0;
            if (isFloat) {
                std::memcpy(&v, p, 4);
                v = qFromLittleEndian(v);
            } else if (bits == 8) {
                // 8-bit samples are unsigned with silence at 128, so 0 becomes -1.0 and 255 about
                // 0.992.
                v = (static_cast<float>(static_cast<quint8>(*p)) - 128.f) / 128.f;
            } else if (bits == 16) {
                v = static_cast<float>(qFromLittleEndian<qint16>(p)) / 32768.f;
            } else if (bits == 24) {
                // Only the top byte is taken as signed, which carries the sign into the 32-bit
                // value: bytes 00 00 80 give -8388608, hence -1.0.
                const qint32 s = (static_cast<qint32>(static_cast<quint8>(p[0])) |
                                  (static_cast<qint32>(static_cast<quint8>(p[1])) << 8) |
                                  (static_cast<qint32>(static_cast<qint8>(p[2])) << 16));
                v = static_cast<float>(s) / 8388608.f;
            } else {
                v = static_cast<float>(qFromLittleEndian<qint32>(p) / 2147483648.0);
            }
            (*channels)[c][static_cast<size_t>(f)] = v;
        }
    }
    *sampleRate = rate;
    return true;
}

OrloAudioInput::Format OrloWavFileAudioInput::inputFormat() {
    if (!m_valid)
        return {};
    return {m_sampleRate, static_cast<int>(m_channels.size())};
}

void OrloWavFileAudioInput::installTap(int bufferFrames, Tap tap) {
    std::lock_guard lock(m_tapMutex);
    m_tap = std::move(tap);
    // At least one frame, or run() would deliver empty blocks and never advance.
    m_tapFrames = std::max(1, bufferFrames);
}

// Waits for a tap call in progress, so the old tap is not running once this returns. For the same
// reason a tap must not call installTap() or removeTap() itself.
void OrloWavFileAudioInput::removeTap() {
    std::lock_guard lock(m_tapMutex);
    m_tap = nullptr;
}

bool OrloWavFileAudioInput::start(QString *errorText) {
    if (!m_valid) {
        if (errorText)
            *errorText = m_error;
        return false;
    }
    // Joins an earlier run, as assigning over a joinable thread terminates the program. It also
    // sets m_stop, so the flag is cleared only afterwards.
    stop();
    m_stop = false;
    m_reachedEnd = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void OrloWavFileAudioInput::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void OrloWavFileAudioInput::run() {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const size_t total = m_channels.empty() ? 0 : m_channels.front().size();
    size_t position = 0; // frames delivered, silence included
    while (!m_stop) {
        const size_t frames = static_cast<size_t>(m_tapFrames.load());
        if (position >= total && !m_trailingSilence) {
            m_reachedEnd = true;
            break;
        }
        OrloAudioBuffer block;
        block.sampleRate = m_sampleRate;
        block.channelCount = static_cast<int>(m_channels.size());
        block.frameCount = static_cast<qint64>(frames);
        block.floatChannels.assign(m_channels.size(), std::vector<float>(frames, 0.f));
        if (position < total) {
            const size_t n = std::min(frames, total - position);
            for (size_t c = 0; c < m_channels.size(); ++c)
                std::copy_n(m_channels[c].begin() + static_cast<std::ptrdiff_t>(position), n,
                            block.floatChannels[c].begin());
            // Without trailing silence the last block is shortened: 2500 frames in blocks of 1024
            // arrive as 1024, 1024 and 452. With it, the last block stays 1024 long, ending in 572
            // zeros.
            if (!m_trailingSilence && n < frames) {
                block.frameCount = static_cast<qint64>(n);
                for (auto &ch : block.floatChannels)
                    ch.resize(n);
            }
        }
        {
            std::lock_guard lock(m_tapMutex);
            if (m_tap)
                m_tap(block);
        }
        // Advances even when no tap is installed, so audio played meanwhile is skipped, not held
        // back.
        position += static_cast<size_t>(block.frameCount);
        if (position >= total)
            m_reachedEnd = true;
        // Keep to the file's own pace (times speed), as a microphone would.
        const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(position / (m_sampleRate * m_speed)));
        // Sleeps at most 5 ms at a time so that stop() need not wait out a long block.
        while (!m_stop && Clock::now() < due)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(5)));
    }
}
