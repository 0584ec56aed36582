#pragma once

#include "ui/chat/OrloTimelineItem.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// The sentence being spoken, painted again over its own glyphs with a slowly turning four-colour
// gradient. It reads the glyph positions from the document of the TextEdit it covers, so both draw
// from one layout, and it paints with QPainter, so the software renderer shows it too. Lay it exactly
// over its target (anchors.fill).
class OrloActiveSegmentOverlay : public OrloTimelineItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY spanChanged)
    Q_PROPERTY(QString segmentKey READ segmentKey WRITE setSegmentKey NOTIFY spanChanged)
    Q_PROPERTY(int rangeLower READ rangeLower WRITE setRangeLower NOTIFY spanChanged)
    Q_PROPERTY(int rangeUpper READ rangeUpper WRITE setRangeUpper NOTIFY spanChanged)
    Q_PROPERTY(bool isDark READ isDark WRITE setIsDark NOTIFY isDarkChanged)

public:
    explicit OrloActiveSegmentOverlay(QQuickItem *parent = nullptr);

    // The gradient's four colours.
    static QList<QColor> colors(bool isDark);
    // The gradient's ends at clock t as unit points of the covered box; the axis turns once in about
    // 10.1 s and reaches beyond the box.
    static std::pair<QPointF, QPointF> gradientEnds(double t);
    // UTF-16 range [first, second) of the lit glyphs: both scalar ends rounded down to the start of the
    // character holding them. Empty when nothing is lit.
    static std::pair<qsizetype, qsizetype> litRange(const QString &text, qint64 lower, qint64 upper);

    void paint(QPainter *painter) override;

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString segmentKey() const { return m_key; }
    void setSegmentKey(const QString &key);
    int rangeLower() const { return m_lower; }
    void setRangeLower(int v);
    int rangeUpper() const { return m_upper; }
    void setRangeUpper(int v);
    bool isDark() const { return m_isDark; }
    void setIsDark(bool dark);

    // How many glyph runs the last paint drew (for tests).
    int lastPaintedRuns() const { return m_lastRuns; }

signals:
    void targetChanged();
    void spanChanged();
    void isDarkChanged();

private:
    QPointer<QQuickItem> m_target;
    QString m_text;
    QString m_key;
    int m_lower = 0;
    int m_upper = 0;
    bool m_isDark = false;
    int m_lastRuns = 0;
};
