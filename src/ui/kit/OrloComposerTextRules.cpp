/*
 * Stateless rules turn a measured height or width, a key or a flag into the value or decision the
 * QML inputs use.
 */
#include "ui/kit/OrloComposerTextRules.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

double OrloComposerTextRules::clampedHeight(double fitted) {
    // Comparisons with NaN are false, so std::clamp would hand NaN through.
    if (std::isnan(fitted)) {
        return kMinHeight;
    }
    return std::clamp(fitted, kMinHeight, kMaxHeight);
}

bool OrloComposerTextRules::scrollEnabled(double fitted) {
    return fitted > kMaxHeight;
}

bool OrloComposerTextRules::heightWriteNeeded(double current, double clamped) {
    // Negated so that a NaN height also asks for a write: 34 to 34.5 is skipped, 34 to 34.6 is
    // written.
    return !(std::fabs(current - clamped) <= kHeightSlack);
}

double OrloComposerTextRules::measureWidth(double width) {
    // std::max would return a NaN first argument.
    return std::isnan(width) ? kMeasureMinWidth : std::max(width, kMeasureMinWidth);
}

bool OrloComposerTextRules::commitsOnKey(int key, bool composing) {
    return !composing && (key == Qt::Key_Return || key == Qt::Key_Enter);
}

bool OrloComposerTextRules::placeholderVisible(const QString &text) {
    return text.isEmpty();
}

int OrloComposerTextRules::inputMethodHints(bool autoCorrect) {
    return autoCorrect ? int(Qt::ImhNone) : int(Qt::ImhNoPredictiveText);
}

bool OrloComposerTextRules::keyboardReloadNeeded(bool wasAutoCorrect, bool autoCorrect, bool hasFocus) {
    return hasFocus && wasAutoCorrect != autoCorrect;
}
