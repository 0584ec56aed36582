#pragma once

#include "remote/OrloRemoteCanvasUIView.h"

#include <QList>
#include <QPointF>

#include <memory>
#include <optional>

class OrloTimerHandle;
class OrloTimerSource;

// Turns the touches on the remote picture into the canvas's seven gestures: tap, double tap (a
// single tap waits to see whether a second one follows), two-finger tap, long press (0.32 s, 14 pt
// of play), one-finger pan, two-finger pan and pinch (these two run together). Fed with the set of
// touches after every touch event; a mouse counts as one finger and its wheel as a two-finger
// scroll. GUI thread only.
class OrloRemoteGestureRecognizer {
public:
    struct Touch {
        int id = 0;
        QPointF pos;
    };

    static constexpr double kLongPressSec = 0.32;
    static constexpr double kLongPressSlop = 14;
    static constexpr double kPanSlop = 10;
    static constexpr double kPinchSlop = 8;
    static constexpr double kDoubleTapSec = 0.3;
    static constexpr double kDoubleTapSlop = 40;
    static constexpr double kTwoFingerTapSec = 0.5;
    static constexpr double kWheelNotch = 120; // angle units of one wheel step

    OrloRemoteGestureRecognizer(OrloRemoteCanvasUIView *view, std::shared_ptr<OrloTimerSource> timers);
    ~OrloRemoteGestureRecognizer();

    // The touches now on the surface, after the event (empty once every finger is up).
    void touchesChanged(const QList<Touch> &touches);
    // The system took the touches away: running gestures are cancelled.
    void cancel();
    // A mouse wheel turn at pos; positive angles scroll up (like fingers moving down).
    void wheel(QPointF pos, double angleDeltaY);

private:
    enum class Mode { Idle, OnePossible, OnePan, OneLongPress, Two, Done };
    using G = OrloRemoteCanvasUIView::GestureState;

    void startOne(const Touch &t);
    void startTwo(const Touch &a, const Touch &b);
    void oneFingerMoved(QPointF pos);
    void tapEnded(QPointF pos);
    void longPressDue();
    void flushPendingTap();
    void twoFingersMoved(QPointF a, QPointF b);
    void twoFingersEnded(bool allUp);
    double now() const;

    OrloRemoteCanvasUIView *m_view;
    std::shared_ptr<OrloTimerSource> m_timers;
    Mode m_mode = Mode::Idle;

    // one finger
    int m_firstId = -1;
    QPointF m_start;
    QPointF m_last;
    std::unique_ptr<OrloTimerHandle> m_longPressTimer;
    std::optional<QPointF> m_pendingTap; // a single tap waiting for a possible second one
    std::unique_ptr<OrloTimerHandle> m_tapTimer;
    bool m_secondTap = false; // this touch may complete a double tap

    // two fingers
    int m_idA = -1;
    int m_idB = -1;
    double m_twoStartedAt = 0;
    QPointF m_startCentroid;
    QPointF m_lastCentroid;
    double m_startDistance = 0;
    QPointF m_translation;
    bool m_panActive = false;
    bool m_pinchActive = false;
    bool m_twoMoved = false;

    double m_wheelAccum = 0;
};
