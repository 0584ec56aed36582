/*
 * Normalises a message's clip ids on construction and answers which clips belong to it and which
 * part of the text each one speaks. A clip can be known from ttsId, ttsIds or a segment, and the
 * queries look at all three. Those members are public and may change later, so the queries check
 * for positive ids themselves.
 */
#include "records/OrloMessage.h"

#include "records/OrloUnicodeScalars.h"

#include <algorithm>
#include <utility>

OrloMessage::OrloMessage(qint64 id_, double ts_, QString role_, QString source_, QString text_, qint64 ttsId_,
                         QList<qint64> ttsIds_, QList<OrloTtsSegment> ttsSegments_, QString imageId_,
                         QStringList imageIds_, QList<OrloFileAttachment> files_,
                         std::optional<QString> replyToText_, QString videoId_)
    : id(id_), ts(ts_), role(std::move(role_)), source(std::move(source_)), text(std::move(text_)),
      ttsSegments(std::move(ttsSegments_)), imageId(std::move(imageId_)), imageIds(std::move(imageIds_)),
      files(std::move(files_)), replyToText(std::move(replyToText_)), videoId(std::move(videoId_)) {
    // Readers usually hand over lists that are already in order; those are kept as they are.
    bool normal = true;
    // Compares each id with those before it and stops at the first non-positive or repeated one:
    // 5, 7, 5 fails at the third.
    for (qsizetype i = 0; i < ttsIds_.size() && normal; ++i) {
        normal = ttsIds_.at(i) > 0 &&
                 std::find(ttsIds_.cbegin(), ttsIds_.cbegin() + i, ttsIds_.at(i)) == ttsIds_.cbegin() + i;
    }
    // A positive main clip missing from the list needs the rebuild below. Main clip 9 with 5, 0,
    // 5, 7 gives 9, 5, 7.
    if (normal && (ttsId_ <= 0 || ttsIds_.contains(ttsId_))) {
        ttsId = ttsId_ > 0 ? ttsId_ : (ttsIds_.isEmpty() ? 0 : ttsIds_.first());
        ttsIds = std::move(ttsIds_);
        return;
    }
    QList<qint64> kept;
    for (qint64 v : std::as_const(ttsIds_)) {
        if (v > 0 && !kept.contains(v))
            kept.append(v);
    }
    if (ttsId_ > 0) {
        ttsId = ttsId_;
        if (!kept.contains(ttsId_))
            kept.prepend(ttsId_);
    } else {
        ttsId = kept.isEmpty() ? 0 : kept.first();
    }
    ttsIds = std::move(kept);
}

QList<qint64> OrloMessage::allTtsIds() const {
    QList<qint64> out;
    for (qint64 v : ttsIds) {
        if (v > 0 && !out.contains(v))
            out.append(v);
    }
    if (ttsId > 0 && !out.contains(ttsId))
        out.prepend(ttsId);
    for (const OrloTtsSegment &s : ttsSegments) {
        if (s.ttsId > 0 && !out.contains(s.ttsId))
            out.append(s.ttsId);
    }
    return out;
}

bool OrloMessage::containsTtsId(qint64 clipId) const {
    if (clipId <= 0)
        return false;
    if (clipId == ttsId || ttsIds.contains(clipId))
        return true;
    for (const OrloTtsSegment &s : ttsSegments) {
        if (s.ttsId == clipId)
            return true;
    }
    return false;
}

std::optional<OrloScalarRange> OrloMessage::segmentRange(qint64 clipId) const {
    if (clipId <= 0)
        return std::nullopt;
    // Segment offsets count Unicode scalars, so the limit must too; QString::size() counts a
    // character above U+FFFF as two.
    const qint64 count = OrloUnicodeScalars::count(text);
    if (count == 0)
        return std::nullopt;
    for (const OrloTtsSegment &s : ttsSegments) {
        if (s.ttsId != clipId)
            continue;
        // Clamps to the text: with 10 scalars, 8 to 15 becomes 8 to 10, while 12 to 15 becomes
        // empty and gives nullopt.
        const qint64 lower = std::max<qint64>(std::min(s.start, count), 0);
        const qint64 upper = std::min(s.end, count);
        if (upper > lower)
            return OrloScalarRange{lower, upper};
        return std::nullopt;
    }
    // No segment names this clip, so a match here comes from ttsId or ttsIds, and the clip stands
    // for the whole text.
    if (containsTtsId(clipId))
        return OrloScalarRange{0, count};
    return std::nullopt;
}
