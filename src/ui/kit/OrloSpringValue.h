#pragma once

#include "ui/kit/OrloSpring.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QAbstractAnimation;

// A number that follows `to` along a spring while `animated` is true, and jumps to it otherwise. The
// first value it is given is taken at once: a new view starts in place instead of sliding in.
// Retargeting mid-way keeps the current position and speed.
//
//   OrloSpringValue { id: dropX; to: segmentX; animated: selection.animateChanges; response: 0.34 }
//   x: dropX.value
class OrloSpringValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY toChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    Q_PROPERTY(qreal response READ response WRITE setResponse NOTIFY springChanged)
    Q_PROPERTY(qreal dampingFraction READ dampingFraction WRITE setDampingFraction NOTIFY springChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit OrloSpringValue(QObject *parent = nullptr);
    ~OrloSpringValue() override;

    qreal to() const { return m_to; }
    void setTo(qreal v);
    qreal value() const { return m_value; }
    qreal response() const { return m_spring.response; }
    void setResponse(qreal v);
    qreal dampingFraction() const { return m_spring.dampingFraction; }
    void setDampingFraction(qreal v);
    bool animated() const { return m_animated; }
    void setAnimated(bool v);
    bool running() const { return m_running; }

    // Ends any motion at v.
    Q_INVOKABLE void jumpTo(qreal v);

    // Moves the spring on by seconds of its own time (the animation clock calls this too).
    void advance(double seconds);

signals:
    void toChanged();
    void valueChanged();
    void springChanged();
    void animatedChanged();
    void runningChanged();

private:
    friend class OrloSpringTicker;
    void tick(int elapsedMs);
    void setValue(qreal v);
    void setRunning(bool v);

    OrloSpring m_spring;
    qreal m_to = 0;
    qreal m_value = 0;
    bool m_hasValue = false;
    bool m_animated = false;
    bool m_running = false;
    OrloSpring::State m_start; // displacement and speed when the current motion began
    double m_elapsed = 0;      // seconds since then
    int m_lastTickMs = 0;
    QAbstractAnimation *m_ticker = nullptr;
};
