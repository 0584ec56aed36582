#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Column alignment of a pipe table, read from its separator line.
enum class OrloTableColumnAlignment { Leading, Center, Trailing };

// One pipe table cut out of an assistant reply: cleaned header and data cells, one alignment and one
// width (whole points, 72 to 210) per column. Every row holds exactly as many cells as the header.
struct OrloMarkdownTableData {
    QStringList headers;
    QList<OrloTableColumnAlignment> alignments;
    QList<QStringList> rows;
    QList<double> columnWidths;

    bool operator==(const OrloMarkdownTableData &) const = default;
};

// A block of a reply that holds at least one table: a run of prose (shown literally) or a table. The id
// is the block's position in the list; scalarStart counts the Unicode scalars of the parsed text before
// the prose block's first line, so spoken-sentence offsets can be placed inside the block.
struct OrloMarkdownBlock {
    enum class Kind { Text, Table };

    Kind kind = Kind::Text;
    int id = 0;
    QString content;
    qint64 scalarStart = 0;
    OrloMarkdownTableData table;

    static OrloMarkdownBlock text(int id, const QString &content, qint64 scalarStart) {
        return {Kind::Text, id, content, scalarStart, {}};
    }
    static OrloMarkdownBlock tableBlock(int id, const OrloMarkdownTableData &table) {
        return {Kind::Table, id, {}, 0, table};
    }
    bool isTable() const { return kind == Kind::Table; }
    bool operator==(const OrloMarkdownBlock &) const = default;
};

using OrloMarkdownBlocks = QList<OrloMarkdownBlock>;

// Finds pipe tables (and code fences, which hide them) in a reply and cuts it into prose and table
// blocks. Everything else stays literal prose. Pure apart from one process-wide cache of results.
namespace OrloMarkdownBlockParser {

// One line of the parsed text, without its break (and without a trailing carriage return).
struct LineSlice {
    QStringView text;
    qint64 scalarStart = 0;
};

// Lines split at LF and CRLF, with their scalar offsets.
QList<LineSlice> splitLines(const QString &text);

// Blocks of the text, or nothing when it has fewer than 3 lines or no table.
std::optional<OrloMarkdownBlocks> scanBlocks(const QString &text);

// Cells of one table line (outer pipes optional, "\|" an escaped pipe); at least one.
QStringList splitTableRow(QStringView line);

// Alignments of a separator line such as "| :-- | --: |", or nothing when the line is none.
std::optional<QList<OrloTableColumnAlignment>> parseSeparatorRow(QStringView line);

// A cell with <br> tags turned into line breaks, "**" and backticks removed, blanks and tabs trimmed.
QString cleanCellText(const QString &cell);

// Width of the widest line in width units: 1.65 per wide (U+2E80 and above) scalar, 1 otherwise.
double visualCharUnits(QStringView text);

// Blanks (Unicode Zs) and tabs trimmed at both ends; line breaks stay.
QStringView trimBlanks(QStringView text);

// The lookup the chat screen uses: a text without "|" or "--" has no blocks; otherwise the result of
// scanBlocks comes from a 250-entry cache keyed by the whole text, also when it held no table.
std::optional<OrloMarkdownBlocks> cachedBlocks(const QString &text);

// How many times the cache had to scan (for tests).
qint64 scanCount();

} // namespace OrloMarkdownBlockParser
