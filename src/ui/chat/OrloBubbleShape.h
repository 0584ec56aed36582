/*
 * Holds the look of a painted QML bubble and repaints it when that look changes. Property writes
 * pass through setters that share two signals, one for the radii and one for colours and stroke
 * width, and lead to paint(). The defaults are zero or transparent, so a fresh item draws nothing
 * until it gets a visible fill colour, or a stroke colour together with a width.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A bubble outline with four corner radii, each clamped to half the shorter side: filled with a
// gradient from the top-leading to the bottom-trailing corner and/or stroked. Drawn with QPainter, so
// it shows with every scene graph back end.
class OrloBubbleShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal topLeading READ topLeading WRITE setTopLeading NOTIFY shapeChanged)
    Q_PROPERTY(qreal topTrailing READ topTrailing WRITE setTopTrailing NOTIFY shapeChanged)
    Q_PROPERTY(qreal bottomLeading READ bottomLeading WRITE setBottomLeading NOTIFY shapeChanged)
    Q_PROPERTY(qreal bottomTrailing READ bottomTrailing WRITE setBottomTrailing NOTIFY shapeChanged)
    Q_PROPERTY(QColor fillStart READ fillStart WRITE setFillStart NOTIFY lookChanged)
    Q_PROPERTY(QColor fillEnd READ fillEnd WRITE setFillEnd NOTIFY lookChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY lookChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY lookChanged)

public:
    explicit OrloBubbleShape(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    qreal topLeading() const { return m_tl; }
    void setTopLeading(qreal r) { setRadius(m_tl, r); }
    qreal topTrailing() const { return m_tr; }
    void setTopTrailing(qreal r) { setRadius(m_tr, r); }
    qreal bottomLeading() const { return m_bl; }
    void setBottomLeading(qreal r) { setRadius(m_bl, r); }
    qreal bottomTrailing() const { return m_br; }
    void setBottomTrailing(qreal r) { setRadius(m_br, r); }
    QColor fillStart() const { return m_fillStart; }
    void setFillStart(const QColor &c) { setColor(m_fillStart, c); }
    QColor fillEnd() const { return m_fillEnd; }
    void setFillEnd(const QColor &c) { setColor(m_fillEnd, c); }
    QColor strokeColor() const { return m_stroke; }
    void setStrokeColor(const QColor &c) { setColor(m_stroke, c); }
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal w);

signals:
    // Shared by the four radii, so changing one re-evaluates bindings on all four.
    void shapeChanged();
    void lookChanged();

private:
    // The reference picks which radius member to change, so one body serves four setters.
    void setRadius(qreal &field, qreal r);
    // Counterpart for the three colours; it emits lookChanged.
    void setColor(QColor &field, const QColor &c);

    // Kept as set, without clamping. The limit is applied while painting, so a bubble that grows
    // again gets its full radius back.
    qreal m_tl = 0, m_tr = 0, m_bl = 0, m_br = 0;
    QColor m_fillStart = Qt::transparent;
    QColor m_fillEnd = Qt::transparent;
    QColor m_stroke = Qt::transparent;
    // At zero or below no stroke is drawn, even with a visible colour.
    qreal m_strokeWidth = 0;
};
