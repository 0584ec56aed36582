#pragma once

#include <QObject>

// Position of the spoken-reply clip being played, for the views that highlight the sentence being
// spoken. GUI thread only.
class OrloTtsProgressTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 activeTtsId READ activeTtsId NOTIFY activeTtsIdChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

public:
    // Smaller moves of the position are not published, so the highlighting does not redraw every tick.
    static constexpr double kMinProgressStep = 0.004;

    explicit OrloTtsProgressTracker(QObject *parent = nullptr);

    qint64 activeTtsId() const { return m_activeTtsId; }
    double progress() const { return m_progress; }
    bool isPlaying() const { return m_isPlaying; }

    // Progress is clamped to 0...1 (not-a-number counts as 0). It is published when it moved by at
    // least kMinProgressStep, and always at exactly 0 and 1, so the start and end of a clip are never
    // swallowed by the step. The id and the flag are published only when they change.
    void update(qint64 ttsId, double progress, bool isPlaying);
    // Back to rest (no clip, 0, not playing); only fields that differ are written.
    void reset();

signals:
    void activeTtsIdChanged();
    void progressChanged();
    void isPlayingChanged();

private:
    qint64 m_activeTtsId = 0;
    double m_progress = 0;
    bool m_isPlaying = false;
};
