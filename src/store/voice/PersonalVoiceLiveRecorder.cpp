/*
 * Records one live microphone take to a private temporary file, returns it as 48 kHz mono 16-bit
 * WAV bytes, and plays voice previews. Capture blocks go from the input's tap into a shared Sink,
 * which converts and writes them under its lock, while a repeating timer reads the Sink to update
 * level, waveform and elapsed time. Permission must be granted before startRecording. A take ends
 * through stopAndConsumeWavData, which hands over the bytes, or cancelRecording, which discards
 * them; both detach the capture before deleting the file. Recording and preview exclude each
 * other.
 */
#include "store/voice/PersonalVoiceLiveRecorder.h"

#include "platform/OrloPrivateTempDir.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QtEndian>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

quint32 le32(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}
quint16 le16(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData() + at));
}

} // namespace

// Everything the capture thread touches, behind one lock: the open take file, the state of the
// conversion to 48 kHz mono and the power sums of the meter.
struct PersonalVoiceLiveRecorder::Sink {
    std::mutex mutex;
    QFile file;
    double position = 0;  // of the next output sample, in input samples from the block's start
    float previous = 0.f; // last input sample of the previous block (position -1)
    qint64 framesWritten = 0;
    double sumSquares = 0;
    qint64 meterSamples = 0;
    std::optional<QString> writeError;

    explicit Sink(const QString &path) : file(path) {}

    void take(const OrloAudioBuffer &block) {
        const qint64 n = block.usableFrames();
        // Besides empty blocks this stops a zero sample rate, which would make step 0 and the
        // conversion loop endless.
        if (n <= 0 || block.sampleRate <= 0)
            return;
        std::lock_guard lock(mutex);
        if (writeError)
            return;
        // Mixed down to one channel; channels shorter than the block count as silence.
        std::vector<float> mono(static_cast<size_t>(n), 0.f);
        int channels = 0;
        for (const auto &ch : block.floatChannels) {
            const qint64 m = std::min<qint64>(n, static_cast<qint64>(ch.size()));
            for (qint64 k = 0; k < m; ++k)
                mono[static_cast<size_t>(k)] += ch[static_cast<size_t>(k)];
            ++channels;
        }
        for (auto &s : mono) {
            s /= static_cast<float>(std::max(1, channels));
            // A single NaN would otherwise spoil sumSquares until the next poll and reach lround,
            // whose result for it is unspecified.
            if (!std::isfinite(s))
                s = 0.f;
            sumSquares += static_cast<double>(s) * s;
        }
        meterSamples += n;

        // Linear interpolation to 48 kHz, carrying the position across blocks.
        const double step = block.sampleRate / kSampleRate;
        QByteArray out;
        out.reserve(static_cast<qsizetype>((static_cast<double>(n) / step + 2) * 2));
        // Each output lies between two input samples, so the loop stops before the last one and
        // leaves the gap to the next block. At 24 kHz step is 0.5: a first block of 4 samples
        // gives outputs at 0 to 2.5, six in all, and stops at 3. Less 4 that is -1, which in the
        // next block means this block's last sample, kept in previous.
        while (position < static_cast<double>(n - 1)) {
            const auto i = static_cast<qint64>(std::floor(position));
            const double frac = position - static_cast<double>(i);
            const float a = i < 0 ? previous : mono[static_cast<size_t>(i)];
            const float b = mono[static_cast<size_t>(i + 1)];
            const double v = std::clamp(a + (b - a) * frac, -1.0, 1.0);
            const auto sample = static_cast<qint16>(std::lround(v * 32767.0));
            char bytes[2];
            qToLittleEndian<qint16>(sample, bytes);
            out.append(bytes, 2);
            position += step;
        }
        // position is at least n - 1 here, so the result is not below -1 and one remembered sample
        // is enough. Setting it to 0 instead would shift the timing at the block edges.
        position -= static_cast<double>(n);
        previous = mono.back();
        if (out.isEmpty())
            return;
        // A short write counts as a failure too. Once writeError is set, take() ignores later
        // blocks, so no sound is written after a gap; pollMeter picks the error up.
        if (file.write(out) != out.size()) {
            writeError = file.errorString();
            return;
        }
        framesWritten += out.size() / 2;
    }
};

PersonalVoiceLiveRecorder::PersonalVoiceLiveRecorder(std::shared_ptr<OrloAudioInput> input,
                                                     std::shared_ptr<OrloAudioPlayerFactory> players,
                                                     std::shared_ptr<OrloTimerSource> timers, QObject *parent)
    : QObject(parent), m_input(std::move(input)), m_players(std::move(players)), m_timers(std::move(timers)) {
    if (!m_timers)
        m_timers = OrloTimerSource::system();
    m_waveform = QList<qreal>(kWaveformBars, kRestingLevel);
}

// Members are changed directly here, not through the setters, so none of this object's change
// signals is sent while it is being destroyed.
PersonalVoiceLiveRecorder::~PersonalVoiceLiveRecorder() {
    m_meterTimer.reset();
    detachCapture();
    removeTakeFile();
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
}

double PersonalVoiceLiveRecorder::clampMaxDuration(double seconds) {
    // NaN fails the comparison and so enters this branch, where it becomes the minimum; infinity
    // becomes the maximum.
    if (!(seconds <= kMaxMaxDuration))
        seconds = std::isnan(seconds) ? kMinMaxDuration : kMaxMaxDuration;
    return std::max(seconds, kMinMaxDuration);
}

double PersonalVoiceLiveRecorder::levelForPower(double dbfs) {
    double l = 1.0;
    if (std::isnan(dbfs))
        l = 0.0;
    else if (dbfs < 0)
        l = (std::max(dbfs, -55.0) + 55.0) / 55.0;
    const double v = 0.45 * l + 0.55 * l * l;
    return std::clamp(v, 0.08, 1.0);
}

// The numbers are stored little-endian on any machine. One second of sound is 96000 data bytes;
// its RIFF size is 96036, as the first eight bytes of the header are not counted.
QByteArray PersonalVoiceLiveRecorder::wavHeader(quint32 dataBytes) {
    QByteArray h(44, '\0');
    auto *p = reinterpret_cast<uchar *>(h.data());
    memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20); // integer PCM
    qToLittleEndian<quint16>(1, p + 22); // mono
    qToLittleEndian<quint32>(kSampleRate, p + 24);
    qToLittleEndian<quint32>(kSampleRate * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

bool PersonalVoiceLiveRecorder::isPlayableWav(const QByteArray &data) {
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return false;
    // Walks the chunks after the 12-byte RIFF header. "fmt " must come before "data", because
    // blockAlign stays 0 until it is read. The "data" chunk decides the result: one whole frame
    // must be there, so a stated size of 0 fails, while a size beyond the end is cut to the bytes
    // present.
    qsizetype at = 12;
    int blockAlign = 0;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        const quint32 size = le32(data, at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = data.size() - body;
        if (id == "fmt ") {
            if (size < 16 || available < 16)
                return false;
            const quint16 tag = le16(data, body);
            const quint16 channels = le16(data, body + 2);
            const quint32 rate = le32(data, body + 4);
            const quint16 align = le16(data, body + 12);
            const quint16 bits = le16(data, body + 14);
            // Tag 0xFFFE leaves the real format to a subformat field that is not read here, so it
            // is accepted with integer and floating-point widths alike.
            const bool integer =
                (tag == 1 || tag == 0xFFFE) && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floating = (tag == 3 || tag == 0xFFFE) && (bits == 32 || bits == 64);
            // The frame size must agree with the other fields: 16-bit stereo needs 2 * 2 = 4.
            if (!(integer || floating) || channels < 1 || channels > 8 || rate < 1000 || rate > 384000 ||
                align != channels * (bits / 8))
                return false;
            blockAlign = align;
        } else if (id == "data") {
            // The size may be a placeholder of a file that was never finished: what is there counts.
            return blockAlign > 0 && std::min<qsizetype>(available, size) >= blockAlign;
        }
        if (static_cast<qsizetype>(size) > available)
            return false;
        // Chunks are padded to an even length: one of 5 bytes moves on by 6.
        at = body + static_cast<qsizetype>(size) + (size & 1);
    }
    return false;
}

// A decided permission is answered before this returns, an undecided one later through the event
// loop, so callers must cope with both. If the recorder is destroyed in the meantime, the answer
// is not delivered.
void PersonalVoiceLiveRecorder::requestMicPermission(std::function<void(bool)> answer) {
    if (!answer)
        return;
    if (!m_input) {
        answer(false);
        return;
    }
    switch (m_input->recordPermission()) {
    case OrloAudioInput::Permission::Granted:
        answer(true);
        return;
    case OrloAudioInput::Permission::Denied:
        answer(false);
        return;
    case OrloAudioInput::Permission::Undetermined:
        break;
    }
    QPointer<PersonalVoiceLiveRecorder> self(this);
    m_input->requestRecordPermission([self, answer = std::move(answer)](bool granted) {
        // The answer may come on another thread; the owner hears it on the main thread.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, answer, granted] {
                if (self)
                    answer(granted);
            },
            Qt::QueuedConnection);
    });
}

bool PersonalVoiceLiveRecorder::startRecording(double maxDuration, std::function<void()> onAutoStop) {
    stopPreview();
    cancelRecording();
    setError(std::nullopt);

    // An undecided permission is refused like a denied one; asking the user is left to
    // requestMicPermission.
    if (!m_input || m_input->recordPermission() != OrloAudioInput::Permission::Granted) {
        setError(QStringLiteral("mic_permission_denied"));
        return false;
    }

    // A fresh name, created exclusively and readable by the user only: nothing else can have put a
    // file or link there first, nor read the take while it is written.
    QString dirError;
    const QString path = OrloPrivateTempDir::filePath(QStringLiteral("ovalin_pv_live_") +
                                                          QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                          QStringLiteral(".wav"),
                                                      &dirError);
    if (path.isEmpty()) {
        setError(dirError);
        setRecording(false);
        return false;
    }
    auto sink = std::make_shared<Sink>(path);
    if (!sink->file.open(QIODevice::ReadWrite | QIODevice::NewOnly,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        setError(sink->file.errorString());
        setRecording(false);
        return false;
    }
    // m_takePath is not set until the capture runs, so removeTakeFile would not find this file and
    // the failure paths have to remove it here.
    const auto discard = [&] {
        sink->file.close();
        QFile::remove(path);
    };
    // Fills the first 44 bytes so that samples follow at the right place; the sizes stay zero
    // until stopAndConsumeWavData rewrites them.
    if (sink->file.write(wavHeader(0)) != 44) {
        setError(sink->file.errorString());
        discard();
        setRecording(false);
        return false;
    }

    // Ties queued failure reports to this take: one posted by take 4 that arrives during take 5 is
    // ignored by captureFailed.
    const quint64 take = ++m_takeSerial;
    QString startError;
    bool started = m_input->inputFormat().isUsable();
    if (started) {
        m_input->setFailureHandler([this, take](const QString &reason) {
            QMetaObject::invokeMethod(
                this, [this, take, reason] { captureFailed(take, reason); }, Qt::QueuedConnection);
        });
        // The tap holds its own share of the Sink and does not touch the recorder, so a block
        // still being written keeps the file object alive.
        m_input->installTap(1024, [sink](const OrloAudioBuffer &block) { sink->take(block); });
        started = m_input->start(&startError);
    }
    if (!started) {
        m_input->removeTap();
        m_input->setFailureHandler(nullptr);
        m_input->stop();
        discard();
        setError(QStringLiteral("recorder_start_failed"));
        return false;
    }

    m_sink = sink;
    m_takePath = path;
    m_maxDurationSec = clampMaxDuration(maxDuration);
    m_onAutoStop = std::move(onAutoStop);
    m_startTime = m_timers->nowSeconds();
    m_lastPower = -160.0;
    setElapsed(0);
    setMeterLevel(0);
    resetWaveform();
    setRecording(true);
    m_meterTimer.reset();
    scheduleMeter();
    return true;
}

void PersonalVoiceLiveRecorder::scheduleMeter() {
    QPointer<PersonalVoiceLiveRecorder> self(this);
    m_meterTimer = m_timers->singleShot(kMeterInterval, [self] {
        if (!self)
            return;
        // The next shot is armed before the poll, since pollMeter can end the take or run a
        // callback that does; detachCapture then drops this new shot. Armed afterwards, the timer
        // would start again on a finished take.
        self->scheduleMeter();
        self->pollMeter();
    });
}

// Prefers the frames written, so the time matches the file: 72000 frames give 1.5 s. Until the
// first frames arrive, the clock since the start fills in. It takes the Sink's lock itself, and a
// std::mutex must not be locked twice by one thread, so do not call it with that lock held.
double PersonalVoiceLiveRecorder::currentTakeTime() const {
    qint64 frames = 0;
    if (m_sink) {
        std::lock_guard lock(m_sink->mutex);
        frames = m_sink->framesWritten;
    }
    if (frames > 0)
        return static_cast<double>(frames) / kSampleRate;
    if (m_startTime)
        return std::max(0.0, m_timers->nowSeconds() - *m_startTime);
    return m_elapsedSec;
}

void PersonalVoiceLiveRecorder::pollMeter() {
    if (!m_isRecording || !m_sink)
        return;
    // Sum over count is the mean square since the last poll: 0.01 gives -20 dBFS. An all-zero
    // stretch is set to -160, as log10 of 0 is not finite. Both are zeroed under the same lock, so
    // no block is counted twice or lost.
    double sum = 0;
    qint64 count = 0;
    std::optional<QString> writeError;
    {
        std::lock_guard lock(m_sink->mutex);
        sum = m_sink->sumSquares;
        count = m_sink->meterSamples;
        m_sink->sumSquares = 0;
        m_sink->meterSamples = 0;
        writeError = m_sink->writeError;
    }
    if (writeError) {
        // The take can no longer be whole (disk full, say): it is thrown away, not handed over cut.
        setError(*writeError);
        // cancelRecording leaves the error alone, so the text set just before survives.
        cancelRecording();
        return;
    }
    // Without new samples since the last poll the last reading stands, as a meter's average would.
    if (count > 0)
        m_lastPower = sum > 0 ? 10.0 * std::log10(sum / static_cast<double>(count)) : -160.0;
    const double v = levelForPower(m_lastPower);
    setMeterLevel(v);
    while (m_waveform.size() >= kWaveformBars)
        m_waveform.removeFirst();
    m_waveform.append(v);
    emit waveformLevelsChanged();

    setElapsed(currentTakeTime());
    // The recorder does not stop itself at the limit: that is up to the callback, and without one
    // the take goes on. The callback is moved out and cleared first so that it fires once, and
    // because it may call stopAndConsumeWavData, which would otherwise clear the function while it
    // runs.
    if (m_elapsedSec >= m_maxDurationSec && m_onAutoStop) {
        auto callback = std::move(m_onAutoStop);
        m_onAutoStop = nullptr;
        callback();
    }
}

// Hands the Sink to the caller, who still has to deal with its file. A second call returns null
// and leaves the input alone, which lets cancelRecording run when nothing is being recorded.
std::shared_ptr<PersonalVoiceLiveRecorder::Sink> PersonalVoiceLiveRecorder::detachCapture() {
    m_meterTimer.reset();
    auto sink = std::move(m_sink);
    m_sink.reset();
    if (sink && m_input) {
        // After these no capture call of this take runs any more.
        m_input->removeTap();
        m_input->setFailureHandler(nullptr);
        m_input->stop();
    }
    return sink;
}

void PersonalVoiceLiveRecorder::removeTakeFile() {
    if (m_takePath.isEmpty())
        return;
    QFile::remove(m_takePath);
    m_takePath.clear();
}

// Unlike cancelRecording this keeps m_elapsedSec, so the last time stays visible, and a call
// without a take returns it with no data.
PersonalVoiceLiveRecorder::Take PersonalVoiceLiveRecorder::stopAndConsumeWavData() {
    Take result;
    const bool hadTake = static_cast<bool>(m_sink);
    // Has to be read before detachCapture, which empties m_sink and with it the access to the
    // frame count.
    result.durationSec = hadTake ? currentTakeTime() : m_elapsedSec;
    const auto sink = detachCapture();
    m_startTime.reset();
    m_onAutoStop = nullptr;
    setRecording(false);
    setMeterLevel(0);
    resetWaveform();

    if (sink) {
        std::lock_guard lock(sink->mutex);
        if (!sink->writeError && sink->framesWritten > 0) {
            // The sizes are known only now; the bytes are read back through the handle that wrote them.
            const QByteArray header = wavHeader(static_cast<quint32>(sink->framesWritten * 2));
            if (sink->file.seek(0) && sink->file.write(header) == header.size() && sink->file.flush() &&
                sink->file.seek(0)) {
                QByteArray bytes = sink->file.readAll();
                // A short read is not handed over: 48000 frames must give 44 + 96000 = 96044
                // bytes.
                if (bytes.size() == 44 + sink->framesWritten * 2)
                    result.data = std::move(bytes);
            }
        }
        sink->file.close();
    }
    removeTakeFile();
    return result;
}

void PersonalVoiceLiveRecorder::cancelRecording() {
    const auto sink = detachCapture();
    m_onAutoStop = nullptr;
    if (sink) {
        std::lock_guard lock(sink->mutex);
        sink->file.close();
    }
    m_startTime.reset();
    setRecording(false);
    setElapsed(0);
    setMeterLevel(0);
    resetWaveform();
    removeTakeFile();
}

// Runs from the event loop, when the take may be over: the serial catches a newer take, the null
// Sink a stopped one.
void PersonalVoiceLiveRecorder::captureFailed(quint64 take, const QString &reason) {
    if (take != m_takeSerial || !m_sink)
        return;
    setError(reason.isEmpty() ? std::optional<QString>() : std::optional<QString>(reason));
    cancelRecording();
}

// Unplayable data is turned away before anything is touched, so a running take or preview goes on.
// Playable data discards a running take.
bool PersonalVoiceLiveRecorder::playPreviewWav(const QByteArray &data, const QString &voiceKey) {
    if (!isPlayableWav(data))
        return false;
    if (m_isRecording)
        cancelRecording();
    stopPreview();
    setError(std::nullopt);

    QString error;
    std::unique_ptr<OrloAudioPlayer> player;
    if (m_players) {
        player = m_players->create(data, OrloAudioSessionCategory::PlayAndRecord, &error);
        if (!player)
            player = m_players->create(data, OrloAudioSessionCategory::Playback, &error);
    } else {
        error = QStringLiteral("No audio output.");
    }
    if (!player) {
        setError(error);
        stopPreview();
        return false;
    }

    OrloAudioPlayer *raw = player.get();
    connect(raw, &OrloAudioPlayer::finishedPlaying, this, [this, raw](bool) { playerFinished(raw); });
    connect(raw, &OrloAudioPlayer::decodeErrorOccurred, this,
            [this, raw](const QString &message) { playerDecodeError(raw, message); });
    raw->setVolume(1.0f);
    raw->prepareToPlay();
    // Stored before play(), because the two handlers compare the reporting player with m_player
    // and would ignore a report made during that call.
    m_player = std::move(player);
    if (m_playingPreviewKey != voiceKey) {
        m_playingPreviewKey = voiceKey;
        emit playingPreviewKeyChanged();
    }
    const bool started = raw->play();
    if (m_isPlayingPreview != started) {
        m_isPlayingPreview = started;
        emit isPlayingPreviewChanged();
    }
    if (!started) {
        stopPreview();
        return false;
    }
    return true;
}

void PersonalVoiceLiveRecorder::dropPlayer() {
    if (!m_player)
        return;
    m_player->stop();
    // The report that led here may still be on the player's stack.
    m_player->disconnect(this);
    // Ownership passes to the event loop, which deletes the player later; m_player is null from
    // here on.
    m_player.release()->deleteLater();
}

void PersonalVoiceLiveRecorder::stopPreview() {
    dropPlayer();
    if (m_isPlayingPreview) {
        m_isPlayingPreview = false;
        emit isPlayingPreviewChanged();
    }
    if (!m_playingPreviewKey.isNull()) {
        m_playingPreviewKey = QString();
        emit playingPreviewKeyChanged();
    }
}

// A report from a player that has since been replaced must not stop its successor.
void PersonalVoiceLiveRecorder::playerFinished(OrloAudioPlayer *player) {
    if (player != m_player.get())
        return;
    stopPreview();
}

void PersonalVoiceLiveRecorder::playerDecodeError(OrloAudioPlayer *player, const QString &message) {
    if (player != m_player.get())
        return;
    setError(message.isEmpty() ? std::optional<QString>() : std::optional<QString>(message));
    stopPreview();
}

void PersonalVoiceLiveRecorder::cleanup() {
    cancelRecording();
    stopPreview();
}

// Like the setters below, stores the value first and then signals, and stays silent when nothing
// changed.
void PersonalVoiceLiveRecorder::setRecording(bool on) {
    if (m_isRecording == on)
        return;
    m_isRecording = on;
    emit isRecordingChanged();
}

void PersonalVoiceLiveRecorder::setElapsed(double seconds) {
    if (m_elapsedSec == seconds)
        return;
    m_elapsedSec = seconds;
    emit elapsedSecChanged();
}

void PersonalVoiceLiveRecorder::setMeterLevel(double level) {
    if (m_meterLevel == level)
        return;
    m_meterLevel = level;
    emit meterLevelChanged();
}

void PersonalVoiceLiveRecorder::resetWaveform() {
    const QList<qreal> resting(kWaveformBars, kRestingLevel);
    if (m_waveform == resting)
        return;
    m_waveform = resting;
    emit waveformLevelsChanged();
}

// An error with empty text still counts as an error, so the flag is compared and stored beside the
// text.
void PersonalVoiceLiveRecorder::setError(std::optional<QString> error) {
    const bool has = error.has_value();
    const QString text = error.value_or(QString());
    if (has == m_hasRecorderError && text == m_recorderError)
        return;
    m_hasRecorderError = has;
    m_recorderError = text;
    emit recorderErrorChanged();
}
