/*
 * Works out which half-open scalar range of a shown text belongs to the playing clip, and converts
 * scalar offsets to UTF-16 indexes that do not split a grapheme. The range is relative to the text
 * passed in, so a block's result needs no further shift.
 */
#include "ui/chat/OrloVoiceSyncedSpan.h"

#include "records/OrloDisplayOffsetMap.h"
#include "records/OrloUnicodeScalars.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace OrloVoiceSyncedSpan {

std::optional<Info> activeSegmentInfo(bool isPlaying, qint64 activeTtsId, const OrloMessage &msg,
                                      const QString &shownText, std::optional<qint64> baseScalarOffset,
                                      const OrloDisplayOffsetMap *cleaning) {
    if (!isPlaying || !msg.containsTtsId(activeTtsId)) {
        return std::nullopt;
    }
    const qint64 e = OrloUnicodeScalars::count(shownText);
    if (e == 0) {
        return std::nullopt;
    }
    std::optional<OrloScalarRange> s = msg.segmentRange(activeTtsId);
    if (s && cleaning && !cleaning->isIdentity()) {
        s = OrloScalarRange{cleaning->map(s->lower), cleaning->map(s->upper)};
    }
    qint64 lo = 0;
    qint64 hi = e;
    if (!baseScalarOffset) {
        if (s) {
            lo = std::clamp<qint64>(s->lower, 0, e);
            hi = std::min(s->upper, e);
        }
        // A missing segment or one outside the text falls back to the whole text: 50 to 60 in 40
        // scalars clamps to 40 and 40, then becomes 0 to 40.
        if (lo >= hi) {
            lo = 0;
            hi = e;
        }
    } else if (s) {
        // Intersects in message offsets, then shifts into the block: segment 10 to 30 with base 20
        // and 15 scalars overlaps at 20 to 30, giving 0 to 10.
        const qint64 b = *baseScalarOffset;
        const qint64 blockLo = std::max(s->lower, b);
        const qint64 blockHi = std::min(s->upper, b + e);
        if (blockLo >= blockHi) {
            return std::nullopt; // spoken in another block or in a table
        }
        lo = blockLo - b;
        hi = blockHi - b;
    }
    return Info{QStringLiteral("%1_%2_%3").arg(activeTtsId).arg(lo).arg(hi), lo, hi};
}

qsizetype safeCharIndex(const QString &text, qint64 scalarOffset) {
    if (scalarOffset < 1) {
        return 0;
    }
    if (scalarOffset >= OrloUnicodeScalars::count(text)) {
        return text.size();
    }
    const qsizetype index = OrloUnicodeScalars::utf16Index(text, scalarOffset);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    if (finder.isAtBoundary()) {
        return index;
    }
    // The index lies inside a cluster, such as before a combining accent, so it steps back to the
    // cluster's start.
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

} // namespace OrloVoiceSyncedSpan
