#pragma once

#include "platform/OrloAudioPlayer.h"

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

// A clip played with QMediaPlayer from memory on the default audio output.
class OrloQtAudioPlayer final : public OrloAudioPlayer {
    Q_OBJECT

public:
    // Nothing, with *error set, when there is no output device or no data.
    static std::unique_ptr<OrloQtAudioPlayer> create(const QByteArray &data, QString *error);
    ~OrloQtAudioPlayer() override;

    void setVolume(float volume) override;
    void prepareToPlay() override;
    bool play() override;
    void stop() override;
    double duration() const override;
    double currentTime() const override;

private:
    explicit OrloQtAudioPlayer(const QByteArray &data);
    void finishOnce(bool successfully);
    void failOnce(const QString &message);

    QByteArray m_data;
    QBuffer *m_buffer = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_prepared = false;
    bool m_done = false; // ended, failed or stopped: no further signal
};

class OrloQtAudioPlayerFactory final : public OrloAudioPlayerFactory {
public:
    std::unique_ptr<OrloAudioPlayer> create(const QByteArray &data, OrloAudioSessionCategory category,
                                            QString *error) override;
};
