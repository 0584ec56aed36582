#pragma once

#include "records/OrloMessage.h"

#include <QString>

#include <optional>

class OrloDisplayOffsetMap;

// The sentence being spoken inside a shown piece of a message, and the boundaries used to light it.
namespace OrloVoiceSyncedSpan {

struct Info {
    QString key; // "<clip id>_<lo>_<hi>": changes with the clip and the span
    qint64 lower = 0;
    qint64 upper = 0;

    bool operator==(const Info &) const = default;
};

// The spoken span of `shownText`, in its Unicode scalars, or nothing when none of it is spoken.
// shownText is the whole shown message text (baseScalarOffset absent) or one prose block of it starting
// baseScalarOffset scalars into the shown message text. The clip's segment counts the text as received;
// `cleaning` (when given) carries it into the shown text first.
std::optional<Info> activeSegmentInfo(bool isPlaying, qint64 activeTtsId, const OrloMessage &msg,
                                      const QString &shownText, std::optional<qint64> baseScalarOffset,
                                      const OrloDisplayOffsetMap *cleaning);

// UTF-16 index of a scalar offset, rounded down to the start of the user-perceived character holding it.
qsizetype safeCharIndex(const QString &text, qint64 scalarOffset);

} // namespace OrloVoiceSyncedSpan
