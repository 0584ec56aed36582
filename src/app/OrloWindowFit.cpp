#include "app/OrloWindowFit.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace OrloWindowFit {

Fit firstSize(QSize preferred, QSize minimum, QRect available, QSize frame) {
    if (preferred.isEmpty() || available.isEmpty()) {
        return {preferred, minimum};
    }
    // What the window's own area may take: the free area less the frame, never nothing.
    const int roomW = std::max(1, available.width() - std::max(0, frame.width()));
    const int roomH = std::max(1, available.height() - std::max(0, frame.height()));
    const double scale =
        std::min({1.0, double(roomW) / preferred.width(), double(roomH) / preferred.height()});
    QSize size(std::max(1, int(std::floor(preferred.width() * scale))),
               std::max(1, int(std::floor(preferred.height() * scale))));
    // A short screen would make a proportional window narrower than its narrowest layout: it keeps that
    // width (where the screen has it) and the height the screen allows.
    const int narrowest = std::min(std::max(0, minimum.width()), roomW);
    size.setWidth(std::max(size.width(), narrowest));
    return {size, minimum.boundedTo(size)};
}

void applyFirstSize(QWindow *window) {
    if (!window) {
        return;
    }
    const QScreen *screen = window->screen();
    if (!screen) {
        return;
    }
    const Fit fit = firstSize(window->size(), window->minimumSize(), screen->availableGeometry());
    window->setMinimumSize(fit.minimum);
    window->resize(fit.size);
}

} // namespace OrloWindowFit
