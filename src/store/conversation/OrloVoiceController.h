#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include "store/conversation/OrloTtsProgressTracker.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class OrloAudioInput;
class OrloAudioPlayer;
class OrloAudioPlayerFactory;
class OrloSpeechRecognizer;
class OrloSpeechRecognizerProvider;
class OrloSpeechRecognitionRequest;
class OrloSpeechRecognitionTask;
class OrloTimerHandle;
class OrloTimerSource;
struct OrloAudioBuffer;
struct OrloSpeechError;
struct OrloSpeechResult;

// The phone's speech controller: dictation from the microphone (live transcript, silence-based end of
// an utterance, continuous listening, the nine input levels the spectrum draws) and the player of the
// assistant's spoken replies. Lives on the GUI thread; capture and recognition run on threads of their
// own and every event they send back carries the recording session id, so late events of an older
// recording are dropped. The recognition half is in OrloVoiceController.cpp, the playback half in
// OrloVoiceControllerPlayback.cpp.
class OrloVoiceController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY liveTranscriptChanged)
    Q_PROPERTY(QList<qreal> inputLevels READ inputLevels NOTIFY inputLevelsChanged)
    Q_PROPERTY(QString voiceError READ voiceErrorText NOTIFY voiceErrorChanged)

public:
    static constexpr int kBandCount = 9;
    using Bands = std::array<double, kBandCount>;
    using FinalCallback = std::function<void(const QString &transcript)>;

    // Desktop microphone, pocketsphinx recognizer and the real clock.
    explicit OrloVoiceController(QObject *parent = nullptr);
    // Injected platform layers (tests, other platforms). A null timers argument means the real clock.
    OrloVoiceController(std::unique_ptr<OrloAudioInput> input,
                        std::shared_ptr<OrloSpeechRecognizerProvider> speech,
                        std::shared_ptr<OrloTimerSource> timers, QObject *parent = nullptr);
    ~OrloVoiceController() override;

    bool isRecording() const { return m_isRecording; }
    QString liveTranscript() const { return m_liveTranscript; }
    QList<qreal> inputLevels() const { return m_inputLevels; }
    std::optional<QString> voiceError() const { return m_voiceError; }
    QString voiceErrorText() const { return m_voiceError.value_or(QString()); }

    // Starts a recording in the language of lang; each finished utterance goes to onFinal (on the GUI
    // thread). Returns at once; capture begins once the permissions are settled.
    void startRecording(const QString &lang, bool continuous, FinalCallback onFinal);
    // Stops the recording; with sendTranscript the pending transcript is delivered once, else dropped.
    void stopRecording(bool sendTranscript);
    void emitCurrentTranscriptIfNeeded();
    void cleanupRecordingPipeline(bool resetState);

    // Language code -> recognizer locale ("vi" -> "vi-VN", anything unlisted -> "en-US").
    static QString localeIdentifier(const QString &lang);
    // Nine band levels (0.08...1) of one microphone block; nine 0.12 when there is nothing to measure.
    static Bands computeSpectrumBands(const OrloAudioBuffer &buffer);

    QUuid recordingSessionId() const { return m_recordingSessionId; }
    bool isContinuous() const { return m_activeContinuous; }
    QString activeLang() const { return m_activeLang; }

signals:
    void isRecordingChanged();
    void liveTranscriptChanged();
    void inputLevelsChanged();
    void voiceErrorChanged();

    // ---- Reply playback ----
    // Owned by the playback side (OrloVoiceControllerPlayback.cpp); the recognition side and the store
    // rely on the names below.
public:
    Q_PROPERTY(bool isPlayingTts READ isPlayingTts NOTIFY isPlayingTtsChanged)
    Q_PROPERTY(qint64 activeTtsId READ activeTtsId NOTIFY activeTtsIdChanged)

    bool isPlayingTts() const { return m_isPlayingTts; }
    qint64 activeTtsId() const { return m_activeTtsId; }
    void setProgressTracker(OrloTtsProgressTracker *tracker);
    OrloTtsProgressTracker *progressTracker() const { return m_progressTracker; }
    // Plays one clip. onFinished runs exactly once: at once for 16 bytes or less (a clip already
    // playing goes on), else when the clip ends, cannot be decoded or cannot start; never when the
    // clip is stopped or replaced first. A running dictation is stopped without sending.
    void playTtsAudio(const QByteArray &data, qint64 ttsId, std::function<void()> onFinished);
    // Stops the clip; its finished callback is dropped without being called, whatever the argument.
    void stopPlaybackInternal(bool clearCallback = true);
    // Where players come from: Qt Multimedia unless a test or another platform gives its own.
    void setAudioPlayerFactory(std::shared_ptr<OrloAudioPlayerFactory> factory);

signals:
    void isPlayingTtsChanged();
    void activeTtsIdChanged();

private:
    struct AudioPlayerDeleter {
        void operator()(OrloAudioPlayer *player) const;
    };
    void setIsPlayingTts(bool value);
    void setActiveTtsId(qint64 value);
    void startPlaybackProgressTimer(OrloAudioPlayer *player, qint64 ttsId);
    void schedulePlaybackProgressTick(quint64 playerSerial, qint64 ttsId);
    void playbackProgressTick(quint64 playerSerial, qint64 ttsId);
    void audioPlayerDidFinishPlaying(quint64 playerSerial, bool successfully);
    void audioPlayerDecodeErrorDidOccur(quint64 playerSerial, const std::optional<QString> &error);
    void stopPlaybackProgressTimer();
    void runPlaybackFinishedCallback();

    bool m_isPlayingTts = false;
    qint64 m_activeTtsId = 0;
    QPointer<OrloTtsProgressTracker> m_progressTracker;
    std::unique_ptr<OrloAudioPlayer, AudioPlayerDeleter> m_audioPlayer;
    quint64 m_audioPlayerSerial = 0; // identity of m_audioPlayer: signals of older players are dropped
    std::function<void()> m_onPlaybackFinishedCallback;
    std::unique_ptr<OrloTimerHandle> m_playbackProgressTimer;
    std::shared_ptr<OrloAudioPlayerFactory> m_audioPlayerFactory;
    // ---- end of reply playback ----

private:
    void setVoiceError(std::optional<QString> error);
    void setIsRecording(bool value);
    void setLiveTranscript(const QString &value);
    void setInputLevels(const QList<qreal> &levels);
    void resetInputLevels();

    void requestMicAndBegin(const QUuid &sessionId);
    void beginAudioCapture(const QUuid &sessionId);
    void startRecognitionTask(const std::shared_ptr<OrloSpeechRecognizer> &recognizer,
                              const std::shared_ptr<OrloSpeechRecognitionRequest> &request,
                              const QUuid &sessionId);
    void scheduleSilenceAutoSubmit(const QUuid &sessionId);
    void restartRecognitionForContinuousMode(const QUuid &sessionId);

    void installLevelTap(const std::shared_ptr<OrloSpeechRecognitionRequest> &request, const QUuid &sessionId,
                         bool smooth);
    void applyLevelUpdate(const QUuid &sessionId, const Bands &bands, bool smooth);
    void handleRecognitionEvent(const QUuid &sessionId, quint64 taskSerial,
                                const std::optional<OrloSpeechResult> &result,
                                const std::optional<OrloSpeechError> &error);
    void endRecordingWithError(const QString &text);
    QString localizedText(const char *english, const char *vietnamese) const;
    QString unavailableText() const;
    static bool isBenignRecognitionError(const OrloSpeechError &error);

    std::unique_ptr<OrloAudioInput> m_input;
    std::shared_ptr<OrloSpeechRecognizerProvider> m_speech;
    std::shared_ptr<OrloTimerSource> m_timers;

    bool m_isRecording = false;
    QString m_liveTranscript;
    QList<qreal> m_inputLevels;
    std::optional<QString> m_voiceError;

    bool m_captureActive = false; // the microphone runs for this recording (the "audio engine")
    std::shared_ptr<OrloSpeechRecognizer> m_speechRecognizer;
    std::shared_ptr<OrloSpeechRecognitionRequest> m_recognitionRequest;
    std::shared_ptr<OrloSpeechRecognitionTask> m_recognitionTask;
    quint64 m_recognitionTaskSerial = 0; // identity of m_recognitionTask; events of older tasks are dropped

    QString m_activeLang = QStringLiteral("en");
    bool m_activeContinuous = false;
    FinalCallback m_onFinalCallback;
    std::unique_ptr<OrloTimerHandle> m_silenceTimer;
    bool m_hasDispatchedCurrentUtterance = false;
    QUuid m_recordingSessionId = QUuid::createUuid();
    double m_lastSpectrumUpdateTs = 0;
};
