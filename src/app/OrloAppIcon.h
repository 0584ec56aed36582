#pragma once

#include <QIcon>

// The program's own icon, built into the program from the PNG sizes under dist/icons (rendered from its
// drawing by scripts/render-icons.sh); the desktop entry names the same icon, installed by
// scripts/install-desktop.sh.
namespace OrloAppIcon {

// The icon in every size the program carries.
QIcon icon();

// Makes it the icon of every window of the program (the window manager's title bar, task switcher).
void apply();

} // namespace OrloAppIcon
