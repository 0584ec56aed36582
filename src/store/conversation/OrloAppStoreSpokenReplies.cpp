// The spoken-reply queue: clip ids wait in ttsQueue and one chain fetches and plays them, one at a
// time, in order. Every fetch and every end-of-clip action carries the playback epoch it started
// under; once the epoch has moved on it does nothing, so a stopped playback never comes back.

#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QMetaObject>
#include <QPointer>

namespace {

constexpr qsizetype kLongestEmptyClip = 44; // a WAV header and nothing after it
constexpr double kClipFetchTimeoutSec = 25.0;

void continueChainLater(QPointer<OrloAppStore> self, int epoch) {
    if (!self)
        return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, epoch] {
            if (self && self->ttsPlaybackEpoch == epoch)
                self->playNextQueuedTts();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> fetchAndPlayClip(QPointer<OrloAppStore> self, qint64 ttsId, int epoch) {
    const std::optional<QByteArray> clip = co_await self->requestRawData(
        QStringLiteral("GET"), QStringLiteral("/api/orlo/tts?id=") + QString::number(ttsId), std::nullopt,
        std::nullopt, true, kClipFetchTimeoutSec, QStringLiteral("*/*"), {}, false,
        self->downloadLimits().spokenReplyBytes);
    if (!self || self->ttsPlaybackEpoch != epoch)
        co_return; // stopped meanwhile: whoever stopped it has reset the queue
    OrloVoiceController *voice = self->voice();
    if (clip && clip->size() > kLongestEmptyClip && voice) {
        voice->playTtsAudio(*clip, ttsId, [self, epoch] { continueChainLater(self, epoch); });
        co_return;
    }
    self->playNextQueuedTts(); // nothing to play: the next clip at once, this one is not retried
}

} // namespace

void OrloAppStore::playNextQueuedTts() {
    if (ttsQueue.isEmpty()) {
        isFetchingOrPlayingTtsQueue = false;
        return;
    }
    isFetchingOrPlayingTtsQueue = true;
    const qint64 ttsId = ttsQueue.takeFirst();
    fetchAndPlayClip(QPointer<OrloAppStore>(this), ttsId, ttsPlaybackEpoch);
}

void OrloAppStore::enqueueTtsPlayback(qint64 ttsId) {
    if (ttsId < 1)
        return;
    if (!ttsQueue.contains(ttsId))
        ttsQueue.append(ttsId);
    if (!isFetchingOrPlayingTtsQueue)
        playNextQueuedTts();
}

void OrloAppStore::invalidatePendingPlayback() {
    ++ttsPlaybackEpoch;
    ttsQueue.clear();
    isFetchingOrPlayingTtsQueue = false;
}

void OrloAppStore::stopTtsPlayback() {
    invalidatePendingPlayback();
    if (m_voice)
        m_voice->stopPlaybackInternal(true);
}

void OrloAppStore::replayTts(const OrloMessage &message) {
    const QList<qint64> ids = message.allTtsIds();
    if (ids.isEmpty())
        return;
    if (m_voice && m_voice->isPlayingTts() && message.containsTtsId(m_voice->activeTtsId())) {
        stopTtsPlayback(); // the replay button of the message that is speaking stops it
        return;
    }
    stopTtsPlayback();
    for (qint64 id : ids) {
        if (id > 0)
            enqueueTtsPlayback(id);
    }
}
