#pragma once

#include "ui/chat/OrloBubbleLogic.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// One row's swipe-to-reply for QML: feeds the drag to the tested state machine, plays the one light
// haptic when the swipe arms, and answers at the end whether the reply must be staged.
class OrloReplySwipeTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool armed READ armed NOTIFY armedChanged)

public:
    explicit OrloReplySwipeTracker(QObject *parent = nullptr);

    double threshold() const { return m_threshold; }
    void setThreshold(double threshold);
    double offset() const { return m_swipe.offset(); }
    bool armed() const { return m_swipe.armed(); }

    // One change of the drag: where it started in the row and how far it went.
    Q_INVOKABLE void change(double startX, double dx, double dy, bool replyable);
    // The drag ended (or was cancelled); true when the reply must be staged.
    Q_INVOKABLE bool end();

signals:
    void thresholdChanged();
    void offsetChanged();
    void armedChanged();

private:
    void publish(double oldOffset, bool oldArmed);

    double m_threshold = 46.0;
    OrloBubbleLogic::ReplySwipe m_swipe{46.0};
};
