#pragma once

// The font configuration the program draws with: the system's own, with the web-font copies of faces
// (WOFF and WOFF2 files) left out.
//
// Some font packages install a face three times, as TrueType, WOFF and WOFF2 (the symbol font the views
// draw with is one), and fontconfig may pick any of them. A WOFF2 face is Brotli-compressed: every thread
// that draws text with it decompresses the whole file again (the GUI thread and the render thread both
// do, on the way to the first frame) and keeps its own copy. The plain file holds the same glyphs.
namespace OrloFontconfigSetup {

// Makes that configuration fontconfig's current one. Call before the first text is laid out (before the
// GUI application exists); false, and nothing changed, when fontconfig cannot load the system's
// configuration (the toolkit then loads it as usual).
bool apply();

// Whether a font file is a web-font copy that apply() leaves out (by its name, as the rule does).
bool isWebFontFile(const char *path);

} // namespace OrloFontconfigSetup
