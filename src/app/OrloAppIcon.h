#pragma once

#include <QIcon>

class QQuickWindow;

// The program's own icon, built into the program from the PNG sizes under dist/icons (rendered from its
// drawing by scripts/render-icons.sh); the desktop entry names the same icon, installed by
// scripts/install-desktop.sh.
namespace OrloAppIcon {

// The icon in every size the program carries (each size is decoded here, at once).
QIcon icon();

// Makes it the icon of every window of the program (the window manager's title bar, task switcher).
void apply();

// The same, once `window` has put its first frame on screen: decoding every size costs a start about
// as much as a fifth of its own drawing, and the title bar can take the icon a moment later. At once
// when there is no window.
void applyAfterFirstFrame(QQuickWindow *window);

} // namespace OrloAppIcon
