/*
 * Feeds drag data to a state machine held by value and turns its results into property signals.
 * The methods that change it read offset and armed first, then hand those old values to publish,
 * which signals just what differs.
 */
#include "ui/chat/OrloReplySwipeTracker.h"

#include "platform/OrloHaptics.h"

OrloReplySwipeTracker::OrloReplySwipeTracker(QObject *parent) : QObject(parent) {}

void OrloReplySwipeTracker::setThreshold(double threshold) {
    // The negated comparison also refuses NaN.
    if (m_threshold == threshold || !(threshold > 0))
        return;
    const double oldOffset = offset();
    const bool oldArmed = armed();
    m_threshold = threshold;
    // Replaces the machine, so the state of a running drag is not carried over.
    m_swipe = OrloBubbleLogic::ReplySwipe(threshold);
    emit thresholdChanged();
    publish(oldOffset, oldArmed);
}

void OrloReplySwipeTracker::change(double startX, double dx, double dy, bool replyable) {
    const double oldOffset = offset();
    const bool oldArmed = armed();
    if (m_swipe.change(startX, dx, dy, replyable))
        OrloHaptics::lightImpact();
    publish(oldOffset, oldArmed);
}

bool OrloReplySwipeTracker::end() {
    const double oldOffset = offset();
    const bool oldArmed = armed();
    // Kept before the signals go out, so a handler calling back in cannot change the answer.
    const bool stage = m_swipe.end();
    publish(oldOffset, oldArmed);
    return stage;
}

void OrloReplySwipeTracker::publish(double oldOffset, bool oldArmed) {
    if (oldOffset != offset())
        emit offsetChanged();
    if (oldArmed != armed())
        emit armedChanged();
}
