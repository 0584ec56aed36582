/*
 * Plays one in-memory clip through QMediaPlayer. The static create functions hand out a player
 * only when there is data and an output device, and the clip is attached to it in prepareToPlay,
 * which play calls if needed. Afterwards Qt's status and error signals lead to finishOnce or
 * failOnce. These share m_done with stop and the destructor, so a player reports at most one
 * outcome and cannot be played again after it.
 */
#include "platform/OrloQtAudioPlayer.h"

#include "platform/OrloAudioExitGuard.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <mutex>

std::shared_ptr<OrloAudioPlayerFactory> OrloAudioPlayerFactory::system() {
    static const std::shared_ptr<OrloAudioPlayerFactory> factory =
        std::make_shared<OrloQtAudioPlayerFactory>();
    return factory;
}

std::unique_ptr<OrloAudioPlayer> OrloQtAudioPlayerFactory::create(const QByteArray &data,
                                                                  OrloAudioSessionCategory, QString *error) {
    return OrloQtAudioPlayer::create(data, error);
}

std::unique_ptr<OrloQtAudioPlayer> OrloQtAudioPlayer::create(const QByteArray &data, QString *error) {
    if (data.isEmpty()) {
        if (error)
            *error = QObject::tr("The audio clip is empty.");
        return {};
    }
    const bool noOutput = QMediaDevices::defaultAudioOutput().isNull();
    static std::once_flag devicesArmed;
    // Comes before the noOutput return, so the guard is armed even when the query found no device.
    std::call_once(devicesArmed, OrloAudioExitGuard::arm);
    if (noOutput) {
        if (error)
            *error = QObject::tr("No audio output device is available.");
        return {};
    }
    return std::unique_ptr<OrloQtAudioPlayer>(new OrloQtAudioPlayer(data));
}

OrloQtAudioPlayer::OrloQtAudioPlayer(const QByteArray &data) : m_data(data) {
    // QBuffer reads m_data in place, so the bytes must not change while the clip is in use.
    m_buffer = new QBuffer(&m_data, this);
    m_buffer->open(QIODevice::ReadOnly);
    m_output = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            finishOnce(true);
        else if (status == QMediaPlayer::InvalidMedia)
            failOnce(m_player->errorString());
    });
    // A bad clip can raise both this and InvalidMedia; the first to arrive is reported and m_done
    // swallows the other.
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &message) { failOnce(message); });
}

OrloQtAudioPlayer::~OrloQtAudioPlayer() {
    // Stopping can emit status changes, which must not reach the lambdas of an object being
    // destroyed.
    m_done = true;
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
}

void OrloQtAudioPlayer::setVolume(float volume) {
    m_output->setVolume(volume);
}

void OrloQtAudioPlayer::prepareToPlay() {
    if (m_prepared)
        return;
    m_prepared = true;
    // The URL only names the stream; the content decides how it is decoded.
    m_player->setSourceDevice(m_buffer, QUrl(QStringLiteral("ovalin-tts-clip")));
}

bool OrloQtAudioPlayer::play() {
    if (m_done)
        return false;
    prepareToPlay();
    m_player->play();
    // Playing may open the library's own audio connection, with its exit-time teardown.
    static std::once_flag playingArmed;
    std::call_once(playingArmed, OrloAudioExitGuard::arm);
    // Covers only errors known by now: a later decoding failure arrives through
    // decodeErrorOccurred although this returned true.
    return m_player->error() == QMediaPlayer::NoError;
}

void OrloQtAudioPlayer::stop() {
    m_done = true;
    m_player->stop();
}

double OrloQtAudioPlayer::duration() const {
    // Qt counts milliseconds, so 2500 becomes 2.5 seconds.
    return m_player->duration() / 1000.0;
}

double OrloQtAudioPlayer::currentTime() const {
    return m_player->position() / 1000.0;
}

void OrloQtAudioPlayer::finishOnce(bool successfully) {
    if (m_done)
        return;
    // Set before emitting, so a slot that calls play() already gets false.
    m_done = true;
    emit finishedPlaying(successfully);
}

void OrloQtAudioPlayer::failOnce(const QString &message) {
    if (m_done)
        return;
    m_done = true;
    emit decodeErrorOccurred(message.isEmpty() ? tr("The audio clip could not be decoded.") : message);
}
