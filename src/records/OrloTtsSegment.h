#pragma once

#include <QObject>

// The stretch of a message's text that one spoken clip covers. Offsets count Unicode scalars of the
// message text (see OrloUnicodeScalars), not UTF-16 units.
struct OrloTtsSegment {
    Q_GADGET
    Q_PROPERTY(qint64 ttsId MEMBER ttsId)
    Q_PROPERTY(qint64 start MEMBER start)
    Q_PROPERTY(qint64 end MEMBER end)
public:
    qint64 ttsId = 0;
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const OrloTtsSegment &) const = default;
};

inline size_t qHash(const OrloTtsSegment &s, size_t seed = 0) noexcept {
    return qHashMulti(seed, s.ttsId, s.start, s.end);
}
