/*
 * Turns voice levels and a clock time into bar heights and draws them as rounded bars around the
 * item's middle line. A new level, colour, weight or time is stored, announced and followed by a
 * repaint; the timer goes the same way, through tick() and setClock(). updateTicker() alone starts
 * and stops the timer, so whatever changes one of its conditions has to call it.
 */
#include "ui/kit/OrloVoiceSpectrumView.h"

#include "ui/kit/OrloViewClock.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Radians per second: a full wave passes a bar in 2 * pi / 7.2, about 0.87 s.
constexpr double kPhaseSpeed = 7.2;
// Radians from one bar to the next; across the row that makes 8 * 0.72 = 5.76, a little under one
// full wave.
constexpr double kPhaseStep = 0.72;
constexpr double kLevelScale = 0.78;
constexpr double kMissingLevel = 0.15;
constexpr double kWaveActive = 0.34;
constexpr double kWaveIdle = 0.08;
constexpr double kQuietThreshold = 0.14;
constexpr double kHeightScale = 17;
constexpr double kBaseHeight = 5;

} // namespace

OrloVoiceSpectrumView::OrloVoiceSpectrumView(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitWidth(rowWidth());
    setImplicitHeight(kRowHeight);
    m_ticker.setInterval(OrloViewClock::kFrameIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &OrloVoiceSpectrumView::tick);
    // Made with a parent already in a window: the base class saw that scene change, not this one.
    updateTicker(window());
}

std::array<double, OrloVoiceSpectrumView::kBars>
OrloVoiceSpectrumView::barHeights(const QList<qreal> &levels, bool active, const QList<qreal> &weights,
                                  double t) {
    std::array<double, kBars> out{};
    const double phase = kPhaseSpeed * t;
    for (int i = 0; i < kBars; ++i) {
        const double levelTerm = kLevelScale * (i < levels.size() ? levels.at(i) : kMissingLevel);
        const double wave = 0.5 * std::sin(phase + kPhaseStep * i) + 0.5;
        // Active, with level 0.5 and the wave at its peak of 1, this is 0.34 + 0.78 * 0.5 = 0.73,
        // which at weight 1 gives a height of 17 * 0.73 + 5 = 17.41.
        const double energy = (active ? kWaveActive : kWaveIdle) * wave + levelTerm;
        const double variable =
            energy <= kQuietThreshold ? kQuietThreshold * kHeightScale : kHeightScale * std::min(energy, 1.0);
        const double weight = i < weights.size() ? weights.at(i) : 1.0;
        // The base is added after weighting, so a weight of 0 still leaves a bar of 5. With
        // weights up to 1 the tallest bar is 17 + 5 = 22, inside the row height of 24.
        out[size_t(i)] = variable * weight + kBaseHeight;
    }
    return out;
}

void OrloVoiceSpectrumView::paint(QPainter *painter) {
    const auto heights = barHeights(m_levels, m_active, m_weights, m_clock);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_barColor);
    // The bars sit centred in the item, however large the owner makes it.
    const double x0 = (width() - rowWidth()) / 2.0;
    const double midY = height() / 2.0;
    for (int i = 0; i < kBars; ++i) {
        const double h = heights[size_t(i)];
        const QRectF bar(x0 + i * (kBarWidth + kSpacing), midY - h / 2.0, kBarWidth, h);
        // Half the bar width is 1.4, less than the corner radius of 1.8, so the ends come out
        // fully round.
        const double radius = std::min({kCornerRadius, bar.width() / 2.0, bar.height() / 2.0});
        painter->drawRoundedRect(bar, radius, radius);
    }
}

void OrloVoiceSpectrumView::setLevels(const QList<qreal> &levels) {
    if (m_levels == levels) {
        return;
    }
    m_levels = levels;
    emit levelsChanged();
    update();
}

void OrloVoiceSpectrumView::setBarColor(const QColor &color) {
    if (m_barColor == color) {
        return;
    }
    m_barColor = color;
    emit barColorChanged();
    update();
}

void OrloVoiceSpectrumView::setActive(bool active) {
    if (m_active == active) {
        return;
    }
    m_active = active;
    emit activeChanged();
    updateTicker(window());
    // Needed even when the ticker has just stopped, because the idle wave share changes the
    // heights.
    update();
}

void OrloVoiceSpectrumView::setWeights(const QList<qreal> &weights) {
    if (m_weights == weights) {
        return;
    }
    m_weights = weights;
    emit weightsChanged();
    update();
}

void OrloVoiceSpectrumView::setClock(qreal seconds) {
    if (m_clock == seconds) {
        return;
    }
    m_clock = seconds;
    emit clockChanged();
    update();
}

void OrloVoiceSpectrumView::setClockRunning(bool running) {
    if (m_clockRunning == running) {
        return;
    }
    m_clockRunning = running;
    emit clockRunningChanged();
    updateTicker(window());
}

void OrloVoiceSpectrumView::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The new window comes with the change; it is null when the item leaves its scene, which
        // stops the ticker.
        updateTicker(value.window);
    } else if (change == ItemVisibleHasChanged) {
        updateTicker(window());
    }
}

void OrloVoiceSpectrumView::updateTicker(QQuickWindow *window) {
    // Paused while inactive: the row then changes only when its owner changes it.
    const bool run = m_clockRunning && m_active && isVisible() && window != nullptr;
    if (run && !m_ticker.isActive()) {
        // Brings the clock up to date at once instead of showing the old time until the first
        // timeout.
        tick();
        m_ticker.start();
    } else if (!run) {
        m_ticker.stop();
    }
}

void OrloVoiceSpectrumView::tick() {
    setClock(OrloViewClock::now());
}
