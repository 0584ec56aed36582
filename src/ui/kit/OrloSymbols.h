#pragma once

#include <QString>
#include <QStringList>

// The views name their icons the way the phone's symbol set does ("line.3.horizontal", "mic.fill", ...).
// Here every such name maps to one glyph of the "Material Icons" font; a view draws the glyph as text in
// that family. Names nobody mapped give an empty text, so a view shows nothing rather than a wrong icon.
namespace OrloSymbols {

// The font family every glyph comes from.
QString family();

// The glyph (one character) for a symbol name; empty for an unknown name.
QString glyph(const QString &name);

// The Material Icons name the symbol maps to ("menu" for "line.3.horizontal"); empty when unknown.
QString materialName(const QString &name);

// Every mapped symbol name, in table order.
QStringList names();

} // namespace OrloSymbols
