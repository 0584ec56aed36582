/*
 * A mutex-guarded queue with one condition variable: append, endAudio and interrupt change the
 * state under the lock and notify after releasing it, and take sleeps until one of them has
 * happened or the time is up.
 */
#include "platform/OrloSpeechRecognitionRequest.h"

#include <chrono>

void OrloSpeechRecognitionRequest::append(const OrloAudioBuffer &buffer) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_queue.push_back(buffer);
        ++m_appended;
    }
    m_cond.notify_all();
}

void OrloSpeechRecognitionRequest::endAudio() {
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_cond.notify_all();
}

bool OrloSpeechRecognitionRequest::isAudioEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void OrloSpeechRecognitionRequest::interrupt() {
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_cond.notify_all();
}

OrloSpeechRecognitionRequest::Take OrloSpeechRecognitionRequest::take(std::deque<OrloAudioBuffer> &out,
                                                                      int timeoutMs) {
    std::unique_lock lock(m_mutex);
    if (m_queue.empty() && !m_ended && !m_interrupted) {
        m_cond.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)),
                        [this] { return !m_queue.empty() || m_ended || m_interrupted; });
    }
    // An interrupt is used up by the take that sees it, even one that returns audio.
    m_interrupted = false;
    // Queued audio goes before the end: with two blocks queued and the audio ended, one take gives
    // Audio and the next Ended.
    if (!m_queue.empty()) {
        while (!m_queue.empty()) {
            out.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        return Take::Audio;
    }
    return m_ended ? Take::Ended : Take::Empty;
}

qint64 OrloSpeechRecognitionRequest::appendedBlockCount() const {
    std::lock_guard lock(m_mutex);
    return m_appended;
}
