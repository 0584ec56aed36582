#pragma once

#include "platform/OrloAudioPlayer.h"

#include <QList>
#include <QPointer>

// A player that plays nothing: the test sets its position and ends it by hand.
class OrloFakeAudioPlayer final : public OrloAudioPlayer {
    Q_OBJECT

public:
    explicit OrloFakeAudioPlayer(QByteArray data, OrloAudioSessionCategory category)
        : m_data(std::move(data)), m_category(category) {}

    void setVolume(float volume) override { m_volume = volume; }
    void prepareToPlay() override { m_prepared = true; }
    bool play() override;
    void stop() override;
    double duration() const override { return m_duration; }
    double currentTime() const override { return m_currentTime; }

    // Test controls.
    void setDuration(double seconds) { m_duration = seconds; }
    void setCurrentTime(double seconds) { m_currentTime = seconds; }
    void setStartResult(bool started) { m_startResult = started; }
    void finish(bool successfully = true) { emit finishedPlaying(successfully); }
    void failDecoding(const QString &message) { emit decodeErrorOccurred(message); }

    QByteArray data() const { return m_data; }
    OrloAudioSessionCategory category() const { return m_category; }
    float volume() const { return m_volume; }
    bool prepared() const { return m_prepared; }
    bool playing() const { return m_playing; }
    bool stopped() const { return m_stopped; }

private:
    QByteArray m_data;
    OrloAudioSessionCategory m_category;
    float m_volume = 0;
    bool m_prepared = false;
    bool m_playing = false;
    bool m_stopped = false;
    bool m_startResult = true;
    double m_duration = 2.0;
    double m_currentTime = 0;
};

// Hands out fake players and remembers them; can refuse per category to test the fallback.
class OrloFakeAudioPlayerFactory final : public OrloAudioPlayerFactory {
public:
    std::unique_ptr<OrloAudioPlayer> create(const QByteArray &data, OrloAudioSessionCategory category,
                                            QString *error) override;

    bool failPlayAndRecord = false;
    bool failPlayback = false;
    bool nextStartResult = true;
    double nextDuration = 2.0;
    QList<OrloAudioSessionCategory> attempts;  // every create() call, in order
    QList<QPointer<OrloFakeAudioPlayer>> made; // players handed out, in order (null once deleted)
    QList<QByteArray> madeData;                // the bytes each of them was given, in order

    OrloFakeAudioPlayer *last() const { return made.isEmpty() ? nullptr : made.constLast().data(); }
};
