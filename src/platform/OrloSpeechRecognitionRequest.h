#pragma once

#include "platform/OrloAudioBuffer.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

// Audio handed from the capture thread to a recognition task. The capture side appends blocks and
// finally ends the audio; the recognizer side takes them, waiting when there are none yet.
// Thread-safe.
class OrloSpeechRecognitionRequest {
public:
    OrloSpeechRecognitionRequest() = default;
    Q_DISABLE_COPY_MOVE(OrloSpeechRecognitionRequest)

    std::atomic<bool> shouldReportPartialResults{true};
    std::atomic<bool> requiresOnDeviceRecognition{false};

    void append(const OrloAudioBuffer &buffer); // ignored once the audio has ended
    void endAudio();
    bool isAudioEnded() const;
    // Wakes a waiting take() without adding audio (used when a task is cancelled).
    void interrupt();

    enum class Take { Audio, Ended, Empty };
    // Takes every block queued so far into out. Waits up to timeoutMs when nothing is queued.
    // Audio: out holds at least one block; Ended: nothing is left and the audio has ended;
    // Empty: nothing yet (timeout or interrupt).
    Take take(std::deque<OrloAudioBuffer> &out, int timeoutMs);

    qint64 appendedBlockCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<OrloAudioBuffer> m_queue;
    bool m_ended = false;
    bool m_interrupted = false;
    qint64 m_appended = 0;
};
