/*
 * Simulates playback by flipping flags, and builds such players for a test. The factory gives a
 * new player its preset start result and duration before handing it over, and the caller then owns
 * it.
 */
#include "platform/OrloFakeAudioPlayer.h"

bool OrloFakeAudioPlayer::play() {
    m_playing = m_startResult;
    return m_startResult;
}

void OrloFakeAudioPlayer::stop() {
    m_playing = false;
    m_stopped = true;
}

std::unique_ptr<OrloAudioPlayer> OrloFakeAudioPlayerFactory::create(const QByteArray &data,
                                                                    OrloAudioSessionCategory category,
                                                                    QString *error) {
    // Logged before the refusal check, so refused attempts count too and this list can grow longer
    // than made.
    attempts.append(category);
    const bool fail = category == OrloAudioSessionCategory::PlayAndRecord ? failPlayAndRecord : failPlayback;
    if (fail) {
        if (error)
            *error = category == OrloAudioSessionCategory::PlayAndRecord
                         ? QStringLiteral("shared output refused")
                         : QStringLiteral("playback output refused");
        return {};
    }
    auto player = std::make_unique<OrloFakeAudioPlayer>(data, category);
    player->setStartResult(nextStartResult);
    player->setDuration(nextDuration);
    made.append(player.get());
    madeData.append(data);
    return player;
}
