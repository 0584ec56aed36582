#pragma once

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>

#include <array>

// The Google sign-in badge, drawn: a white disc, a ring of four coloured quarter arcs and a bold blue
// "G". 20 x 20 points; reads no palette, so it looks the same in both themes.
class OrloGoogleBadgeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr double kSize = 20;
    static constexpr double kRingDiameter = 15;
    static constexpr double kRingWidth = 2.2;
    static constexpr double kLetterSize = 10.5;

    struct Arc {
        QColor color;
        double startDegrees; // Qt's convention: 0 at 3 o'clock, counter-clockwise positive
        double spanDegrees;  // negative: clockwise on screen
    };
    // Blue from 3 to 6 o'clock, green 6 to 9, yellow 9 to 12, red 12 to 3.
    static std::array<Arc, 4> arcs();
    static QColor letterColor();

    explicit OrloGoogleBadgeView(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};
