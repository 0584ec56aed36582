#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// A long press beside a button's own tap: the view forwards press, move, release and cancel, and
// gets either longPressed (held long enough without moving too far; fired while the finger is
// still down) or tapped (released before that). A release after a long press is no tap, so a
// button never acts twice for one touch.
class OrloLongPressTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int minimumDurationMs READ minimumDurationMs WRITE setMinimumDurationMs NOTIFY
                   minimumDurationMsChanged)
    Q_PROPERTY(
        double maximumMovement READ maximumMovement WRITE setMaximumMovement NOTIFY maximumMovementChanged)
    Q_PROPERTY(bool pressed READ isPressed NOTIFY pressedChanged)

public:
    static constexpr int kDefaultMinimumDurationMs = 450;
    static constexpr double kDefaultMaximumMovement = 10;

    explicit OrloLongPressTracker(QObject *parent = nullptr);

    int minimumDurationMs() const { return m_minimumDurationMs; }
    void setMinimumDurationMs(int ms);
    double maximumMovement() const { return m_maximumMovement; }
    void setMaximumMovement(double points);
    bool isPressed() const { return m_pressed; }

    // Movement is measured from where the finger went down, as a straight distance.
    static bool movedTooFar(QPointF from, QPointF to, double maximum);

    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void move(double x, double y);
    // Ends the touch; emits tapped when it counts as a tap (inside says whether the finger left the
    // button on its own place).
    Q_INVOKABLE void release(bool inside = true);
    Q_INVOKABLE void cancel();
    // The hold time has passed (the built-in timer calls this; tests may call it directly). Fires
    // longPressed once when the touch still qualifies; true when it did.
    Q_INVOKABLE bool holdElapsed();

signals:
    void minimumDurationMsChanged();
    void maximumMovementChanged();
    void pressedChanged();
    void longPressed();
    void tapped();

private:
    void setPressed(bool value);

    int m_minimumDurationMs = kDefaultMinimumDurationMs;
    double m_maximumMovement = kDefaultMaximumMovement;
    bool m_pressed = false;
    bool m_movedTooFar = false;
    bool m_longPressFired = false;
    QPointF m_start;
    QTimer m_timer;
};
