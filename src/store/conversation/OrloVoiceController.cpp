/*
 * Records speech from the microphone, turns it into text through a speech recognizer and hands
 * finished utterances to a callback, while publishing the live transcript, input levels and
 * errors. A start passes the speech permission, then the microphone permission, then opens
 * capture, whose tap feeds both the recognition request and the level meter. Permission answers,
 * levels and recognition results are posted to the GUI thread, where the state changes. A session
 * id marks each recording and a serial number each recognition task, so late callbacks can be told
 * from current ones. Continuous mode swaps in a new request and task between utterances while the
 * microphone keeps running.
 */
#include "store/conversation/OrloVoiceController.h"

#include "platform/OrloAudioInput.h"
#include "platform/OrloHaptics.h"
#include "platform/OrloQtAudioInput.h"
#include "platform/OrloSpeechRecognitionRequest.h"
#include "platform/OrloSpeechRecognizer.h"
#include "platform/OrloSpeechRecognizerProvider.h"
#include "platform/OrloTimerSource.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>

namespace {

// Level of an idle meter, also used for a buffer without audio. It sits above kLevelFloor, so real
// silence draws slightly lower than rest.
constexpr double kRestLevel = 0.12;
constexpr double kLevelFloor = 0.08;
// Least time between two meter updates. At 48 kHz a tap of 1024 frames comes about every 21 ms, so
// roughly every second one is shown.
constexpr double kLevelSpacingSeconds = 0.035;
// Pause after the last recognized words that ends an utterance, for continuous and for single
// recordings.
constexpr double kSilenceContinuousSeconds = 1.65;
constexpr double kSilenceSingleSeconds = 2.35;
constexpr int kTapFrames = 1024;

QList<qreal> restLevels() {
    return QList<qreal>(OrloVoiceController::kBandCount, kRestLevel);
}

// Hops a call to the GUI thread. The application object outlives every controller, and the guard is
// only read there, so a controller that is gone by then is simply skipped.
template <typename F> void postToGui(QPointer<OrloVoiceController> guard, F &&fn) {
    // The queued connection defers the call even when it is posted from the GUI thread itself, so
    // the function runs after the current code has returned and cannot re-enter it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, fn = std::forward<F>(fn)]() mutable {
            if (guard)
                fn(guard.data());
        },
        Qt::QueuedConnection);
}

} // namespace

OrloVoiceController::OrloVoiceController(QObject *parent)
    : OrloVoiceController(std::make_unique<OrloQtAudioInput>(), OrloSpeechRecognizerProvider::system(),
                          OrloTimerSource::system(), parent) {}

// A null timer source falls back to the system one. A null input or speech provider is kept, and
// starting a recording then reports the matching permission error.
OrloVoiceController::OrloVoiceController(std::unique_ptr<OrloAudioInput> input,
                                         std::shared_ptr<OrloSpeechRecognizerProvider> speech,
                                         std::shared_ptr<OrloTimerSource> timers, QObject *parent)
    : QObject(parent), m_input(std::move(input)), m_speech(std::move(speech)),
      m_timers(timers ? std::move(timers) : OrloTimerSource::system()), m_inputLevels(restLevels()) {}

OrloVoiceController::~OrloVoiceController() {
    // Capture and recognition threads call back into this object; stop them before it goes.
    m_silenceTimer.reset();
    // Works on the input whether or not m_captureActive is set, and emits no signals, unlike a
    // full cleanupRecordingPipeline(true).
    if (m_input) {
        m_input->setFailureHandler(nullptr);
        m_input->removeTap();
        if (m_input->isRunning())
            m_input->stop();
    }
    if (m_recognitionRequest)
        m_recognitionRequest->endAudio();
    if (m_recognitionTask)
        m_recognitionTask->cancel();
}

// ---- published values ----

void OrloVoiceController::setVoiceError(std::optional<QString> error) {
    // The setters here share one pattern: an equal value is ignored, so listeners get no repeated
    // signals, and the member is stored before the signal so that a slot reads the new value.
    if (m_voiceError == error)
        return;
    m_voiceError = std::move(error);
    emit voiceErrorChanged();
}

void OrloVoiceController::setIsRecording(bool value) {
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    emit isRecordingChanged();
}

void OrloVoiceController::setLiveTranscript(const QString &value) {
    if (m_liveTranscript == value)
        return;
    m_liveTranscript = value;
    emit liveTranscriptChanged();
}

void OrloVoiceController::setInputLevels(const QList<qreal> &levels) {
    if (m_inputLevels == levels)
        return;
    m_inputLevels = levels;
    emit inputLevelsChanged();
}

void OrloVoiceController::resetInputLevels() {
    setInputLevels(restLevels());
}

QString OrloVoiceController::localizedText(const char *english, const char *vietnamese) const {
    // Matches by prefix and ignores case, so "vi", "VI" and "vi-VN" give Vietnamese and other
    // languages give English.
    return m_activeLang.toLower().startsWith(QLatin1String("vi")) ? QString::fromUtf8(vietnamese)
                                                                  : QString::fromUtf8(english);
}

QString OrloVoiceController::unavailableText() const {
    return localizedText("Speech recognizer is currently unavailable.",
                         "Bộ nhận diện giọng nói hiện chưa sẵn sàng.");
}

// ---- starting ----

void OrloVoiceController::startRecording(const QString &lang, bool continuous, FinalCallback onFinal) {
    stopPlaybackInternal(true);
    // Passing false leaves isRecording and the levels alone, so a start during a recording does
    // not switch them off and on again. The refusal branches below therefore have to clear
    // isRecording themselves.
    cleanupRecordingPipeline(false);

    m_activeLang = lang;
    m_activeContinuous = continuous;
    m_onFinalCallback = std::move(onFinal);

    setVoiceError(std::nullopt);
    setLiveTranscript(QString());
    m_hasDispatchedCurrentUtterance = false;
    // A fresh id makes callbacks of earlier starts stale. If a second start comes while the first
    // still waits for a permission answer, that first answer no longer matches and opens nothing.
    m_recordingSessionId = QUuid::createUuid();
    const QUuid sessionId = m_recordingSessionId;

    // Holds a bare pointer to this but is copied into the asynchronous answer. There it may be
    // called only inside the posted function, once the guard has shown that the controller still
    // exists.
    const auto speechPermissionText = [this] {
        return localizedText("Speech recognition permission is required in Settings.",
                             "Chưa được cấp quyền nhận diện giọng nói trong Cài đặt.");
    };

    using Authorization = OrloSpeechRecognizerProvider::Authorization;
    // Without a provider the status counts as denied, so the NotDetermined branch can use m_speech
    // without a null check.
    switch (m_speech ? m_speech->authorizationStatus() : Authorization::Denied) {
    case Authorization::Authorized:
        requestMicAndBegin(sessionId);
        break;
    case Authorization::Denied:
    case Authorization::Restricted:
        setVoiceError(speechPermissionText());
        setIsRecording(false);
        break;
    case Authorization::NotDetermined:
        // The answer may come on another thread and much later, so it is posted to the GUI thread
        // and the session id is compared there before anything starts.
        m_speech->requestAuthorization(
            [guard = QPointer(this), sessionId, speechPermissionText](Authorization answer) {
                postToGui(guard, [sessionId, answer, speechPermissionText](OrloVoiceController *self) {
                    if (self->m_recordingSessionId != sessionId)
                        return;
                    if (answer == Authorization::Authorized) {
                        self->requestMicAndBegin(sessionId);
                    } else {
                        self->setVoiceError(speechPermissionText());
                        self->setIsRecording(false);
                    }
                });
            });
        break;
    }
}

void OrloVoiceController::requestMicAndBegin(const QUuid &sessionId) {
    const auto micText = [this] {
        return localizedText("Microphone permission is required in Settings.",
                             "Chưa được cấp quyền Micro trong Cài đặt.");
    };
    // A missing input counts as denied. beginAudioCapture is reached only through the other two
    // branches, which is why it uses m_input without checking it.
    switch (m_input ? m_input->recordPermission() : OrloAudioInput::Permission::Denied) {
    case OrloAudioInput::Permission::Granted:
        beginAudioCapture(sessionId);
        break;
    case OrloAudioInput::Permission::Undetermined:
        m_input->requestRecordPermission([guard = QPointer(this), sessionId, micText](bool granted) {
            postToGui(guard, [sessionId, granted, micText](OrloVoiceController *self) {
                if (self->m_recordingSessionId != sessionId)
                    return;
                if (granted) {
                    self->beginAudioCapture(sessionId);
                } else {
                    self->setVoiceError(micText());
                    self->setIsRecording(false);
                }
            });
        });
        break;
    case OrloAudioInput::Permission::Denied:
        setVoiceError(micText());
        setIsRecording(false);
        break;
    }
}

void OrloVoiceController::beginAudioCapture(const QUuid &sessionId) {
    if (m_recordingSessionId != sessionId)
        return;
    const QString unavailable = unavailableText();

    // The recording's own locale, then US English, then whatever the device speaks.
    std::shared_ptr<OrloSpeechRecognizer> recognizer;
    if (m_speech) {
        recognizer = m_speech->recognizer(localeIdentifier(m_activeLang));
        if (!recognizer)
            recognizer = m_speech->recognizer(QStringLiteral("en-US"));
        if (!recognizer)
            recognizer = m_speech->defaultRecognizer();
    }
    // Only a missing recognizer moves the search to the next choice. One that exists but is
    // unavailable ends the attempt here.
    if (!recognizer || !recognizer->isAvailable()) {
        setVoiceError(unavailable);
        setIsRecording(false);
        return;
    }

    // The desktop has no audio session to configure: the input opens its device when it starts.
    const OrloAudioInput::Format format = m_input->inputFormat();
    if (!format.isUsable()) {
        setVoiceError(unavailable);
        setIsRecording(false);
        return;
    }

    auto request = std::make_shared<OrloSpeechRecognitionRequest>();
    request->shouldReportPartialResults = true;
    if (recognizer->supportsOnDeviceRecognition())
        request->requiresOnDeviceRecognition = false;

    // Has to be set before the input starts: cleanupRecordingPipeline touches the input only when
    // this is true, and a failed start relies on it to remove the tap and the failure handler.
    m_captureActive = true;
    m_speechRecognizer = recognizer;
    m_recognitionRequest = request;
    m_hasDispatchedCurrentUtterance = false;
    setIsRecording(true);
    resetInputLevels();
    OrloHaptics::lightImpact();

    // The tap and the failure handler are in place before the input starts, so the first buffers
    // and an early failure are not missed.
    installLevelTap(request, sessionId, true);
    // A microphone that dies mid-recording ends it, rather than leaving it listening to nothing.
    m_input->setFailureHandler([guard = QPointer(this), sessionId](const QString &reason) {
        postToGui(guard, [sessionId, reason](OrloVoiceController *self) {
            if (self->m_recordingSessionId != sessionId || !self->m_isRecording || !self->m_captureActive)
                return;
            self->emitCurrentTranscriptIfNeeded();
            self->endRecordingWithError(reason);
        });
    });

    QString errorText;
    if (!m_input->start(&errorText)) {
        // isRecording is already true at this point, so the full cleanup is needed to switch it
        // off again. The error is set afterwards, when listeners can already see the recording as
        // ended.
        cleanupRecordingPipeline(true);
        setVoiceError(errorText.isEmpty() ? unavailable : errorText);
        return;
    }
    // Buffers that arrived since the input started are already appended to the request given to
    // the task.
    startRecognitionTask(recognizer, request, sessionId);
}

void OrloVoiceController::installLevelTap(const std::shared_ptr<OrloSpeechRecognitionRequest> &request,
                                          const QUuid &sessionId, bool smooth) {
    // A continuous restart comes here with the previous tap still installed, and that one feeds
    // the old request.
    m_input->removeTap();
    std::weak_ptr<OrloSpeechRecognitionRequest> weakRequest = request;
    m_input->installTap(
        kTapFrames, [guard = QPointer(this), weakRequest, sessionId, smooth](const OrloAudioBuffer &buffer) {
            // The tap holds the request weakly so that it does not keep a finished one alive. The
            // lock keeps it alive for the length of the append.
            if (auto r = weakRequest.lock())
                r->append(buffer);
            // The bands are computed where the tap is called, and just the small result travels to
            // the GUI thread, not the audio.
            const Bands bands = computeSpectrumBands(buffer);
            postToGui(guard, [sessionId, bands, smooth](OrloVoiceController *self) {
                self->applyLevelUpdate(sessionId, bands, smooth);
            });
        });
}

void OrloVoiceController::applyLevelUpdate(const QUuid &sessionId, const Bands &bands, bool smooth) {
    // Updates still queued when a recording stops are dropped, otherwise they would move the meter
    // again after it was reset to rest.
    if (!m_isRecording || m_recordingSessionId != sessionId)
        return;
    const double now = m_timers->nowSeconds();
    // Updates that come too early are discarded rather than saved, so the meter shows recent sound
    // and no backlog builds up.
    if (now - m_lastSpectrumUpdateTs < kLevelSpacingSeconds)
        return;
    m_lastSpectrumUpdateTs = now;
    QList<qreal> next;
    next.reserve(kBandCount);
    for (int i = 0; i < kBandCount; ++i) {
        // Taps installed by a continuous restart use the raw bands, which computeSpectrumBands has
        // already limited to 0.08 to 1.
        if (!smooth) {
            next.append(bands[i]);
            continue;
        }
        const double previous = i < m_inputLevels.size() ? m_inputLevels[i] : kRestLevel;
        // Blends the new band with the shown level to calm the meter. From rest at 0.12, a band of
        // 0.5 gives 0.58 * 0.5 + 0.42 * 0.12 = 0.34.
        next.append(std::min(std::max(0.58 * bands[i] + 0.42 * previous, kLevelFloor), 1.0));
    }
    setInputLevels(next);
}

// ---- recognition ----

void OrloVoiceController::startRecognitionTask(const std::shared_ptr<OrloSpeechRecognizer> &recognizer,
                                               const std::shared_ptr<OrloSpeechRecognitionRequest> &request,
                                               const QUuid &sessionId) {
    if (m_recognitionTask)
        m_recognitionTask->cancel();
    // Raised before the task starts and captured by value, so each callback carries the number of
    // its own task. After a restart from task 1 to task 2, a queued event with serial 1 is
    // ignored.
    const quint64 serial = ++m_recognitionTaskSerial;
    m_recognitionTask = recognizer->startTask(
        request, [guard = QPointer(this), sessionId, serial](std::optional<OrloSpeechResult> result,
                                                             std::optional<OrloSpeechError> error) {
            postToGui(guard, [sessionId, serial, result, error](OrloVoiceController *self) {
                self->handleRecognitionEvent(sessionId, serial, result, error);
            });
        });
}

// Tells errors that belong to normal use, such as a cancellation or silence, from real failures.
// The user-cancelled code counts in any domain, the other codes only in the assistant domain.
bool OrloVoiceController::isBenignRecognitionError(const OrloSpeechError &error) {
    if (error.code == OrloSpeechError::kUserCancelled)
        return true;
    return error.domain == OrloSpeechError::kAssistantDomain &&
           (error.code == OrloSpeechError::kRequestCancelled ||
            error.code == OrloSpeechError::kRecognitionInterrupted ||
            error.code == OrloSpeechError::kNoSpeechDetected);
}

void OrloVoiceController::handleRecognitionEvent(const QUuid &sessionId, quint64 taskSerial,
                                                 const std::optional<OrloSpeechResult> &result,
                                                 const std::optional<OrloSpeechError> &error) {
    // Events of an older recording, or of a task already replaced by a continuous restart (still
    // queued when it was cancelled), would otherwise leak into the current utterance.
    if (m_recordingSessionId != sessionId || taskSerial != m_recognitionTaskSerial)
        return;

    // The result is handled before the error, since one event can carry both. With a final result
    // the method returns and the error beside it is not looked at.
    if (result) {
        const QString text = result->bestTranscription.trimmed();
        // An empty result leaves the previous transcript and the running pause timer as they are.
        if (!text.isEmpty()) {
            setLiveTranscript(text);
            scheduleSilenceAutoSubmit(sessionId);
        }
        if (result->isFinal) {
            // The final result ends the utterance itself, so the pause timer must not fire later
            // and end it a second time.
            m_silenceTimer.reset();
            emitCurrentTranscriptIfNeeded();
            if (m_activeContinuous && m_isRecording)
                restartRecognitionForContinuousMode(sessionId);
            else
                cleanupRecordingPipeline(true);
            return;
        }
    }
    // A partial result without an error stops here, and so does an error that arrives when the
    // recording is already off.
    if (!error || !m_isRecording)
        return;

    const bool benign = isBenignRecognitionError(*error);
    const bool heardSomething = !m_liveTranscript.trimmed().isEmpty();
    // Words already heard are delivered before the recognition ends or starts over, rather than being
    // thrown away with the failed task.
    emitCurrentTranscriptIfNeeded();
    // In continuous mode a benign error, such as no speech being detected, just starts the next
    // recognition task.
    if (benign && m_activeContinuous) {
        restartRecognitionForContinuousMode(sessionId);
        return;
    }
    // A failure always ends the recording: a continuous recording must not stay on with a recognition
    // that no longer runs. When it ends continuous listening, say why even if words were delivered.
    if (!benign && (!heardSomething || m_activeContinuous)) {
        cleanupRecordingPipeline(true);
        setVoiceError(error->localizedDescription);
        return;
    }
    // Reached by a single recording, either after a benign error or after a real one when words
    // were heard. Both end without a message: the words, if any, went to the callback above.
    cleanupRecordingPipeline(true);
}

// Restarts the pause timer at each non-empty result, so it fires only once the results stop
// coming. In continuous mode, words at 0 s and 1 s end the utterance at 2.65 s.
void OrloVoiceController::scheduleSilenceAutoSubmit(const QUuid &sessionId) {
    m_silenceTimer.reset();
    const double delay = m_activeContinuous ? kSilenceContinuousSeconds : kSilenceSingleSeconds;
    // Timers fire on the GUI thread.
    m_silenceTimer = m_timers->singleShot(delay, [guard = QPointer(this), sessionId] {
        OrloVoiceController *self = guard.data();
        // The recording may have ended or been replaced while the timer ran, so the session and
        // the flag are checked again.
        if (!self || self->m_recordingSessionId != sessionId || !self->m_isRecording)
            return;
        if (self->m_liveTranscript.trimmed().isEmpty())
            return;
        self->emitCurrentTranscriptIfNeeded();
        if (self->m_activeContinuous)
            self->restartRecognitionForContinuousMode(sessionId);
        else
            self->cleanupRecordingPipeline(true);
    });
}

// Delivers the current utterance at most once, although a final result, the pause timer, an error
// and a stop can each ask for it. Empty text leaves the flag unset, so words that come later can
// still be delivered.
void OrloVoiceController::emitCurrentTranscriptIfNeeded() {
    if (m_hasDispatchedCurrentUtterance)
        return;
    const QString text = m_liveTranscript.trimmed();
    if (text.isEmpty())
        return;
    // Set before the callback runs, so a call that comes back here from inside it does not deliver
    // the same text again.
    m_hasDispatchedCurrentUtterance = true;
    if (m_onFinalCallback)
        m_onFinalCallback(text);
}

void OrloVoiceController::endRecordingWithError(const QString &text) {
    cleanupRecordingPipeline(true);
    setVoiceError(text);
}

// Begins the next utterance without stopping the input: the old request and task are closed, and
// the tap is replaced by one that feeds the new request. Callers deliver the current transcript
// first, because it is cleared here.
void OrloVoiceController::restartRecognitionForContinuousMode(const QUuid &sessionId) {
    if (m_recordingSessionId != sessionId || !m_isRecording || !m_activeContinuous)
        return;
    const QString unavailable = unavailableText();
    // Listening on with nothing left to recognize would look alive but never send anything again.
    if (!m_speechRecognizer || !m_speechRecognizer->isAvailable() || !m_captureActive ||
        !m_input->inputFormat().isUsable()) {
        endRecordingWithError(unavailable);
        return;
    }

    if (m_recognitionRequest)
        m_recognitionRequest->endAudio();
    if (m_recognitionTask) {
        m_recognitionTask->cancel();
        m_recognitionTask.reset();
    }
    // The text and the flag are reset together. Old text with a cleared flag could be delivered
    // again, and a flag left set would hold back the next utterance.
    setLiveTranscript(QString());
    m_hasDispatchedCurrentUtterance = false;

    auto request = std::make_shared<OrloSpeechRecognitionRequest>();
    request->shouldReportPartialResults = true;
    m_recognitionRequest = request;
    installLevelTap(request, sessionId, false);
    // This raises the task serial, which is what shuts out events of the cancelled task, as the
    // session id stays the same across a restart.
    startRecognitionTask(m_speechRecognizer, request, sessionId);
}

// ---- stopping ----

void OrloVoiceController::cleanupRecordingPipeline(bool resetState) {
    // Tears down timer, input, request and task. Parts that are absent are skipped, so it can be
    // called before anything was opened or twice in a row.
    m_silenceTimer.reset();
    if (m_captureActive) {
        // Removed before the input stops, so that stopping cannot be reported as a microphone
        // failure.
        m_input->setFailureHandler(nullptr);
        m_input->removeTap();
        if (m_input->isRunning())
            m_input->stop();
    }
    m_captureActive = false;
    if (m_recognitionRequest) {
        m_recognitionRequest->endAudio();
        m_recognitionRequest.reset();
    }
    if (m_recognitionTask) {
        m_recognitionTask->cancel();
        m_recognitionTask.reset();
    }
    // The full reset also clears the published values and drops the callback. Whoever wants the
    // last words delivered has to call emitCurrentTranscriptIfNeeded before this.
    if (resetState) {
        setIsRecording(false);
        setLiveTranscript(QString());
        resetInputLevels();
        m_onFinalCallback = nullptr;
    }
}

void OrloVoiceController::stopRecording(bool sendTranscript) {
    m_silenceTimer.reset();
    // Changing the id first makes permission answers, results and levels that are still queued
    // stale, so none of them can revive the recording or alter it after the stop.
    m_recordingSessionId = QUuid::createUuid();
    if (sendTranscript)
        emitCurrentTranscriptIfNeeded();
    else
        m_hasDispatchedCurrentUtterance = true;
    cleanupRecordingPipeline(true);
}

// ---- pure helpers ----

QString OrloVoiceController::localeIdentifier(const QString &lang) {
    // Trimmed and lower-cased, then matched by prefix: " FR-ca" gives "fr-FR". An empty or
    // unlisted language falls through to US English.
    const QString code = lang.trimmed().toLower();
    static const std::array<std::pair<const char *, const char *>, 6> table{{{"vi", "vi-VN"},
                                                                             {"fr", "fr-FR"},
                                                                             {"de", "de-DE"},
                                                                             {"ja", "ja-JP"},
                                                                             {"ko", "ko-KR"},
                                                                             {"zh", "zh-CN"}}};
    for (const auto &[prefix, identifier] : table) {
        if (code.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(identifier);
    }
    return QStringLiteral("en-US");
}

// Gives one level per band from three parts: the strength of the band's centre frequency, the
// loudness of the whole buffer and the loudness of the band's own slice of time. The last two make
// the bars move even when the sound misses the centre frequencies.
OrloVoiceController::Bands OrloVoiceController::computeSpectrumBands(const OrloAudioBuffer &buffer) {
    Bands out;
    const qint64 n = buffer.usableFrames();
    if (buffer.floatChannels.empty() || n <= 0) {
        out.fill(kRestLevel);
        return out;
    }
    // Single precision throughout, as the levels were tuned with it; widened only when stored.
    static constexpr std::array<float, kBandCount> centres{120.f,  220.f,  360.f,  560.f, 880.f,
                                                           1350.f, 2000.f, 3000.f, 4400.f};
    constexpr float floor = 0.08f;
    // Only the first channel is measured.
    const float *x = buffer.floatChannels.front().data();

    float energy = 0.f;
    for (qint64 k = 0; k < n; ++k)
        energy += x[k] * x[k];
    // Root mean square of the buffer, scaled up because speech is quiet: a value of 0.1 becomes
    // 0.52.
    const float loudness = std::sqrt(energy / static_cast<float>(n)) * 5.2f;

    // The lower limit also keeps a sample rate of zero from causing a division by zero below.
    const float fs = std::max(static_cast<float>(buffer.sampleRate), 8000.f);
    // 1024 frames give slices of 113, and the last 7 frames belong to none. Below 9 frames each
    // slice is a single frame.
    const qint64 segment = n < 9 ? 1 : n / 9;
    // The frequency measurement looks at no more than the first 256 frames, which bounds the work
    // done per buffer in the tap.
    const qint64 window = std::min<qint64>(n, 256);

    for (int i = 0; i < kBandCount; ++i) {
        // Coefficient of the Goertzel filter, which measures a single frequency without a full
        // Fourier transform. For 880 Hz at 48 kHz it is 2 * cos(0.1152), about 1.987.
        const float c = 2.f * std::cos(6.283185f * centres[i] / fs);
        float s1 = 0.f;
        float s2 = 0.f;
        for (qint64 k = 0; k < window; ++k) {
            const float s = c * s1 - s2 + x[k];
            s2 = s1;
            s1 = s;
        }
        float power = s2 * s2 + s1 * s1 - c * s2 * s1;
        // Rounding can push the power slightly below zero, and its square root would then be NaN.
        // The negated comparison catches NaN as well, which a plain "less than" would let through.
        if (!(power >= 0.f))
            power = 0.f;

        const qint64 from = i * segment;
        // With fewer than 9 frames the later slices start at or past the end. The loop then does
        // not run, m stays 0 and the slice loudness is 0.
        const qint64 to = std::min(from + segment, n);
        float segEnergy = 0.f;
        qint64 m = 0;
        for (qint64 k = from; k < to; ++k, ++m)
            segEnergy += x[k] * x[k];
        const float segLoudness =
            m > 0 ? std::sqrt(segEnergy / static_cast<float>(std::max<qint64>(m, 1))) * 3.f : 0.f;

        // Dividing by the window makes the tone part independent of the buffer length. With a
        // loudness of 0.1 overall and in the slice, the rest adds up to 0.52 + 0.3 + 0.08 = 0.9,
        // so louder speech soon reaches the limit of 1.
        float level =
            (std::sqrt(power) / static_cast<float>(window)) * 10.5f + (loudness + segLoudness) + floor;
        // Written as a negation so that NaN from bad samples also ends up at the floor instead of
        // reaching the meter.
        if (!(level >= floor))
            level = floor;
        if (level >= 1.f)
            level = 1.f;
        out[i] = static_cast<double>(level);
    }
    return out;
}
