#pragma once

#include "records/OrloPalette.h"
#include "ui/kit/OrloParticleSpec.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimer>

#include <array>

// An animated halo around a rounded rectangle: a soft glowing outline, a thin rim whose gradient turns,
// and 150 small particles that sit along the outline, drift and twinkle. Colours and brightness follow
// the assistant's state word and an intensity; every frame is a pure function of the clock, which
// runs by itself (about 30 frames a second while visible) unless a test fixes it.
class OrloParticleHaloCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(OrloPalette palette READ palette WRITE setPalette NOTIFY orloPaletteChanged)
    Q_PROPERTY(qreal intensity READ intensity WRITE setIntensity NOTIFY intensityChanged)
    Q_PROPERTY(qreal clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool clockRunning READ clockRunning WRITE setClockRunning NOTIFY clockRunningChanged)

public:
    static constexpr int kParticleCount = 150;
    static constexpr quint64 kSeed = 20261106;

    // One particle as drawn in a frame.
    struct Dot {
        QPointF center;
        double radius = 0;
        double alpha = 0;
        int colorIndex = 0;
        bool operator==(const Dot &) const = default;
    };
    // Everything one frame draws, in drawing order: glow, rim, dots.
    struct Frame {
        bool empty = true; // too small to draw anything
        QRectF rect;
        double radius = 0;
        std::array<QColor, 4> colors;
        double glowOpacity = 0;
        double glowWidth = 0;
        QPointF rimFrom;
        QPointF rimTo;
        double rimWidth = 0;
        QList<Dot> dots;
    };
    struct OutlinePoint {
        QPointF point;
        QPointF normal;
    };

    explicit OrloParticleHaloCanvas(QQuickItem *parent = nullptr);

    // The shared particle table: built once, on first use, under a one-time guard.
    static const QList<OrloParticleSpec> &particles();
    // The table from the seeded generator (what particles() holds).
    static QList<OrloParticleSpec> buildParticles();
    static std::array<QColor, 4> stateColors(const QString &state, bool isDark);
    static double baseBrightness(const QString &state, bool isDark, double intensity);
    // The frame rectangle and corner radius for a canvas; empty when nothing is drawn.
    static bool frameRect(const QSizeF &canvas, QRectF *rect, double *radius);
    // The point at distance s along the outline, clockwise from the left end of the top edge.
    static OutlinePoint outlinePoint(const QRectF &rect, double radius, double s);
    static Frame frame(const QSizeF &canvas, const QString &state, bool isDark, double intensity, double t);
    static void paintFrame(QPainter *painter, const Frame &frame);

    void paint(QPainter *painter) override;

    QString state() const { return m_state; }
    void setState(const QString &state);
    OrloPalette palette() const { return m_palette; }
    void setPalette(const OrloPalette &palette);
    qreal intensity() const { return m_intensity; }
    void setIntensity(qreal intensity);
    qreal clock() const { return m_clock; }
    void setClock(qreal seconds);
    bool clockRunning() const { return m_clockRunning; }
    void setClockRunning(bool running);

signals:
    void stateChanged();
    void orloPaletteChanged();
    void intensityChanged();
    void clockChanged();
    void clockRunningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void updateTicker(QQuickWindow *window);
    void tick();

    QString m_state;
    OrloPalette m_palette = OrloPalette::darkPalette();
    qreal m_intensity = 0;
    qreal m_clock = 0;
    bool m_clockRunning = true;
    QTimer m_ticker;
};
