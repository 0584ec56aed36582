#pragma once

#include "platform/OrloAudioInput.h"
#include "platform/OrloAudioPlayer.h"
#include "platform/OrloTimerSource.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Records one enrolment take at a time into a temporary WAV file (48 kHz mono 16-bit PCM whatever the
// microphone delivers), meters the input for the live level and the bar waveform, tells its owner
// once when the take reaches its maximum, and hands the finished bytes over, deleting the file. The
// same object plays the voice previews, so that a take and a preview never overlap.
// Main thread only; capture-thread and player reports are moved to the main thread and ignored once
// their take or player is no longer the current one.
class PersonalVoiceLiveRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(double elapsedSec READ elapsedSec NOTIFY elapsedSecChanged)
    Q_PROPERTY(double meterLevel READ meterLevel NOTIFY meterLevelChanged)
    Q_PROPERTY(QList<qreal> waveformLevels READ waveformLevels NOTIFY waveformLevelsChanged)
    Q_PROPERTY(bool isPlayingPreview READ isPlayingPreview NOTIFY isPlayingPreviewChanged)
    Q_PROPERTY(QString playingPreviewKey READ playingPreviewKey NOTIFY playingPreviewKeyChanged)
    Q_PROPERTY(QString recorderError READ recorderError NOTIFY recorderErrorChanged)

public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kWaveformBars = 24;
    static constexpr double kRestingLevel = 0.12;
    static constexpr double kMeterInterval = 0.05;
    static constexpr double kMinMaxDuration = 2.5;
    static constexpr double kMaxMaxDuration = 29.0;

    struct Take {
        std::optional<QByteArray> data; // none when the file was missing, unreadable or empty
        double durationSec = 0;
    };

    PersonalVoiceLiveRecorder(std::shared_ptr<OrloAudioInput> input,
                              std::shared_ptr<OrloAudioPlayerFactory> players,
                              std::shared_ptr<OrloTimerSource> timers, QObject *parent = nullptr);
    ~PersonalVoiceLiveRecorder() override;

    bool isRecording() const { return m_isRecording; }
    double elapsedSec() const { return m_elapsedSec; }
    double meterLevel() const { return m_meterLevel; }
    QList<qreal> waveformLevels() const { return m_waveform; }
    bool isPlayingPreview() const { return m_isPlayingPreview; }
    QString playingPreviewKey() const { return m_playingPreviewKey; }
    QString recorderError() const { return m_recorderError; }
    bool hasRecorderError() const { return m_hasRecorderError; }
    // Path of the running take's file; empty when there is none.
    QString takeFilePath() const { return m_takePath; }

    // Granted or denied answers at once; undecided asks the user. The answer comes on the main thread.
    void requestMicPermission(std::function<void(bool granted)> answer);
    // Starts a new take (stopping any preview and throwing away any take). onAutoStop runs at most
    // once, on the main thread, when the take reaches its maximum; the take goes on until the owner
    // stops it.
    bool startRecording(double maxDuration, std::function<void()> onAutoStop);
    // Ends the take and returns its bytes and length; the file is deleted in every case.
    Take stopAndConsumeWavData();
    // Ends the take and throws it away. Harmless when nothing records. The recording screen's Cancel
    // Take calls it straight from the view.
    Q_INVOKABLE void cancelRecording();
    // Plays a WAV clip for one voice. Bytes that are no playable WAV give false at once, changing
    // nothing.
    Q_INVOKABLE bool playPreviewWav(const QByteArray &data, const QString &voiceKey);
    Q_INVOKABLE void stopPreview();
    Q_INVOKABLE void cleanup();

    // Pure helpers, exposed for tests.
    static double clampMaxDuration(double seconds);
    // Shaped bar level (0.08...1) for an average input power in dBFS.
    static double levelForPower(double dbfs);
    // PCM (integer or float) RIFF/WAVE with a format chunk that makes sense and at least one frame.
    static bool isPlayableWav(const QByteArray &data);
    // The 44-byte header of a 48 kHz mono 16-bit PCM file with dataBytes of samples.
    static QByteArray wavHeader(quint32 dataBytes);

signals:
    void isRecordingChanged();
    void elapsedSecChanged();
    void meterLevelChanged();
    void waveformLevelsChanged();
    void isPlayingPreviewChanged();
    void playingPreviewKeyChanged();
    void recorderErrorChanged();

private:
    struct Sink;

    void scheduleMeter();
    void pollMeter();
    void captureFailed(quint64 take, const QString &reason);
    // Stops capture and the meter; returns the sink of the take that ran, if any.
    std::shared_ptr<Sink> detachCapture();
    void removeTakeFile();
    void playerFinished(OrloAudioPlayer *player);
    void playerDecodeError(OrloAudioPlayer *player, const QString &message);
    void dropPlayer();

    void setRecording(bool on);
    void setElapsed(double seconds);
    void setMeterLevel(double level);
    void resetWaveform();
    void setError(std::optional<QString> error);
    double currentTakeTime() const;

    std::shared_ptr<OrloAudioInput> m_input;
    std::shared_ptr<OrloAudioPlayerFactory> m_players;
    std::shared_ptr<OrloTimerSource> m_timers;

    bool m_isRecording = false;
    double m_elapsedSec = 0;
    double m_meterLevel = 0;
    QList<qreal> m_waveform;
    bool m_isPlayingPreview = false;
    QString m_playingPreviewKey;
    QString m_recorderError;
    bool m_hasRecorderError = false;

    std::shared_ptr<Sink> m_sink;
    QString m_takePath;
    std::unique_ptr<OrloTimerHandle> m_meterTimer;
    std::optional<double> m_startTime;
    std::unique_ptr<OrloAudioPlayer> m_player;
    double m_maxDurationSec = 7.9;
    std::function<void()> m_onAutoStop;
    quint64 m_takeSerial = 0;
    double m_lastPower = -160.0;
};
