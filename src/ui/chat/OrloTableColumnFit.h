#pragma once

#include "ui/chat/OrloMarkdownBlockParser.h"

#include <QFont>
#include <QList>
#include <QString>

// The columns of a table card, measured with the fonts that draw their cells. The parser's widths come
// from a count of characters, which cannot know how wide a glyph really is (an emoji, a "W", a bold
// header): a column that is too narrow breaks its text inside a word and pushes the last glyphs away.
// Here each column is made at least as wide as its widest line in the cell's own font, padding included.
namespace OrloTableColumnFit {

// Space a cell keeps on each side of its text (the card's leading and trailing padding).
inline constexpr double kCellPadding = 10;

// The fonts the card draws header and data cells with.
QFont headerFont();
QFont cellFont();

// The width of the widest line of the text in the font, ink that reaches past the last advance included.
double textWidth(const QString &text, const QFont &font);

// The table's column widths: the parser's, widened where a cell's text needs more, as whole numbers
// (the parser's as they are without a GUI application, which measuring fonts needs).
QList<double> fittedWidths(const OrloMarkdownTableData &table, const QFont &header, const QFont &cell);
QList<double> fittedWidths(const OrloMarkdownTableData &table);

} // namespace OrloTableColumnFit
