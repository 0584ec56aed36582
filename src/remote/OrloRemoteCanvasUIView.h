#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

// The input side of the remote picture: where the picture sits in the canvas (aspect fit, local
// zoom, pan) and what each touch gesture sends to the PC. Plain C++ without any item or event type,
// so that tests drive the gestures directly; OrloRemoteVideoCanvas feeds it from touch events.
//
// Direct mode: every event happens at the touched point of the picture. Trackpad mode: a virtual
// cursor moves with the finger (with a gain) and every event happens at that cursor. Points sent are
// normalised to 0...1 across the picture.
class OrloRemoteCanvasUIView {
public:
    enum class GestureState { Began, Changed, Ended, Cancelled, Failed };

    static constexpr double kTrackpadGain = 1.35;
    static constexpr double kMinTrackWidth = 240;
    static constexpr double kMinTrackHeight = 180;
    static constexpr double kLongPressDragStart = 8;
    static constexpr double kScrollStep = 14;
    static constexpr int kMaxScrollSteps = 4;
    static constexpr double kPanZoomThreshold = 1.04;
    static constexpr double kPanLimitFraction = 0.45;
    static constexpr double kMaxZoom = 4;
    static constexpr double kZoomSnap = 1.02;

    // What the canvas takes from the session on every change of its state.
    struct SessionState {
        int streamWidth = 1920;
        int streamHeight = 1080;
        bool trackpadMode = false;
        double cursorNx = 0.5;
        double cursorNy = 0.5;
        double zoomScale = 1;
        QSizeF panOffset{0, 0};
    };

    // ---- state ----
    QSizeF streamSize{1920, 1080};
    bool trackpadMode = false;
    QPointF cursorPoint{0.5, 0.5};
    double zoomScale = 1;
    QSizeF panOffset{0, 0};
    bool isExternalButtonHeld = false;

    std::function<void(const QString &type, double x, double y, const QString &button, int dy)> onMouseEvent;
    std::function<void(double x, double y)> onCursorMoved;
    std::function<void(double zoom, QSizeF pan)> onZoomChanged;
    std::function<void()> onLayoutChanged; // the picture frame moved

    QPointF lastPanLocation{0, 0};
    double lastScrollY = 0;
    bool isDraggingLeft = false;
    bool longPressArmed = false;
    bool longPressDragging = false;
    QPointF longPressStartLocation{0, 0};
    QPointF longPressLastLocation{0, 0};
    double pinchStartScale = 1;

    // ---- layout ----
    void setBounds(QSizeF bounds);
    QSizeF bounds() const { return m_bounds; }
    // Places the picture: aspect fit in the bounds, times the zoom, shifted by the pan.
    void layoutSubviews();
    QRectF layerFrame() const { return m_layerFrame; }
    static QRectF fittedFrame(QSizeF bounds, QSizeF stream, double zoom, QSizeF pan);

    QPointF normalizedPoint(QPointF p) const;
    QPointF moveTrackpadCursor(QPointF from, QPointF to);

    // ---- gestures ----
    void handleSingleTap(QPointF location);
    void handleDoubleTap(QPointF location);
    void handleTwoFingerTap(QPointF location);
    void handleLongPress(GestureState state, QPointF location);
    void handleOneFingerPan(GestureState state, QPointF location);
    // translation is the movement since it was last reset; read and reset to zero when panning.
    void handleTwoFingerPan(GestureState state, QPointF location, QPointF &translation);
    void handlePinch(GestureState state, double scale);

    // The session's state changed: take it over (zoom and pan only when they really differ, so a
    // gesture is not disturbed by the echo of its own report).
    void update(const SessionState &s, bool externalButtonHeld);

private:
    QPointF actionPoint(QPointF location) const;
    void cursorUpdate(QPointF p);
    void mouse(const char *type, QPointF p, const char *button = "left", int dy = 0);
    void haptic(bool medium);

    QSizeF m_bounds{0, 0};
    QRectF m_layerFrame;
};
