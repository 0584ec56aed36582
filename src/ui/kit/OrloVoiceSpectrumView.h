#pragma once

#include <QColor>
#include <QList>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QTimer>

#include <array>

// Nine thin bars that show the voice: each bar mixes its band level with a travelling sine wave, and a
// per-bar weight shapes the row into a hump. Heights are a pure function of the clock, which runs by
// itself (about 30 frames a second while active and visible) unless a test fixes it.
class OrloVoiceSpectrumView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QList<qreal> levels READ levels WRITE setLevels NOTIFY levelsChanged)
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY barColorChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QList<qreal> weights READ weights WRITE setWeights NOTIFY weightsChanged)
    // Seconds on the animation clock; follows the wall clock while clockRunning, else stays as set.
    Q_PROPERTY(qreal clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool clockRunning READ clockRunning WRITE setClockRunning NOTIFY clockRunningChanged)

public:
    static constexpr int kBars = 9;
    static constexpr double kSpacing = 3;
    static constexpr double kRowHeight = 24;
    static constexpr double kBarWidth = 2.8;
    static constexpr double kCornerRadius = 1.8;

    explicit OrloVoiceSpectrumView(QQuickItem *parent = nullptr);

    // The nine bar heights in points at clock time t. A missing level counts as 0.15 before scaling,
    // a missing weight as 1.
    static std::array<double, kBars> barHeights(const QList<qreal> &levels, bool active,
                                                const QList<qreal> &weights, double t);
    // The row's width: nine bars and eight gaps.
    static constexpr double rowWidth() { return kBars * kBarWidth + (kBars - 1) * kSpacing; }

    void paint(QPainter *painter) override;

    QList<qreal> levels() const { return m_levels; }
    void setLevels(const QList<qreal> &levels);
    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor &color);
    bool active() const { return m_active; }
    void setActive(bool active);
    QList<qreal> weights() const { return m_weights; }
    void setWeights(const QList<qreal> &weights);
    qreal clock() const { return m_clock; }
    void setClock(qreal seconds);
    bool clockRunning() const { return m_clockRunning; }
    void setClockRunning(bool running);

signals:
    void levelsChanged();
    void barColorChanged();
    void activeChanged();
    void weightsChanged();
    void clockChanged();
    void clockRunningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void updateTicker(QQuickWindow *window);
    void tick();

    QList<qreal> m_levels;
    QColor m_barColor = Qt::white;
    bool m_active = false;
    QList<qreal> m_weights;
    qreal m_clock = 0;
    bool m_clockRunning = true;
    QTimer m_ticker;
};
