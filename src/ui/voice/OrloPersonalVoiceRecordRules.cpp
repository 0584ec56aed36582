/*
 * Turns the state of a take-recording screen into what it shows: the bottom area, the progress
 * capsules, the level bars and the labels in English or Vietnamese. No state is kept here; each
 * result follows from its arguments, so a caller asks again after a change. Bottom area, capsule
 * and status are first chosen as enum values and then turned into strings by the matching name
 * functions, while statusText words the status for the reader. Takes count from 1: i is the take
 * at hand, c how many are done and n the total.
 */
#include "ui/voice/OrloPersonalVoiceRecordRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

QString ofN(int i, int n) {
    return QString::number(i) + QLatin1Char('/') + QString::number(n);
}

// Both texts are decoded as UTF-8, which the accented Vietnamese literals and the middle dot in
// sentenceLabel need.
QString pick(bool vi, const char *en, const char *viText) {
    return QString::fromUtf8(vi ? viText : en);
}

} // namespace

// The order of the tests is the priority: enrolling wins over recording, and recording over
// blocked, so a block that arrives during a take leaves the recording area up.
OrloPersonalVoiceRecordRules::Bottom OrloPersonalVoiceRecordRules::bottom(bool enrolling, bool recording,
                                                                          bool blocked) {
    if (enrolling)
        return Bottom::Enrolling;
    if (recording)
        return Bottom::Recording;
    if (blocked)
        return Bottom::Blocked;
    return Bottom::Record;
}

QString OrloPersonalVoiceRecordRules::bottomName(Bottom bottom) {
    switch (bottom) {
    case Bottom::Enrolling:
        return QStringLiteral("enrolling");
    case Bottom::Recording:
        return QStringLiteral("recording");
    case Bottom::Blocked:
        return QStringLiteral("blocked");
    // Leaves the switch for the final return, which also answers for a value outside the enum.
    case Bottom::Record:
        break;
    }
    return QStringLiteral("record");
}

OrloPersonalVoiceRecordRules::Capsule OrloPersonalVoiceRecordRules::capsule(int k, int i, int c,
                                                                            bool recording) {
    // Tested before the current take, so a finished take stays done even when i points at it. With
    // c = 2 and i = 3 while recording, capsules 1 and 2 are done, 3 is recording and 4 is pending.
    if (c >= k)
        return Capsule::Done;
    if (k == i)
        return recording ? Capsule::Recording : Capsule::Current;
    return Capsule::Pending;
}

QString OrloPersonalVoiceRecordRules::capsuleName(Capsule capsule) {
    switch (capsule) {
    case Capsule::Done:
        return QStringLiteral("done");
    case Capsule::Recording:
        return QStringLiteral("recording");
    case Capsule::Current:
        return QStringLiteral("current");
    case Capsule::Pending:
        break;
    }
    return QStringLiteral("pending");
}

QStringList OrloPersonalVoiceRecordRules::capsules(int n, int i, int c, bool recording) {
    QStringList out;
    // A total of zero or less still gives one capsule. std::clamp needs kMaxCapsules to be at
    // least 1.
    const int count = std::clamp(n, 1, kMaxCapsules);
    out.reserve(count);
    for (int k = 1; k <= count; ++k)
        out.append(capsuleName(capsule(k, i, c, recording)));
    return out;
}

double OrloPersonalVoiceRecordRules::barHeight(double level) {
    // Level 0.5 gives 21, while 0.1 gives 4.2 and is raised to 6. There is no upper limit, so a
    // level above 1 exceeds 42.
    const double h = level * 42.0;
    return h > 6.0 ? h : 6.0; // also the floor for a level that is not a number
}

QList<qreal> OrloPersonalVoiceRecordRules::barHeights(const QList<qreal> &levels) {
    QList<qreal> out;
    out.reserve(levels.size());
    for (const qreal level : levels)
        out.append(barHeight(level));
    return out;
}

OrloPersonalVoiceRecordRules::Status OrloPersonalVoiceRecordRules::status(bool recording, double elapsedSec,
                                                                          double minSec) {
    if (!recording)
        return Status::Ready;
    // Reaching the minimum exactly already counts as past it.
    return elapsedSec >= minSec ? Status::PastMinimum : Status::Recording;
}

QString OrloPersonalVoiceRecordRules::statusName(Status status) {
    switch (status) {
    case Status::Recording:
        return QStringLiteral("recording");
    case Status::PastMinimum:
        return QStringLiteral("pastMinimum");
    case Status::Ready:
        break;
    }
    return QStringLiteral("ready");
}

QString OrloPersonalVoiceRecordRules::statusText(Status status, int i, int n, bool vi) {
    switch (status) {
    case Status::Recording:
        return pick(vi, "Recording take ", "Đang thu câu ") + ofN(i, n) + QStringLiteral("...");
    case Status::PastMinimum:
        return pick(vi, "Recording... Tap Stop when done", "Đang thu... Đọc xong nhấn Dừng");
    case Status::Ready:
        break;
    }
    return pick(vi, "Ready for take ", "Sẵn sàng thu câu ") + ofN(i, n);
}

QString OrloPersonalVoiceRecordRules::progressTitle(int i, int n, bool vi) {
    return pick(vi, "Sentence ", "Câu ") + ofN(i, n);
}

QString OrloPersonalVoiceRecordRules::chipText(int c, int n, bool vi) {
    if (!chipDone(c))
        return pick(vi, "Studio 5 takes", "Studio 5 câu");
    return vi ? QStringLiteral("Đã xong ") + ofN(c, n) : ofN(c, n) + QStringLiteral(" done");
}

QString OrloPersonalVoiceRecordRules::sentenceLabel(bool consent, int i, int n, bool vi) {
    // The consent sentence is numbered 1 whatever i holds.
    if (consent)
        return pick(vi, "SENTENCE ", "CÂU ") + ofN(1, n) +
               pick(vi, " · LIVE CONSENT & 4-DIGIT CODE", " · XÁC THỰC NGƯỜI THẬT & MÃ 4 SỐ");
    return pick(vi, "SENTENCE ", "CÂU ") + ofN(i, n) +
           pick(vi, " · READ NATURALLY (< 8s)", " · ĐỌC TỰ NHIÊN (< 8 GIÂY)");
}

QString OrloPersonalVoiceRecordRules::enrollingTitle(int i, int n, bool vi) {
    // With n = 5, take 2 reads as verifying 2/5; take 5 or later reads as fusing all 5.
    if (i < n)
        return pick(vi, "Verifying sentence ", "Đang xác thực câu ") + ofN(i, n) +
               pick(vi, " on PC...", " trên PC...");
    return pick(vi, "Fusing all ", "Đang ghép ") + QString::number(n) +
           pick(vi, " studio takes on PC...", " câu Studio & tạo màu giọng trên PC...");
}

QString OrloPersonalVoiceRecordRules::recordLabel(bool retry, int i, int n, bool vi) {
    return (retry ? pick(vi, "Retry Sentence ", "Ghi lại câu ")
                  : pick(vi, "Record Sentence ", "Ghi âm câu ")) +
           ofN(i, n);
}

QString OrloPersonalVoiceRecordRules::stopLabel(int i, int n, bool vi) {
    return (i < n ? pick(vi, "Stop & Verify Sentence ", "Dừng & Lưu câu ")
                  : pick(vi, "Stop & Finish Sentence ", "Dừng & Hoàn tất câu ")) +
           ofN(i, n);
}

QStringList OrloPersonalVoiceRecordRules::codeTiles(const QString &digits) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, digits);
    qsizetype start = 0;
    qsizetype next = 0;
    // The size test comes first, so characters beyond kMaxCodeTiles are ignored. The finder
    // returns -1 at the end, which also ends the loop for empty text. Cutting at grapheme
    // boundaries keeps a surrogate pair or a letter with combining marks in one tile.
    while (out.size() < kMaxCodeTiles && (next = finder.toNextBoundary()) >= 0) {
        if (next > start)
            out.append(digits.mid(start, next - start));
        start = next;
    }
    return out;
}
