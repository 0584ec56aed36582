// The playback half of the speech controller: one spoken-reply clip at a time, its progress ticks and
// its end. The recognition half is in OrloVoiceController.cpp.

#include "platform/OrloAudioPlayer.h"
#include "platform/OrloTimerSource.h"
#include "store/conversation/OrloTtsProgressTracker.h"
#include "store/conversation/OrloVoiceController.h"

namespace {

// Plays one clip at a time. playTtsAudio drops the clip before it, builds a player and gives it
// the next serial number, which the queued player signals and the progress ticks carry so that
// those of a replaced player do nothing. While the clip plays, a single-shot timer re-arms itself
// and reports the position to the tracker. A player signal clears the state and then runs the
// finished callback; stopPlaybackInternal clears the same state but drops the callback.
constexpr double kProgressTickSeconds = 0.05;
constexpr double kShortestMeasurableClip = 0.01; // a shorter duration reports progress 0
constexpr qsizetype kLongestEmptyClip = 16;      // this many bytes or fewer: nothing to play

} // namespace

void OrloVoiceController::AudioPlayerDeleter::operator()(OrloAudioPlayer *player) const {
    if (!player)
        return;
    // Later signals must find nobody; the object itself goes once control is back in the event
    // loop, since it may be the one whose signal is being handled.
    player->disconnect();
    player->stop();
    player->deleteLater();
}

void OrloVoiceController::setProgressTracker(OrloTtsProgressTracker *tracker) {
    m_progressTracker = tracker;
}

void OrloVoiceController::setAudioPlayerFactory(std::shared_ptr<OrloAudioPlayerFactory> factory) {
    m_audioPlayerFactory = std::move(factory);
}

void OrloVoiceController::setIsPlayingTts(bool value) {
    if (m_isPlayingTts == value)
        return;
    m_isPlayingTts = value;
    emit isPlayingTtsChanged();
}

void OrloVoiceController::setActiveTtsId(qint64 value) {
    if (m_activeTtsId == value)
        return;
    m_activeTtsId = value;
    emit activeTtsIdChanged();
}

void OrloVoiceController::playTtsAudio(const QByteArray &data, qint64 ttsId,
                                       std::function<void()> onFinished) {
    if (data.size() <= kLongestEmptyClip) {
        if (onFinished)
            onFinished();
        return;
    }
    if (m_isRecording)
        stopRecording(false);
    // Must come before the new callback is stored, since stopping also empties
    // m_onPlaybackFinishedCallback.
    stopPlaybackInternal(true);
    m_onPlaybackFinishedCallback = std::move(onFinished);

    if (!m_audioPlayerFactory)
        m_audioPlayerFactory = OrloAudioPlayerFactory::system();
    QString firstError;
    std::unique_ptr<OrloAudioPlayer> player =
        m_audioPlayerFactory->create(data, OrloAudioSessionCategory::PlayAndRecord, &firstError);
    QString secondError;
    // A second try with the plain playback category; if this fails too, its error text is the one
    // shown.
    if (!player)
        player = m_audioPlayerFactory->create(data, OrloAudioSessionCategory::Playback, &secondError);
    if (!player) {
        stopPlaybackProgressTimer();
        if (m_progressTracker)
            m_progressTracker->reset();
        setActiveTtsId(0);
        setIsPlayingTts(false);
        setVoiceError(secondError.isEmpty() ? tr("The spoken reply could not be played.") : secondError);
        runPlaybackFinishedCallback();
        return;
    }

    const quint64 serial = ++m_audioPlayerSerial;
    // The player's signals are handled on a later turn of the event loop, and only while that
    // player is still the current one.
    connect(
        player.get(), &OrloAudioPlayer::finishedPlaying, this,
        [this, serial](bool successfully) { audioPlayerDidFinishPlaying(serial, successfully); },
        Qt::QueuedConnection);
    connect(
        player.get(), &OrloAudioPlayer::decodeErrorOccurred, this,
        [this, serial](const QString &message) { audioPlayerDecodeErrorDidOccur(serial, message); },
        Qt::QueuedConnection);
    player->setVolume(1.0f);
    player->prepareToPlay();
    // Ownership moves by hand because the two pointers have different deleters: from here on the
    // player is disconnected, stopped and deleted later.
    m_audioPlayer.reset(player.release());
    OrloAudioPlayer *current = m_audioPlayer.get();
    // The id is set before the playing flag, so a slot on isPlayingTtsChanged already reads the id
    // of the new clip.
    setActiveTtsId(ttsId);
    const bool started = current->play();
    setIsPlayingTts(started);
    if (started) {
        startPlaybackProgressTimer(current, ttsId);
        return;
    }
    // The player that would not start stays owned, so a decode error it has queued can still set
    // the voice error. The callback is taken below and cannot run a second time.
    stopPlaybackProgressTimer();
    if (m_progressTracker)
        m_progressTracker->reset();
    setActiveTtsId(0);
    runPlaybackFinishedCallback();
}

void OrloVoiceController::stopPlaybackInternal(bool clearCallback) {
    Q_UNUSED(clearCallback) // the stopped clip's callback is always dropped
    stopPlaybackProgressTimer();
    if (m_progressTracker)
        m_progressTracker->reset();
    m_audioPlayer.reset();
    setIsPlayingTts(false);
    setActiveTtsId(0);
    m_onPlaybackFinishedCallback = nullptr;
}

void OrloVoiceController::stopPlaybackProgressTimer() {
    m_playbackProgressTimer.reset();
}

void OrloVoiceController::startPlaybackProgressTimer(OrloAudioPlayer *player, qint64 ttsId) {
    stopPlaybackProgressTimer();
    if (m_progressTracker)
        m_progressTracker->update(ttsId, 0, true);
    // The serial below is read from the member, so it belongs to this clip only while the given
    // player is still the current one.
    if (player != m_audioPlayer.get())
        return;
    schedulePlaybackProgressTick(m_audioPlayerSerial, ttsId);
}

void OrloVoiceController::schedulePlaybackProgressTick(quint64 playerSerial, qint64 ttsId) {
    m_playbackProgressTimer = m_timers->singleShot(
        kProgressTickSeconds, [guard = QPointer<OrloVoiceController>(this), playerSerial, ttsId] {
            if (guard)
                guard->playbackProgressTick(playerSerial, ttsId);
        });
}

void OrloVoiceController::playbackProgressTick(quint64 playerSerial, qint64 ttsId) {
    const bool same =
        m_isPlayingTts && m_audioPlayer && m_audioPlayerSerial == playerSerial && m_activeTtsId == ttsId;
    if (!same) {
        stopPlaybackProgressTimer();
        if (m_progressTracker)
            m_progressTracker->reset();
        return;
    }
    const double duration = m_audioPlayer->duration();
    // A position of 1.2 s in a clip of 4.8 s gives 0.25. A duration still reported as 0 gives 0
    // instead of a division by zero.
    const double progress =
        duration > kShortestMeasurableClip ? m_audioPlayer->currentTime() / duration : 0.0;
    if (m_progressTracker)
        m_progressTracker->update(ttsId, progress, true);
    schedulePlaybackProgressTick(playerSerial, ttsId);
}

void OrloVoiceController::audioPlayerDidFinishPlaying(quint64 playerSerial, bool successfully) {
    Q_UNUSED(successfully) // a clip that broke off ends like one that played through
    audioPlayerDecodeErrorDidOccur(playerSerial, std::nullopt);
}

void OrloVoiceController::audioPlayerDecodeErrorDidOccur(quint64 playerSerial,
                                                         const std::optional<QString> &error) {
    // Disconnecting a player does not recall signals already queued, so one may arrive after the
    // clip was stopped (no player) or replaced (another serial).
    if (!m_audioPlayer || m_audioPlayerSerial != playerSerial)
        return;
    stopPlaybackProgressTimer();
    if (m_progressTracker)
        m_progressTracker->reset();
    m_audioPlayer.reset();
    setIsPlayingTts(false);
    setActiveTtsId(0);
    if (error)
        setVoiceError(*error);
    // Runs last, when the state is idle again, so the callback may start the next clip.
    runPlaybackFinishedCallback();
}

void OrloVoiceController::runPlaybackFinishedCallback() {
    // Moved to a local first: the callback may call playTtsAudio, which stores a new one, and that
    // must neither destroy the running function nor be cleared afterwards.
    std::function<void()> callback = std::move(m_onPlaybackFinishedCallback);
    m_onPlaybackFinishedCallback = nullptr;
    if (callback)
        callback();
}
