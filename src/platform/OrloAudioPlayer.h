#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// How the output is claimed for a clip: shared with a running microphone first, plain playback as
// the fallback. Desktop outputs have no such modes; the choice only matters to platforms that do.
enum class OrloAudioSessionCategory { PlayAndRecord, Playback };

// One clip held in memory, played once. Signals arrive on the thread that made the player; after
// stop() none arrive any more.
class OrloAudioPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setVolume(float volume) = 0;
    virtual void prepareToPlay() = 0;
    // Starts playback; false when it cannot start.
    virtual bool play() = 0;
    virtual void stop() = 0;
    // Seconds; 0 while not known yet.
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;

signals:
    // The clip reached its end (successfully) or playback broke off.
    void finishedPlaying(bool successfully);
    // The clip could not be decoded; the text is for the user.
    void decodeErrorOccurred(const QString &message);
};

// Makes the player of each clip.
class OrloAudioPlayerFactory {
public:
    virtual ~OrloAudioPlayerFactory() = default;
    // A player for the bytes, or nothing with *error set (no usable output, nothing to play).
    virtual std::unique_ptr<OrloAudioPlayer> create(const QByteArray &data, OrloAudioSessionCategory category,
                                                    QString *error) = 0;

    // Qt Multimedia on the default output.
    static std::shared_ptr<OrloAudioPlayerFactory> system();
};
