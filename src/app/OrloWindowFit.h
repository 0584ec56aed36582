#pragma once

#include <QRect>
#include <QSize>

class QWindow;

// The chat window's first size. The window asks for a phone's size; on a small or scaled screen that can
// be taller than the screen (430x932 at a scale of 2 is 1864 pixels high), which would put the composer
// below the screen's edge. So the first size is fitted into the screen's free area (without panels and
// docks), in logical pixels, keeping the phone's proportions while the window stays at least as wide as
// its narrowest layout; the window's minimum never exceeds the size it opens at.
namespace OrloWindowFit {

struct Fit {
    QSize size;
    QSize minimum;

    bool operator==(const Fit &) const = default;
};

// Room kept for the frame the window manager draws around the window (title bar, borders), which the
// window's own size does not include.
inline constexpr QSize kFrameAllowance{16, 48};

// The first size and minimum for a window that asks for `preferred` (at least `minimum`) on a screen
// whose free area is `available` (logical pixels), with `frame` kept free for the window's frame.
// Without a usable area (no screen), the window's own sizes.
Fit firstSize(QSize preferred, QSize minimum, QRect available, QSize frame = kFrameAllowance);

// Sizes a window that is not shown yet to fit its screen, from the sizes it asks for itself.
void applyFirstSize(QWindow *window);

} // namespace OrloWindowFit
