/*
 * Fills the outline of a line of text with a gradient. The setters ignore an unchanged value;
 * otherwise they store it and emit lookChanged, which schedules the repaint. Text and font also
 * re-measure the item, while colours leave its size alone.
 */
#include "ui/kit/OrloGradientTextItem.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

OrloGradientTextItem::OrloGradientTextItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &OrloGradientTextItem::lookChanged, this, [this] { update(); });
}

void OrloGradientTextItem::componentComplete() {
    // The base call comes first because it marks the component complete, which
    // updateImplicitSize() checks before it measures.
    QQuickPaintedItem::componentComplete();
    updateImplicitSize();
}

void OrloGradientTextItem::setText(const QString &v) {
    if (v == m_text)
        return;
    m_text = v;
    updateImplicitSize();
    Q_EMIT lookChanged();
}

void OrloGradientTextItem::setFont(const QFont &v) {
    if (v == m_font)
        return;
    m_font = v;
    updateImplicitSize();
    Q_EMIT lookChanged();
}

QVariantList OrloGradientTextItem::colors() const {
    QVariantList out;
    for (const QColor &c : m_colors)
        out.append(c);
    return out;
}

void OrloGradientTextItem::setColors(const QVariantList &v) {
    QList<QColor> list;
    for (const QVariant &c : v) {
        const QColor color = c.value<QColor>();
        // Entries that do not convert to a colour are dropped, so the remaining stops are spaced
        // as if those were never given.
        if (color.isValid())
            list.append(color);
    }
    if (list == m_colors)
        return;
    m_colors = list;
    Q_EMIT lookChanged();
}

void OrloGradientTextItem::updateImplicitSize() {
    if (!isComponentComplete())
        return;
    const QFontMetricsF fm(m_font);
    setImplicitSize(std::ceil(fm.horizontalAdvance(m_text)), std::ceil(fm.height()));
}

void OrloGradientTextItem::paintText(QPainter *painter, const QSizeF &size) const {
    if (m_text.isEmpty() || m_colors.isEmpty())
        return;
    const QFontMetricsF fm(m_font);
    const double textWidth = fm.horizontalAdvance(m_text);
    const double left = (size.width() - textWidth) / 2;
    // Centres the line vertically: with height 30, font height 20 and ascent 15 the baseline lies
    // at 5 + 15 = 20.
    const double baseline = (size.height() - fm.height()) / 2 + fm.ascent();
    QPainterPath path;
    path.addText(QPointF(left, baseline), m_font, m_text);

    QLinearGradient g(QPointF(left, 0), QPointF(left + textWidth, 0));
    // A single colour needs its own case, as the spacing below would divide by zero. Three colours
    // land at 0, 0.5 and 1.
    if (m_colors.size() == 1) {
        g.setColorAt(0, m_colors.first());
        g.setColorAt(1, m_colors.first());
    } else {
        for (int i = 0; i < m_colors.size(); ++i)
            g.setColorAt(double(i) / (m_colors.size() - 1), m_colors.at(i));
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, g);
}

void OrloGradientTextItem::paint(QPainter *painter) {
    paintText(painter, size());
}
