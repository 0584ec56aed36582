/*
 * Picks the colours of the segment and chip bars and works out their geometry, holding no state
 * between calls. The colour functions branch on the palette's darkness, the selection or the
 * accent tint, and return a palette colour or plain black or white at a fixed opacity. segmentX
 * builds on segmentWidth, so both need the same bar width and count for a highlight to line up
 * with its segment.
 */
#include "ui/kit/OrloSelectorStyle.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace {
QColor white(double a) {
    return QColor::fromRgbF(1, 1, 1, float(a));
}
QColor black(double a) {
    return QColor::fromRgbF(0, 0, 0, float(a));
}
} // namespace

OrloSelectorStyle::OrloSelectorStyle(QObject *parent) : QObject(parent) {}

OrloSelectorStyle *OrloSelectorStyle::create(QQmlEngine *, QJSEngine *) {
    auto *style = new OrloSelectorStyle(nullptr);
    // The object has no parent, so ownership goes to the JavaScript engine, which then deletes it.
    QQmlEngine::setObjectOwnership(style, QQmlEngine::JavaScriptOwnership);
    return style;
}

QColor OrloSelectorStyle::lensFill(const OrloPalette &palette, bool accentTinted) {
    if (accentTinted)
        return palette.primaryCtaBg();
    return palette.isDark ? white(0.16) : white(1.0);
}

QColor OrloSelectorStyle::lensRim(const OrloPalette &palette, bool accentTinted) {
    // The light palette returns first, so the tint affects the rim only in the dark one.
    if (!palette.isDark)
        return black(0.06);
    return accentTinted ? white(0.25) : white(0.18);
}

QColor OrloSelectorStyle::segmentTrackFill(const OrloPalette &palette) {
    return palette.isDark ? white(0.07) : black(0.055);
}

QColor OrloSelectorStyle::chipTrackFill(const OrloPalette &palette) {
    return palette.isDark ? white(0.065) : black(0.05);
}

QColor OrloSelectorStyle::segmentLabelColor(const OrloPalette &palette, bool selected, bool accentTinted) {
    if (!selected)
        return palette.textMuted;
    return accentTinted ? palette.primaryCtaText() : palette.textPrimary;
}

QColor OrloSelectorStyle::chipLabelColor(const OrloPalette &palette, bool selected) {
    return selected ? palette.primaryCtaText() : palette.textSecondary;
}

double OrloSelectorStyle::segmentWidth(double barWidth, int count) {
    if (count <= 0)
        return 0;
    // There is one gap fewer than there are segments: 300 wide with 3 segments leaves 300 - 7 - 8
    // = 285, so 95 each. A bar too narrow for its padding and gaps gives 0.
    const double inner = barWidth - 2 * kRowPadding - kSpacing * (count - 1);
    return std::max(0.0, inner / count);
}

double OrloSelectorStyle::segmentX(double barWidth, int count, int index) {
    return kRowPadding + std::max(0, index) * (segmentWidth(barWidth, count) + kSpacing);
}

double OrloSelectorStyle::chipRevealX(double contentX, double viewportWidth, double contentWidth,
                                      double chipX, double chipWidth, double horizontalPadding) {
    const auto finite = [](double v) {
        return std::isfinite(v) ? v : 0.0;
    };
    const double view = std::max(0.0, finite(viewportWidth));
    // Content that fits the view makes this 0, which keeps the bounds of both clamps in order.
    const double end = std::max(0.0, finite(contentWidth) - view);
    const double current = std::clamp(finite(contentX), 0.0, end);
    if (view <= 0 || !std::isfinite(chipX) || !std::isfinite(chipWidth) || chipWidth <= 0) {
        return current;
    }
    const double margin = std::max(0.0, finite(horizontalPadding)) + kChipRevealPeek;
    const double left = chipX - margin;
    const double right = chipX + chipWidth + margin;
    double target = current;
    // The margins count towards the fit: a 140 wide chip with margins of 34 needs 208, so a 200
    // wide view centres it.
    if (right - left >= view) {
        target = chipX + chipWidth / 2 - view / 2;
    } else if (left < current) {
        target = left;
    } else if (right > current + view) {
        // With the view at 0 and 200 wide, a chip from 180 to 240 and a margin of 34 end at 274,
        // so the bar scrolls to 74.
        target = right - view;
    }
    return std::clamp(target, 0.0, end);
}
