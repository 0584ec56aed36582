/*
 * Simulates a sound queue in state shared with the test, under that state's mutex. schedule() adds
 * samples and a completion, which leaves through takeOldestCompletion() or is dropped without
 * running by configure(), stop() or discardQueued().
 */
#include "platform/OrloFakePcmOutput.h"

bool OrloFakePcmOutput::configure(int sampleRate, int channels) {
    QMutexLocker lock(&m_state->mutex);
    m_state->configures += 1;
    m_state->running = false;
    // Comes before the failure check, so a failed configure also empties the queue, while the
    // former sample rate and channels stay.
    m_state->waiting.clear();
    if (m_state->configureFails) {
        return false;
    }
    m_state->sampleRate = sampleRate;
    m_state->channels = channels;
    return true;
}

bool OrloFakePcmOutput::start() {
    QMutexLocker lock(&m_state->mutex);
    m_state->starts += 1;
    if (m_state->startFails) {
        return false;
    }
    m_state->running = true;
    return true;
}

bool OrloFakePcmOutput::isRunning() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->running;
}

void OrloFakePcmOutput::stop() {
    QMutexLocker lock(&m_state->mutex);
    m_state->stops += 1;
    m_state->running = false;
    m_state->waiting.clear();
}

void OrloFakePcmOutput::discardQueued() {
    QMutexLocker lock(&m_state->mutex);
    m_state->discards += 1;
    m_state->waiting.clear();
}

void OrloFakePcmOutput::schedule(QByteArray floatSamples, std::function<void()> completion) {
    QMutexLocker lock(&m_state->mutex);
    m_state->scheduled.append(std::move(floatSamples));
    m_state->waiting.push_back(std::move(completion));
}

double OrloFakePcmOutput::queuedMs() const {
    QMutexLocker lock(&m_state->mutex);
    if (m_state->sampleRate <= 0 || m_state->channels <= 0) {
        return 0;
    }
    double frames = 0;
    const qsizetype n = m_state->scheduled.size();
    // Completions leave oldest first, so the buffers still queued are the last ones scheduled:
    // with 5 scheduled and 2 waiting, indexes 3 and 4.
    for (qsizetype i = n - qsizetype(m_state->waiting.size()); i < n; ++i) {
        // A float sample has 4 bytes: 3840 bytes in stereo are 480 frames, or 10 ms at 48000 Hz.
        frames += double(m_state->scheduled.at(i).size()) / (4.0 * m_state->channels);
    }
    return frames * 1000.0 / m_state->sampleRate;
}

std::function<void()> OrloFakePcmOutput::takeOldestCompletion(State &state) {
    QMutexLocker lock(&state.mutex);
    if (state.waiting.empty()) {
        return {};
    }
    // Handed back instead of run here, so the mutex is free when it runs.
    std::function<void()> f = std::move(state.waiting.front());
    state.waiting.pop_front();
    return f;
}
