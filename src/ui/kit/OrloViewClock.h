#pragma once

#include <QDateTime>

// The clock the animated kit views draw from: seconds since 1 January 2001 (UTC), the reference date
// the animation phases were tuned against.
struct OrloViewClock {
    static constexpr double kReferenceEpochSeconds = 978307200.0;
    // One frame every 1/30 s at most.
    static constexpr int kFrameIntervalMs = 33;

    static double now() { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceEpochSeconds; }
};
