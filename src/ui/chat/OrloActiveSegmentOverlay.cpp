/*
 * Repaints the glyphs of a lit stretch of another item's text with a moving gradient. The setters
 * store the target, the text and the range, and ask for a repaint only on a real change. paint()
 * then reads the target's document, turns the range into UTF-16 positions and draws the matching
 * glyph runs block by block. The stored text has to equal what the document shows, otherwise that
 * frame draws nothing.
 */
#include "ui/chat/OrloActiveSegmentOverlay.h"

#include "records/OrloColor.h"
#include "ui/chat/OrloLineSpacing.h"
#include "ui/chat/OrloVoiceSyncedSpan.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

OrloActiveSegmentOverlay::OrloActiveSegmentOverlay(QQuickItem *parent) : OrloTimelineItem(parent) {
    setAntialiasing(true);
    // The text, key and range setters share this signal and don't call update() themselves, so
    // without this connection their changes wouldn't reach the screen.
    connect(this, &OrloActiveSegmentOverlay::spanChanged, this, [this] { update(); });
}

QList<QColor> OrloActiveSegmentOverlay::colors(bool isDark) {
    const QList<quint32> hex = isDark ? QList<quint32>{0xFAF5F2, 0xF5D9BC, 0xFDBA74, 0xEE97B0}
                                      : QList<quint32>{0x111114, 0x7A4E2D, 0xC97028, 0xB94E67};
    QList<QColor> out;
    for (quint32 h : hex)
        out.append(orloColorFromHex(h));
    return out;
}

std::pair<QPointF, QPointF> OrloActiveSegmentOverlay::gradientEnds(double t) {
    // At t = 0 the angle is 0 and the ends are (-1.05, 0.5) and (2.05, 0.5), a level axis. The
    // unequal reaches, 1.55 across and 0.9 down, make the ends trace an ellipse around the box
    // centre.
    const double a = 0.62 * t;
    const double dx = std::cos(a) * 1.55;
    const double dy = std::sin(a) * 0.9;
    return {QPointF(0.5 - dx, 0.5 - dy), QPointF(0.5 + dx, 0.5 + dy)};
}

std::pair<qsizetype, qsizetype> OrloActiveSegmentOverlay::litRange(const QString &text, qint64 lower,
                                                                   qint64 upper) {
    const qsizetype from = OrloVoiceSyncedSpan::safeCharIndex(text, lower);
    const qsizetype to = OrloVoiceSyncedSpan::safeCharIndex(text, upper);
    // An inverted range collapses to an empty one, and so do two ends that round to the same
    // character start. Callers need only test first >= second.
    if (from >= to)
        return {from, from};
    return {from, to};
}

void OrloActiveSegmentOverlay::setTarget(QQuickItem *target) {
    if (m_target == target)
        return;
    // The pointer is a QPointer, so a target destroyed meanwhile reads as null and is skipped. For
    // a live one, its size changes must stop repainting this item.
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    if (m_target) {
        // A new layout of the text under us moves the glyphs.
        connect(m_target, &QQuickItem::widthChanged, this, [this] { update(); });
        connect(m_target, &QQuickItem::heightChanged, this, [this] { update(); });
    }
    emit targetChanged();
    update();
}

void OrloActiveSegmentOverlay::setText(const QString &text) {
    if (m_text == text)
        return;
    m_text = text;
    emit spanChanged();
}

void OrloActiveSegmentOverlay::setSegmentKey(const QString &key) {
    if (m_key == key)
        return;
    // paint() doesn't read the key; a new one only notifies bindings and repaints through
    // spanChanged.
    m_key = key;
    emit spanChanged();
}

void OrloActiveSegmentOverlay::setRangeLower(int v) {
    if (m_lower == v)
        return;
    // The two ends arrive through separate setters, so lower can pass upper for a moment;
    // litRange() then gives an empty range.
    m_lower = v;
    emit spanChanged();
}

void OrloActiveSegmentOverlay::setRangeUpper(int v) {
    if (m_upper == v)
        return;
    m_upper = v;
    emit spanChanged();
}

void OrloActiveSegmentOverlay::setIsDark(bool dark) {
    if (m_isDark == dark)
        return;
    m_isDark = dark;
    emit isDarkChanged();
    update();
}

void OrloActiveSegmentOverlay::paint(QPainter *painter) {
    // Reset ahead of the early returns, so a paint that draws nothing reports 0 and not the
    // previous count.
    m_lastRuns = 0;
    QTextDocument *doc = OrloLineSpacing::documentOf(m_target);
    if (!doc || width() <= 0 || height() <= 0)
        return;
    // The document holds the text as shown; plain text keeps one position per UTF-16 unit.
    const QString shown = doc->toPlainText();
    // The range is counted in m_text but used below as document positions, so with differing texts
    // it would light the wrong glyphs.
    if (shown != m_text)
        return; // the text under us is changing; the next frame catches up
    const auto [from, to] = litRange(m_text, m_lower, m_upper);
    if (from >= to)
        return;

    const auto [p0, p1] = gradientEnds(clock());
    QLinearGradient g(QPointF(p0.x() * width(), p0.y() * height()),
                      QPointF(p1.x() * width(), p1.y() * height()));
    const QList<QColor> c = colors(m_isDark);
    // Stops are spread evenly: four colours land at 0, 1/3, 2/3 and 1. The division needs at least
    // two colours.
    for (int i = 0; i < c.size(); ++i)
        g.setColorAt(double(i) / double(c.size() - 1), c.at(i));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // QPainter draws glyph runs with the pen, so the gradient has to sit in the pen's brush.
    painter->setPen(QPen(QBrush(g), 1));

    // The document starts inside the target's padding, so the same offset is needed to land on the
    // original glyphs. A target without these properties gives 0.
    const QPointF origin(m_target->property("leftPadding").toReal(),
                         m_target->property("topPadding").toReal());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const qsizetype start = block.position();
        const qsizetype end = start + block.length() - 1; // without the block separator
        // Clips the lit range to this block. For a block from 10 to 20 and a range from 5 to 14,
        // lo is 10 and hi is 14, so glyphRuns() is asked for 4 characters from 0, counted from the
        // block's start.
        const qsizetype lo = std::max(start, from);
        const qsizetype hi = std::min(end, to);
        if (lo >= hi)
            continue;
        QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QPointF at = origin + doc->documentLayout()->blockBoundingRect(block).topLeft();
        const QList<QGlyphRun> runs = layout->glyphRuns(int(lo - start), int(hi - lo));
        for (const QGlyphRun &run : runs) {
            painter->drawGlyphRun(at, run);
            ++m_lastRuns;
        }
    }
}
