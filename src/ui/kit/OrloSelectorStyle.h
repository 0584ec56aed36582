#pragma once

#include "records/OrloPalette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Colours and geometry of the segment and chip bars and their droplet highlight, chosen from the
// palette. A QML singleton; every function is also callable from C++.
class OrloSelectorStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double spacing READ spacing CONSTANT)
    Q_PROPERTY(double rowPadding READ rowPadding CONSTANT)
public:
    // Not default-constructible, so the engine makes it through create().
    explicit OrloSelectorStyle(QObject *parent);
    static OrloSelectorStyle *create(QQmlEngine *, QJSEngine *);

    // Spacing between segments or chips and the padding around the row.
    static constexpr double kSpacing = 4;
    static constexpr double kRowPadding = 3.5;
    static double spacing() { return kSpacing; }
    static double rowPadding() { return kRowPadding; }

    // The droplet: primary button fill when tinted, else white at 0.16 (dark) or white (light); the rim
    // white at 0.25 (dark, tinted), white at 0.18 (dark) or black at 0.06 (light).
    Q_INVOKABLE static QColor lensFill(const OrloPalette &palette, bool accentTinted);
    Q_INVOKABLE static QColor lensRim(const OrloPalette &palette, bool accentTinted);
    // The capsule behind the row.
    Q_INVOKABLE static QColor segmentTrackFill(const OrloPalette &palette);
    Q_INVOKABLE static QColor chipTrackFill(const OrloPalette &palette);
    // Label colours.
    Q_INVOKABLE static QColor segmentLabelColor(const OrloPalette &palette, bool selected, bool accentTinted);
    Q_INVOKABLE static QColor chipLabelColor(const OrloPalette &palette, bool selected);

    // Segment geometry: the bar's width shared equally by count segments between the padding.
    Q_INVOKABLE static double segmentWidth(double barWidth, int count);
    Q_INVOKABLE static double segmentX(double barWidth, int count, int index);

    // Chip bar scrolling: the scroll position (contentX) that shows the chip at chipX (content
    // coordinates) with chipWidth whole, with the bar's horizontalPadding and a peek of the next chip
    // (kChipRevealPeek) on its open side. A chip already in view keeps the position; one further on
    // is brought just into view; one wider than the view is centred. Always within 0 and the end.
    static constexpr double kChipRevealPeek = 24;
    Q_INVOKABLE static double chipRevealX(double contentX, double viewportWidth, double contentWidth,
                                          double chipX, double chipWidth, double horizontalPadding);
};
