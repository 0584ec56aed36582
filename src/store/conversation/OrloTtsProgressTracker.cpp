/*
 * Keeps the last published clip id, position and playing flag and compares each new report with
 * them, so a signal goes out after its field is written and listeners read the new value.
 */
#include "store/conversation/OrloTtsProgressTracker.h"

#include <cmath>

OrloTtsProgressTracker::OrloTtsProgressTracker(QObject *parent) : QObject(parent) {}

void OrloTtsProgressTracker::update(qint64 ttsId, double progress, bool isPlaying) {
    double clamped = progress;
    if (std::isnan(clamped) || clamped < 0) {
        clamped = 0;
    } else if (clamped > 1) {
        clamped = 1;
    }
    if (m_activeTtsId != ttsId) {
        m_activeTtsId = ttsId;
        emit activeTtsIdChanged();
    }
    // With 0.500 published, 0.503 is dropped and 0.504 or more is compared against 0.500 again, so
    // small steps add up instead of getting lost.
    if (std::fabs(clamped - m_progress) >= kMinProgressStep || clamped == 0.0 || clamped == 1.0) {
        m_progress = clamped;
        emit progressChanged();
    }
    if (m_isPlaying != isPlaying) {
        m_isPlaying = isPlaying;
        emit isPlayingChanged();
    }
}

void OrloTtsProgressTracker::reset() {
    if (m_activeTtsId != 0) {
        m_activeTtsId = 0;
        emit activeTtsIdChanged();
    }
    if (m_progress != 0.0) {
        m_progress = 0;
        emit progressChanged();
    }
    if (m_isPlaying) {
        m_isPlaying = false;
        emit isPlayingChanged();
    }
}
