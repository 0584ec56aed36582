/*
 * Drives a value towards its target on the animation clock. setTo stores the start state of a
 * motion and starts the ticker, whose ticks become time steps for advance, which publishes the
 * target plus the spring's displacement. A settled spring, a first value or a change without
 * animation goes through jumpTo, which stops the ticker and clears the motion.
 */
#include "ui/kit/OrloSpringValue.h"

#include <QAbstractAnimation>

#include <cmath>

// Runs on the animation clock, which follows the window's frames in Qt Quick.
class OrloSpringTicker final : public QAbstractAnimation {
public:
    explicit OrloSpringTicker(OrloSpringValue *owner) : QAbstractAnimation(owner), m_owner(owner) {}
    // -1 means no fixed length: the ticker runs until it is stopped.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int currentTime) override { m_owner->tick(currentTime); }

private:
    OrloSpringValue *m_owner;
};

OrloSpringValue::OrloSpringValue(QObject *parent) : QObject(parent) {
    m_ticker = new OrloSpringTicker(this);
}

OrloSpringValue::~OrloSpringValue() = default;

void OrloSpringValue::setTo(qreal v) {
    if (!std::isfinite(v))
        return;
    if (m_hasValue && v == m_to)
        return;
    const bool first = !m_hasValue;
    m_hasValue = true;
    // The motion so far, measured from the new target.
    const OrloSpring::State now = m_running ? m_spring.at(m_start, m_elapsed) : OrloSpring::State{};
    const qreal current = first ? v : m_value;
    m_to = v;
    Q_EMIT toChanged();
    if (first || !m_animated) {
        jumpTo(v);
        return;
    }
    // Retargeting from 100 to 10 while the value is 40 starts at displacement 30 and keeps the
    // current velocity.
    m_start = {current - v, now.velocity};
    m_elapsed = 0;
    if (OrloSpring::settled(m_start)) {
        jumpTo(v);
        return;
    }
    setRunning(true);
    // The restarted ticker counts from zero again, so a leftover time here would make the first
    // step negative.
    m_lastTickMs = 0;
    m_ticker->stop();
    m_ticker->start();
}

void OrloSpringValue::setResponse(qreal v) {
    // The negated test turns away NaN as well as zero and negative values.
    if (v == m_spring.response || !(v > 0))
        return;
    m_spring.response = v;
    Q_EMIT springChanged();
}

void OrloSpringValue::setDampingFraction(qreal v) {
    if (v == m_spring.dampingFraction || !(v >= 0))
        return;
    m_spring.dampingFraction = v;
    Q_EMIT springChanged();
}

void OrloSpringValue::setAnimated(bool v) {
    if (v == m_animated)
        return;
    m_animated = v;
    Q_EMIT animatedChanged();
}

void OrloSpringValue::jumpTo(qreal v) {
    m_ticker->stop();
    m_start = {};
    m_elapsed = 0;
    setRunning(false);
    setValue(v);
}

void OrloSpringValue::advance(double seconds) {
    if (!m_running || !(seconds > 0))
        return;
    m_elapsed += seconds;
    // Evaluated from the start of the motion with the total time, so uneven frames do not change
    // the path.
    const OrloSpring::State s = m_spring.at(m_start, m_elapsed);
    if (OrloSpring::settled(s)) {
        jumpTo(m_to);
        return;
    }
    setValue(m_to + s.displacement);
}

void OrloSpringValue::tick(int elapsedMs) {
    // The clock reports total time since its start, while advance expects the time since the last
    // tick.
    const int step = elapsedMs - m_lastTickMs;
    m_lastTickMs = elapsedMs;
    advance(step / 1000.0);
}

void OrloSpringValue::setValue(qreal v) {
    if (v == m_value)
        return;
    m_value = v;
    Q_EMIT valueChanged();
}

void OrloSpringValue::setRunning(bool v) {
    if (v == m_running)
        return;
    m_running = v;
    Q_EMIT runningChanged();
}
