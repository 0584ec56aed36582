// Touch input on the remote picture, the hold buttons and the keyboard field: the maths and every
// gesture's messages, driven directly and through the touch recogniser.

#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeTimerSource.h"
#include "remote/KeyCaptureField.h"
#include "remote/OrloHoldMouseButtonUIView.h"
#include "remote/OrloRemoteCanvasUIView.h"
#include "remote/OrloRemoteGestureRecognizer.h"

#include <QTest>

using G = OrloRemoteCanvasUIView::GestureState;

namespace {

// One mouse message as the view hands it to its callback. The coordinates are fractions of the
// picture from 0 to 1, not canvas points, and dy is the wheel amount.
struct Event {
    QString type;
    double x;
    double y;
    QString button;
    int dy;
};

// Turns the messages into one line, so that a test checks their order and content together. Four
// significant digits hide rounding noise: 126.5 / 225 is printed as 0.5622. The wheel amount is
// added for mouse_wheel alone, which means a dy on another message would not show up in the log.
QString describe(const QList<Event> &events) {
    QStringList out;
    for (const Event &e : events) {
        out.append(QStringLiteral("%1 %2 %3,%4%5")
                       .arg(e.type, e.button)
                       .arg(e.x, 0, 'g', 4)
                       .arg(e.y, 0, 'g', 4)
                       .arg(e.type == QLatin1String("mouse_wheel") ? QStringLiteral(" dy=%1").arg(e.dy)
                                                                   : QString()));
    }
    return out.join(QLatin1String("; "));
}

// A 400 x 300 canvas showing a 1920 x 1080 stream: the picture is 400 x 225 at y 37.5.
struct Canvas {
    OrloRemoteCanvasUIView view;
    QList<Event> events;
    QList<QPointF> cursors;
    int zoomReports = 0;
    std::shared_ptr<OrloFakeHaptics> haptics = std::make_shared<OrloFakeHaptics>();

    Canvas() {
        // The haptics object is a global setting, so the destructor has to take it back. Otherwise
        // impacts from a later test would land in this canvas's recorder.
        OrloHaptics::setCurrent(haptics);
        // The callbacks capture this, so a Canvas must stay where it was built: a copied or moved
        // one would still write into the lists of the first.
        view.onMouseEvent = [this](const QString &t, double x, double y, const QString &b, int dy) {
            events.append({t, x, y, b, dy});
        };
        view.onCursorMoved = [this](double x, double y) {
            cursors.append(QPointF(x, y));
        };
        view.onZoomChanged = [this](double, QSizeF) {
            ++zoomReports;
        };
        // Without bounds the view maps every point to the middle, so the size has to be set before
        // a gesture is sent.
        view.setBounds(QSizeF(400, 300));
    }
    ~Canvas() { OrloHaptics::setCurrent(nullptr); }
    QString log() const { return describe(events); }
};

} // namespace

// The first group calls the view's handlers directly and checks the maths and messages for each
// gesture state. The recognise tests feed raw touches and a fake clock through
// OrloRemoteGestureRecognizer, which decides what gesture they form and calls the same handlers.
// The last two cover the hold button and the keyboard field on their own.
class tst_OrloRemoteInput : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void normalizedPoints_data();
    void normalizedPoints();
    void trackpadGain_data();
    void trackpadGain();
    void taps();
    void tapsInTrackpadMode();
    void tapsIgnoredWhileButtonHeld();
    void longPressRightClick();
    void longPressDrag();
    void longPressCancelled();
    void longPressTrackpadFirstStep();
    void oneFingerPanDirect();
    void oneFingerPanWhileHeld();
    void oneFingerPanTrackpad();
    void twoFingerScroll_data();
    void twoFingerScroll();
    void twoFingerPanWhenZoomed();
    void pinch();
    void updateTakesSessionState();

    void recogniseTapAndDoubleTap();
    void recogniseLongPressAndPan();
    void recogniseTwoFingers();
    void recogniseWheel();

    void holdButton();
    void keyField();
};

void tst_OrloRemoteInput::layout_data() {
    QTest::addColumn<QSizeF>("bounds");
    QTest::addColumn<QSizeF>("stream");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSizeF>("pan");
    QTest::addColumn<QRectF>("frame");
    // The smaller of the two ratios sets the scale: 400 / 1920 is below 300 / 1080, so the width
    // is filled. The height becomes 1080 x 400 / 1920 = 225, and the remaining 75 points are split
    // into two bars of 37.5.
    QTest::newRow("letterbox") << QSizeF(400, 300) << QSizeF(1920, 1080) << 1.0 << QSizeF(0, 0)
                               << QRectF(0, 37.5, 400, 225);
    QTest::newRow("pillarbox") << QSizeF(400, 300) << QSizeF(1000, 1000) << 1.0 << QSizeF(0, 0)
                               << QRectF(50, 0, 300, 300);
    // Zoom grows the picture around the canvas centre and the pan is added afterwards: (400 - 800)
    // / 2 + 10 = -190 and (300 - 450) / 2 - 5 = -80.
    QTest::newRow("zoom and pan") << QSizeF(400, 300) << QSizeF(1920, 1080) << 2.0 << QSizeF(10, -5)
                                  << QRectF(-190, -80, 800, 450);
    QTest::newRow("zero stream is 1 x 1")
        << QSizeF(400, 300) << QSizeF(0, 0) << 1.0 << QSizeF(0, 0) << QRectF(50, 0, 300, 300);
    // Empty bounds count as 1 x 1 for the scale, which avoids a picture of no size, but the
    // centring still uses the real size of zero. The result is 1 x 0.5625 around the origin.
    QTest::newRow("no bounds") << QSizeF(0, 0) << QSizeF(1920, 1080) << 1.0 << QSizeF(0, 0)
                               << QRectF(-0.5, -0.28125, 1, 0.5625);
}

void tst_OrloRemoteInput::layout() {
    QFETCH(QSizeF, bounds);
    QFETCH(QSizeF, stream);
    QFETCH(double, zoom);
    QFETCH(QSizeF, pan);
    QFETCH(QRectF, frame);
    QCOMPARE(OrloRemoteCanvasUIView::fittedFrame(bounds, stream, zoom, pan), frame);
}

void tst_OrloRemoteInput::normalizedPoints_data() {
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<QPointF>("n");
    QTest::newRow("centre") << QPointF(200, 150) << QPointF(0.5, 0.5);
    QTest::newRow("top left of picture") << QPointF(0, 37.5) << QPointF(0, 0);
    // Points in the bars are clamped to the nearest edge instead of being dropped. Here (10 -
    // 37.5) / 225 is negative and becomes 0; in the next row (290 - 37.5) / 225 is about 1.12 and
    // becomes 1.
    QTest::newRow("black bar above") << QPointF(100, 10) << QPointF(0.25, 0);
    QTest::newRow("black bar below") << QPointF(300, 290) << QPointF(0.75, 1);
    QTest::newRow("outside left") << QPointF(-40, 150) << QPointF(0, 0.5);
}

void tst_OrloRemoteInput::normalizedPoints() {
    QFETCH(QPointF, p);
    QFETCH(QPointF, n);
    Canvas c;
    QCOMPARE(c.view.normalizedPoint(p), n);
    // Not laid out yet: every point is the middle.
    OrloRemoteCanvasUIView bare;
    QCOMPARE(bare.normalizedPoint(p), QPointF(0.5, 0.5));
}

void tst_OrloRemoteInput::trackpadGain_data() {
    QTest::addColumn<QSizeF>("bounds");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("expectedX");
    // The cursor moves by distance x 1.35 / width, so 100 points on a 400 wide canvas give 0.3375.
    // It starts from the middle, 0.5.
    QTest::newRow("400 wide: 0.3375") << QSizeF(400, 300) << 100.0 << 0.5 + 0.3375;
    // The divisor does not fall below 240. With the real width of 200 the same 50 points would
    // move the cursor further, 0.3375 instead of 0.28125.
    QTest::newRow("200 wide uses 240") << QSizeF(200, 300) << 50.0 << 0.5 + 50 * 1.35 / 240;
    QTest::newRow("stops at 1") << QSizeF(400, 300) << 1000.0 << 1.0;
    QTest::newRow("stops at 0") << QSizeF(400, 300) << -1000.0 << 0.0;
}

void tst_OrloRemoteInput::trackpadGain() {
    QFETCH(QSizeF, bounds);
    QFETCH(double, dx);
    QFETCH(double, expectedX);
    OrloRemoteCanvasUIView v;
    v.setBounds(bounds);
    const QPointF p = v.moveTrackpadCursor(QPointF(10, 10), QPointF(10 + dx, 10));
    // qFuzzyCompare compares relative to the size of the values and is no use near zero. Adding 1
    // to both sides keeps the "stops at 0" row meaningful.
    QVERIFY(qFuzzyCompare(p.x() + 1, expectedX + 1));
    QCOMPARE(p.y(), 0.5);
}

void tst_OrloRemoteInput::taps() {
    Canvas c;
    c.view.handleSingleTap(QPointF(100, 150));
    c.view.handleDoubleTap(QPointF(300, 150));
    c.view.handleTwoFingerTap(QPointF(200, 150));
    // The points map through the picture, not the canvas: 100 / 400 = 0.25 and (150 - 37.5) / 225
    // = 0.5. A double tap goes out as one mouse_dblclick, with no mouse_click before it.
    QCOMPARE(c.log(), QStringLiteral("mouse_click left 0.25,0.5; mouse_dblclick left 0.75,0.5; "
                                     "mouse_click right 0.5,0.5"));
    QCOMPARE(c.cursors, (QList<QPointF>{{0.25, 0.5}, {0.75, 0.5}, {0.5, 0.5}}));
    QCOMPARE(c.haptics->count(OrloHaptics::Impact::Medium), 1);
}

void tst_OrloRemoteInput::tapsInTrackpadMode() {
    Canvas c;
    c.view.trackpadMode = true;
    c.view.cursorPoint = QPointF(0.1, 0.9);
    c.view.handleSingleTap(QPointF(300, 100));
    QCOMPARE(c.log(), QStringLiteral("mouse_click left 0.1,0.9"));
    QCOMPARE(c.view.cursorPoint, QPointF(0.1, 0.9)); // the finger's place does not move the cursor
}

void tst_OrloRemoteInput::tapsIgnoredWhileButtonHeld() {
    Canvas c;
    // While a hold button is down, a tap would send a second press in the middle of the user's
    // drag. The three taps and the whole long press are therefore dropped, without a haptic impact
    // either.
    c.view.isExternalButtonHeld = true;
    c.view.handleSingleTap(QPointF(100, 150));
    c.view.handleDoubleTap(QPointF(100, 150));
    c.view.handleTwoFingerTap(QPointF(100, 150));
    c.view.handleLongPress(G::Began, QPointF(100, 150));
    c.view.handleLongPress(G::Changed, QPointF(150, 150));
    c.view.handleLongPress(G::Ended, QPointF(150, 150));
    QCOMPARE(c.log(), QString());
    QVERIFY(c.haptics->impacts.isEmpty());
}

void tst_OrloRemoteInput::longPressRightClick() {
    Canvas c;
    c.view.handleLongPress(G::Began, QPointF(100, 150));
    c.view.handleLongPress(G::Changed, QPointF(105, 150)); // under 8 pt
    // The finger stayed within the 8 point limit, so lifting it sends a right click at the place
    // where it ended: 105 / 400 = 0.2625. The light impact comes when the press arms, the medium
    // one with the click.
    c.view.handleLongPress(G::Ended, QPointF(105, 150));
    QCOMPARE(c.log(), QStringLiteral("mouse_click right 0.2625,0.5"));
    QCOMPARE(c.haptics->impacts,
             (QList<OrloHaptics::Impact>{OrloHaptics::Impact::Light, OrloHaptics::Impact::Medium}));
    QVERIFY(!c.view.longPressArmed);
}

void tst_OrloRemoteInput::longPressDrag() {
    Canvas c;
    c.view.handleLongPress(G::Began, QPointF(100, 150));
    // Exactly 8 points is enough to start the drag. The button goes down where the press began
    // (0.25), and then a move goes to the finger's present place (108 / 400 = 0.27), so the drag
    // grabs what was under the finger at first.
    c.view.handleLongPress(G::Changed, QPointF(108, 150));
    c.view.handleLongPress(G::Changed, QPointF(200, 150));
    c.view.handleLongPress(G::Ended, QPointF(200, 150));
    QCOMPARE(c.log(), QStringLiteral("mouse_down left 0.25,0.5; mouse_move left 0.27,0.5; "
                                     "mouse_move left 0.5,0.5; mouse_up left 0.5,0.5"));
}

// Before a drag has begun nothing was pressed, so a cancel sends nothing. Once mouse_down has gone
// out, Failed and Cancelled have to release it like Ended, or the button would stay down on the
// computer.
void tst_OrloRemoteInput::longPressCancelled() {
    Canvas c;
    c.view.handleLongPress(G::Began, QPointF(100, 150));
    c.view.handleLongPress(G::Cancelled, QPointF(100, 150));
    QCOMPARE(c.log(), QString());
    c.view.handleLongPress(G::Began, QPointF(100, 150));
    c.view.handleLongPress(G::Changed, QPointF(120, 150));
    c.view.handleLongPress(G::Failed, QPointF(130, 150));
    QCOMPARE(c.events.last().type, QStringLiteral("mouse_up"));
    QVERIFY(!c.view.longPressDragging);
}

void tst_OrloRemoteInput::longPressTrackpadFirstStep() {
    Canvas c;
    c.view.trackpadMode = true;
    c.view.handleLongPress(G::Began, QPointF(100, 150));
    c.view.handleLongPress(G::Changed, QPointF(140, 150)); // the whole 40 pt from the start
    QCOMPARE(c.events.size(), 2);
    QCOMPARE(c.events.at(0).type, QStringLiteral("mouse_down"));
    // In trackpad mode the button goes down at the cursor, here still in the middle, and not under
    // the finger. The move then adds 40 x 1.35 / 400 = 0.135 to it.
    QCOMPARE(c.events.at(0).x, 0.5);
    QVERIFY(qFuzzyCompare(c.events.at(1).x, 0.5 + 40 * 1.35 / 400));
}

void tst_OrloRemoteInput::oneFingerPanDirect() {
    Canvas c;
    c.view.handleOneFingerPan(G::Began, QPointF(0, 150));
    c.view.handleOneFingerPan(G::Changed, QPointF(200, 150));
    c.view.handleOneFingerPan(G::Ended, QPointF(400, 150));
    // The first Ended clears the pressed state, so a repeated one must not send a second mouse_up.
    c.view.handleOneFingerPan(G::Ended, QPointF(400, 150)); // nothing more
    QCOMPARE(c.log(), QStringLiteral("mouse_down left 0,0.5; mouse_move left 0.5,0.5; mouse_up left 1,0.5"));
}

void tst_OrloRemoteInput::oneFingerPanWhileHeld() {
    Canvas c;
    // The hold button owns the press in this state. The pan sends moves alone: Began becomes a
    // move instead of mouse_down, and Ended sends nothing, so the button is not released under the
    // user's other finger.
    c.view.isExternalButtonHeld = true;
    c.view.handleOneFingerPan(G::Began, QPointF(0, 150));
    c.view.handleOneFingerPan(G::Changed, QPointF(200, 150));
    c.view.handleOneFingerPan(G::Ended, QPointF(400, 150));
    QCOMPARE(c.log(), QStringLiteral("mouse_move left 0,0.5; mouse_move left 0.5,0.5"));
}

void tst_OrloRemoteInput::oneFingerPanTrackpad() {
    Canvas c;
    c.view.trackpadMode = true;
    c.view.handleOneFingerPan(G::Began, QPointF(0, 0));
    c.view.handleOneFingerPan(G::Changed, QPointF(100, 0));
    c.view.handleOneFingerPan(G::Ended, QPointF(100, 0));
    // A trackpad pan steers the cursor without pressing anything, so Began and Ended are silent.
    // The one move lands at 0.5 + 100 x 1.35 / 400 = 0.8375.
    QCOMPARE(c.events.size(), 1);
    QCOMPARE(c.events.at(0).type, QStringLiteral("mouse_move"));
    QVERIFY(qFuzzyCompare(c.events.at(0).x, 0.8375));
    QCOMPARE(c.cursors.size(), 1);
}

void tst_OrloRemoteInput::twoFingerScroll_data() {
    QTest::addColumn<double>("move");
    QTest::addColumn<QString>("sent");
    // 14 points is the least that scrolls. The sign of dy follows the direction of the fingers,
    // and 70 points give the largest amount in this table, 4.
    QTest::newRow("13 pt") << 13.0 << QString();
    // Sent at the point between the fingers now.
    QTest::newRow("14 pt") << 14.0 << QStringLiteral("mouse_wheel left 0.5,0.5622 dy=1");
    QTest::newRow("70 pt") << 70.0 << QStringLiteral("mouse_wheel left 0.5,0.8111 dy=4");
    QTest::newRow("-30 pt") << -30.0 << QStringLiteral("mouse_wheel left 0.5,0.3667 dy=-2");
}

void tst_OrloRemoteInput::twoFingerScroll() {
    QFETCH(double, move);
    QFETCH(QString, sent);
    Canvas c;
    c.view.zoomScale = 1.03; // below the pan threshold: scrolls
    // A named variable is needed because the handler takes the translation by reference and can
    // reset it, as the zoomed test below shows.
    QPointF t(0, move);
    c.view.handleTwoFingerPan(G::Began, QPointF(200, 150), t);
    // The logged point uses the new position: for 14 points, (164 - 37.5) / 225 = 0.5622. A
    // message sent at Began would have shown 0.5 instead.
    c.view.handleTwoFingerPan(G::Changed, QPointF(200, 150 + move), t);
    QCOMPARE(c.log(), sent);
    QVERIFY(c.cursors.isEmpty()); // wheel events do not move the cursor
}

void tst_OrloRemoteInput::twoFingerPanWhenZoomed() {
    Canvas c;
    c.view.zoomScale = 1.05;
    // zoomScale was written directly, so the layout has to be run by hand before the frame can be
    // relied on.
    c.view.layoutSubviews();
    QPointF t(1000, -1000);
    c.view.handleTwoFingerPan(G::Began, QPointF(200, 150), t);
    // The handler consumes the translation and sets it back to zero. Otherwise the next call would
    // add the same distance to the pan again.
    QCOMPARE(t, QPointF(0, 0));
    const QRectF f = c.view.layerFrame();
    // The pan is limited to 45% of the zoomed picture on both axes: 400 x 1.05 x 0.45 = 189 and
    // 225 x 1.05 x 0.45 = 106.3. However far the fingers go, part of the picture stays in view.
    // The scroll test's zoom of 1.03 still sent wheel messages, whereas 1.05 already moves the
    // picture.
    QVERIFY(qFuzzyCompare(c.view.panOffset.width(), 400 * 1.05 * 0.45));
    QVERIFY(qFuzzyCompare(c.view.panOffset.height(), -225 * 1.05 * 0.45));
    QVERIFY(f.left() > 0);
    QCOMPARE(c.zoomReports, 1);
    QVERIFY(c.events.isEmpty());
}

void tst_OrloRemoteInput::pinch() {
    Canvas c;
    c.view.handlePinch(G::Began, 1);
    // The scale is relative to the zoom at Began and the result is capped at 4, so 1 x 5 gives 4.
    // The second pinch starts from that 4, which shows that Ended keeps the zoom.
    c.view.handlePinch(G::Changed, 5);
    QCOMPARE(c.view.zoomScale, 4.0);
    c.view.panOffset = QSizeF(30, 30);
    c.view.handlePinch(G::Ended, 1);
    c.view.handlePinch(G::Began, 1);
    c.view.handlePinch(G::Changed, 0.2525); // 4 x 0.2525 = 1.01
    // A zoom this close to 1 snaps to exactly 1 and drops the pan, so the picture is centred again
    // after zooming out.
    QCOMPARE(c.view.zoomScale, 1.0);
    QCOMPARE(c.view.panOffset, QSizeF(0, 0));
    QCOMPARE(c.zoomReports, 2);
    QVERIFY(c.events.isEmpty());
}

void tst_OrloRemoteInput::updateTakesSessionState() {
    Canvas c;
    OrloRemoteCanvasUIView::SessionState s;
    s.streamWidth = 0;
    s.streamHeight = 0;
    s.trackpadMode = true;
    s.cursorNx = 0.2;
    s.zoomScale = 1.004;
    c.view.zoomScale = 1.0;
    c.view.update(s, true);
    // A stream size of zero is raised to 1 x 1, which keeps the divisions in the layout defined
    // until the real size is known.
    QCOMPARE(c.view.streamSize, QSizeF(1, 1));
    QVERIFY(c.view.trackpadMode);
    QVERIFY(c.view.isExternalButtonHeld);
    QCOMPARE(c.view.cursorPoint, QPointF(0.2, 0.5));
    QCOMPARE(c.view.zoomScale, 1.0); // within 0.005: the view keeps its own
    s.zoomScale = 2;
    c.view.update(s, false);
    QCOMPARE(c.view.zoomScale, 2.0);
    // The 1 x 1 stream fills 300 x 300, doubled to 600 x 600 and centred: (400 - 600) / 2 = -100
    // and (300 - 600) / 2 = -150. The frame is right without a separate layout call, so update
    // lays the view out itself.
    QCOMPARE(c.view.layerFrame(), QRectF(-100, -150, 600, 600));
}

// ---------------------------------------------------------------------------------------------
// Through the recogniser

void tst_OrloRemoteInput::recogniseTapAndDoubleTap() {
    Canvas c;
    auto timers = std::make_shared<OrloFakeTimerSource>();
    // The recogniser gets a plain pointer to the view, so the canvas is declared first and
    // outlives it. The fake clock moves when advance is called, which makes the tap and long-press
    // delays exact and free of real waiting.
    OrloRemoteGestureRecognizer r(&c.view, timers);
    using T = OrloRemoteGestureRecognizer::Touch;
    // A tap waits for a possible second one.
    r.touchesChanged({T{1, {100, 150}}});
    timers->advance(0.1);
    // The argument is the full set of fingers now on the screen, matched by id. An empty list
    // means the last one has lifted.
    r.touchesChanged({});
    QVERIFY(c.events.isEmpty());
    timers->advance(0.31);
    QCOMPARE(c.log(), QStringLiteral("mouse_click left 0.25,0.5"));
    // Two quick taps: one double click, no click.
    c.events.clear();
    r.touchesChanged({T{2, {300, 150}}});
    r.touchesChanged({});
    timers->advance(0.1);
    // The second tap is 0.1 s later and about 2 points away, near enough to pair with the first.
    // The long advance afterwards proves that no delayed single click is still waiting.
    r.touchesChanged({T{3, {302, 151}}});
    r.touchesChanged({});
    timers->advance(1);
    QCOMPARE(c.events.size(), 1);
    QCOMPARE(c.events.at(0).type, QStringLiteral("mouse_dblclick"));
    // A second tap far away: two clicks.
    c.events.clear();
    r.touchesChanged({T{4, {10, 150}}});
    r.touchesChanged({});
    r.touchesChanged({T{5, {390, 150}}});
    r.touchesChanged({});
    timers->advance(1);
    QCOMPARE(c.log(), QStringLiteral("mouse_click left 0.025,0.5; mouse_click left 0.975,0.5"));
}

void tst_OrloRemoteInput::recogniseLongPressAndPan() {
    Canvas c;
    auto timers = std::make_shared<OrloFakeTimerSource>();
    OrloRemoteGestureRecognizer r(&c.view, timers);
    using T = OrloRemoteGestureRecognizer::Touch;
    r.touchesChanged({T{1, {100, 150}}});
    r.touchesChanged({T{1, {104, 150}}}); // within the slop
    // The press is taken at the finger's latest place, 104, and not where it landed: the drag
    // below starts at 104 / 400 = 0.26.
    timers->advance(0.33);
    QVERIFY(c.view.longPressArmed);
    r.touchesChanged({T{1, {150, 150}}});
    r.touchesChanged({});
    QCOMPARE(c.log(),
             QStringLiteral("mouse_down left 0.26,0.5; mouse_move left 0.375,0.5; mouse_up left 0.375,0.5"));
    // Moving before the long press is due is a drag.
    c.events.clear();
    r.touchesChanged({T{2, {100, 150}}});
    // 15 points is past the slop, so a pan begins here and the button goes down at 115 / 400 =
    // 0.2875. The pan also has to stop the long press, which would otherwise arm when the clock
    // moves on by 0.5 s and press a second time.
    r.touchesChanged({T{2, {115, 150}}});
    timers->advance(0.5);
    r.touchesChanged({T{2, {200, 150}}});
    r.touchesChanged({});
    QCOMPARE(c.log(),
             QStringLiteral("mouse_down left 0.2875,0.5; mouse_move left 0.5,0.5; mouse_up left 0.5,0.5"));
    QVERIFY(!c.view.longPressArmed);
    // The system cancelling the touches ends the drag.
    c.events.clear();
    r.touchesChanged({T{3, {100, 150}}});
    r.touchesChanged({T{3, {130, 150}}});
    // cancel has to end a pan that is under way through the view's own handler, so that the
    // mouse_up goes out.
    r.cancel();
    QCOMPARE(c.events.last().type, QStringLiteral("mouse_up"));
}

void tst_OrloRemoteInput::recogniseTwoFingers() {
    Canvas c;
    auto timers = std::make_shared<OrloFakeTimerSource>();
    OrloRemoteGestureRecognizer r(&c.view, timers);
    using T = OrloRemoteGestureRecognizer::Touch;
    // Two-finger tap.
    r.touchesChanged({T{1, {180, 150}}});
    r.touchesChanged({T{1, {180, 150}}, T{2, {220, 150}}});
    r.touchesChanged({T{2, {220, 150}}});
    r.touchesChanged({});
    timers->advance(1);
    QCOMPARE(c.log(), QStringLiteral("mouse_click right 0.5,0.5"));
    // Two fingers moving down together scroll.
    c.events.clear();
    r.touchesChanged({T{3, {180, 100}}, T{4, {220, 100}}});
    r.touchesChanged({T{3, {180, 112}}, T{4, {220, 112}}}); // pan begins here
    r.touchesChanged({T{3, {180, 140}}, T{4, {220, 140}}});
    r.touchesChanged({});
    // The message is sent from the last position, (140 - 37.5) / 225 = 0.4556, with x at the
    // midpoint of the two fingers.
    QCOMPARE(c.log(), QStringLiteral("mouse_wheel left 0.5,0.4556 dy=2"));
    // Fingers spreading zoom in; nothing is sent.
    c.events.clear();
    r.touchesChanged({T{5, {150, 150}}, T{6, {250, 150}}});
    // The distance between the fingers grows from 100 to 200, a scale of 2. The midpoint stays at
    // x = 200, so there is no movement that could also count as a scroll.
    r.touchesChanged({T{5, {100, 150}}, T{6, {300, 150}}});
    r.touchesChanged({});
    QCOMPARE(c.view.zoomScale, 2.0);
    QVERIFY(c.events.isEmpty());
}

void tst_OrloRemoteInput::recogniseWheel() {
    Canvas c;
    auto timers = std::make_shared<OrloFakeTimerSource>();
    OrloRemoteGestureRecognizer r(&c.view, timers);
    // Qt reports 120 for one notch of an ordinary mouse wheel, and finer devices send less at a
    // time. The recogniser adds the parts up, so two steps of 60 make dy=1.
    r.wheel(QPointF(200, 150), 60); // half a notch: nothing yet
    QVERIFY(c.events.isEmpty());
    r.wheel(QPointF(200, 150), 60);
    r.wheel(QPointF(200, 150), -240);
    QCOMPARE(c.log(), QStringLiteral("mouse_wheel left 0.5,0.5 dy=1; mouse_wheel left 0.5,0.5 dy=-2"));
    // Zoomed in, the wheel moves the picture instead.
    c.events.clear();
    c.view.zoomScale = 2;
    c.view.layoutSubviews();
    r.wheel(QPointF(200, 150), 120);
    QVERIFY(c.events.isEmpty());
    // One notch is worth 14 points of pan, the same distance that starts a two-finger scroll.
    QCOMPARE(c.view.panOffset, QSizeF(0, 14));
}

void tst_OrloRemoteInput::holdButton() {
    OrloHoldMouseButtonUIView b;
    QStringList calls;
    b.onDown = [&calls] {
        calls.append(QStringLiteral("down"));
    };
    b.onUp = [&calls] {
        calls.append(QStringLiteral("up"));
    };
    // The button remembers the id of the finger that pressed it. Finger 8 can come and go without
    // a second "down" or an early "up", and the release waits for finger 7.
    b.touchesBegan({7});
    QVERIFY(b.isLit());
    b.touchesBegan({8}); // a second finger does nothing
    b.touchesEnded({8}); // nor does lifting it
    QVERIFY(b.isPressedState);
    b.touchesEnded({7});
    QVERIFY(!b.isLit());
    QCOMPARE(calls, (QStringList{"down", "up"}));
    // Cancelled by the system: released all the same.
    b.touchesBegan({9});
    b.touchesEnded({9});
    QCOMPARE(calls.size(), 4);
    // Shown active by the screen: lit without a finger, and after one lifts.
    b.setActiveHighlight(true);
    QVERIFY(b.isLit());
    b.touchesBegan({1});
    b.touchesEnded({1});
    QVERIFY(b.isLit());
}

void tst_OrloRemoteInput::keyField() {
    KeyCaptureField f;
    QStringList sent;
    f.onText = [&sent](const QString &t) {
        sent.append(QStringLiteral("text:") + t);
    };
    f.onCombo = [&sent](const QString &c) {
        sent.append(QStringLiteral("combo:") + c);
    };
    // The return value tells the caller whether the field used the key. Return and Backspace go
    // out as named combos whatever text they carry, so the second Backspace works with an empty
    // text too.
    QVERIFY(f.keyPressed(Qt::Key_A, false, QStringLiteral("a")));
    QVERIFY(f.keyPressed(Qt::Key_Return, false, QStringLiteral("\r")));
    QVERIFY(f.keyPressed(Qt::Key_Backspace, false, QStringLiteral("\b")));
    QVERIFY(f.keyPressed(Qt::Key_Backspace, false, QString()));
    // Escape and the key with the flag set are refused and send nothing. Their text is a control
    // character, which must not be typed into the computer as if it were a letter.
    QVERIFY(!f.keyPressed(Qt::Key_Escape, false, QStringLiteral("\x1b")));
    QVERIFY(!f.keyPressed(Qt::Key_C, true, QStringLiteral("\x03")));
    // A pasted or accepted text goes whole.
    f.inputMethodInput(QStringLiteral("hello world"), QString(), 0);
    // Composing: nothing until committed, then once.
    f.inputMethodInput(QString(), QStringLiteral("ni"), 0);
    // Each composing call replaces the marked text: "nih" takes the place of "ni" and is not added
    // to it. The committed text then goes out once and clears the marked state.
    f.inputMethodInput(QString(), QStringLiteral("nih"), 0);
    QVERIFY(f.hasMarkedText());
    QVERIFY(!f.keyPressed(Qt::Key_Backspace, false, QString())); // the input method's own
    f.inputMethodInput(QString::fromUtf8("你好"), QString(), 0);
    QVERIFY(!f.hasMarkedText());
    // Left-over composition is sent when the focus goes.
    f.inputMethodInput(QString(), QStringLiteral("ka"), 0);
    f.focusLost();
    // The first call has already sent and cleared the composition, so the repeat must not send
    // "ka" again.
    f.focusLost();
    // The complete list is compared, so an unwanted message from the refused keys, the composing
    // steps or the second focusLost would fail here too.
    QCOMPARE(sent, (QStringList{"text:a", "combo:enter", "combo:backspace", "combo:backspace",
                                "text:hello world", QString::fromUtf8("text:你好"), "text:ka"}));
}

// The test runs without a GUI application, so the view, the button and the key field have to
// remain usable as plain objects with no window behind them.
QTEST_GUILESS_MAIN(tst_OrloRemoteInput)
#include "tst_OrloRemoteInput.moc"
