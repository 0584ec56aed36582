#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the live recording screen shows for a state of the take flow: which bottom controls, the
// colour of each progress capsule, the height of each waveform bar, the status line and the texts
// that carry the sentence numbers. i is the 1-based sentence to record, n the number of sentences
// (at least 1), c the sentences the PC has accepted. Pure functions; the sheet's controller feeds
// them its state.
class OrloPersonalVoiceRecordRules {
public:
    enum class Bottom { Enrolling, Recording, Blocked, Record };
    enum class Capsule { Done, Recording, Current, Pending };
    enum class Status { Ready, Recording, PastMinimum };

    // A PC may announce any number of sentences or code characters: the row draws at most this many
    // capsules, the code card at most this many tiles (the texts still say the real numbers).
    static constexpr int kMaxCapsules = 24;
    static constexpr int kMaxCodeTiles = 12;

    // The first that applies: verifying a take, recording one, blocked (expired or refused for
    // good), else ready to record.
    static Bottom bottom(bool enrolling, bool recording, bool blocked);
    static QString bottomName(Bottom bottom);

    // Capsule k (1-based): done once c reaches it; else the current one, red while recording.
    static Capsule capsule(int k, int i, int c, bool recording);
    static QString capsuleName(Capsule capsule);
    static QStringList capsules(int n, int i, int c, bool recording);

    // One bar per level: level × 42 points, never below 6.
    static double barHeight(double level);
    static QList<qreal> barHeights(const QList<qreal> &levels);

    // The status line under the waveform; m is the minimum take length in seconds.
    static Status status(bool recording, double elapsedSec, double minSec);
    static QString statusName(Status status);
    static QString statusText(Status status, int i, int n, bool vi);

    static QString progressTitle(int i, int n, bool vi);
    // "Studio 5 takes" until a sentence is accepted, then "c/n done".
    static QString chipText(int c, int n, bool vi);
    static bool chipDone(int c) { return c >= 1; }
    static QString sentenceLabel(bool consent, int i, int n, bool vi);
    // "Verifying sentence i/n on PC..." while i is below n, "Fusing all n studio takes on PC..." on
    // the last.
    static QString enrollingTitle(int i, int n, bool vi);
    // "Retry Sentence i/n" after a refused take (an error is set, even an empty one).
    static QString recordLabel(bool retry, int i, int n, bool vi);
    static QString stopLabel(int i, int n, bool vi);
    // The code's characters, one per tile, at most kMaxCodeTiles.
    static QStringList codeTiles(const QString &digits);
};
