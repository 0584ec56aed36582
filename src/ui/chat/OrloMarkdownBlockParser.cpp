/*
 * Cuts a Markdown reply into prose and table blocks and works out the column widths of the tables.
 * cachedBlocks does a cheap character test and then asks a shared, mutex-guarded cache, which
 * calls scanBlocks for texts it does not hold. scanBlocks walks the slices from splitLines,
 * recognises a table by the separator row under its header, and gathers the other lines as prose
 * until the next table or the end. A text without a table gives nullopt rather than a single prose
 * block.
 */
#include "ui/chat/OrloMarkdownBlockParser.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace OrloMarkdownBlockParser {

namespace {

// Line breaks are not blanks here, so trimming a cell keeps a newline that came from a <br> at its
// edge.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool startsWithFence(QStringView trimmed) {
    return trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~");
}

// The text's user-perceived characters, as views into it.
QList<QStringView> graphemes(QStringView text) {
    // Splitting by grapheme rather than by QChar means a pipe with a combining mark on it is a
    // different character from "|" and does not divide cells. The views stay valid only as long as
    // the text behind them.
    QList<QStringView> out;
    if (text.isEmpty()) {
        return out;
    }
    out.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        if (next > start) {
            out.append(text.mid(start, next - start));
        }
        start = next;
    }
    return out;
}

QString trimmedString(QStringView text) {
    return trimBlanks(text).toString();
}

// Remembers scan results by full text, including the answer "no table", so plain prose that passes
// the character test is not scanned again either. QCache is not thread-safe and even a lookup
// changes its order of use, hence the mutex around both accesses.
class ParseCache {
public:
    std::optional<OrloMarkdownBlocks> lookup(const QString &text) {
        {
            QMutexLocker lock(&m_mutex);
            if (const Entry *hit = m_cache.object(text)) {
                // The answer is copied while the lock is held, because another thread's insert
                // could evict and delete the entry as soon as it is released.
                return hit->answer();
            }
        }
        // Scanning runs outside the lock; two threads racing on one text both store the same value.
        std::optional<OrloMarkdownBlocks> scanned = scanBlocks(text);
        m_scans.fetch_add(1, std::memory_order_relaxed);
        auto *entry = new Entry{scanned.has_value(), scanned.value_or(OrloMarkdownBlocks())};
        QMutexLocker lock(&m_mutex);
        // The cache takes ownership of the entry and may delete it at once, so the function
        // returns its own value and does not touch entry again.
        m_cache.insert(text, entry);
        return scanned;
    }
    qint64 scans() const { return m_scans.load(std::memory_order_relaxed); }

private:
    // A plain flag beside the blocks: copying a cached std::optional of a list made GCC's optimiser
    // warn that the list might be read uninitialised (it cannot be).
    struct Entry {
        bool hasTable = false;
        OrloMarkdownBlocks blocks;
        std::optional<OrloMarkdownBlocks> answer() const {
            return hasTable ? std::optional<OrloMarkdownBlocks>(blocks) : std::nullopt;
        }
    };
    QMutex m_mutex;
    // Each entry is inserted at the default cost of 1, so the limit is 250 texts, whatever their
    // length; the least recently used go first.
    QCache<QString, Entry> m_cache{250};
    std::atomic<qint64> m_scans{0};
};

ParseCache &parseCache() {
    static ParseCache cache;
    return cache;
}

// Turns text units into a card column's width, kept between 72 and 210: 5 units give 64 and are
// raised to 72, 10.8 give 110.4 and round up to 111, 30 give 264 and are cut to 210.
double columnWidth(double units) {
    const double raw = units * 8.0 + 24.0;
    if (raw < 72.0) {
        return 72.0;
    }
    return std::ceil(std::min(raw, 210.0));
}

} // namespace

QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// The slices are views into text, which must outlive them. Starts are counted in Unicode scalars
// of the text as received: in "a\r\nb" the second line starts at 3. A final newline adds no empty
// line, and an empty text gives no lines.
QList<LineSlice> splitLines(const QString &text) {
    QList<LineSlice> lines;
    const QStringView all(text);
    qsizetype lineStart = 0;
    qint64 scalars = 0;
    qint64 lineScalarStart = 0;
    auto finishLine = [&](qsizetype endExclusive) {
        QStringView line = all.mid(lineStart, endExclusive - lineStart);
        // A carriage return is always a character of its own, so a line ending in one loses it.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        lines.append({line, lineScalarStart});
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (c.isLowSurrogate() && i > 0 && all.at(i - 1).isHighSurrogate()) {
            continue; // second half of a scalar already counted
        }
        if (c == u'\n') {
            // The test against lineStart also keeps i - 1 from going below 0 when the text opens
            // with a newline.
            const bool crlf = i > lineStart && all.at(i - 1) == u'\r';
            // CRLF is one break of two scalars; the CR was counted with the line, so count the LF only.
            finishLine(crlf ? i - 1 : i);
            scalars += 1;
            lineStart = i + 1;
            lineScalarStart = scalars;
            continue;
        }
        scalars += 1;
    }
    if (lineStart < all.size()) {
        finishLine(all.size());
    }
    return lines;
}

// Gives at least one cell, empty for a blank line. One outer pipe on each side is dropped as a
// border, so "| a | b |" and "a | b" both give "a" and "b".
QStringList splitTableRow(QStringView line) {
    QStringView s = trimBlanks(line);
    QList<QStringView> chars = graphemes(s);
    if (!chars.isEmpty() && chars.first() == u"|") {
        chars.removeFirst();
    }
    if (!chars.isEmpty() && chars.last() == u"|") {
        // An odd run of backslashes means the last pipe is escaped and belongs to the cell: "a |
        // b\|" gives "a" and "b|".
        qsizetype backslashes = 0;
        for (qsizetype k = chars.size() - 2; k >= 0 && chars.at(k) == u"\\"; --k) {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            chars.removeLast();
        }
    }
    QStringList cells;
    QString cell;
    for (qsizetype k = 0; k < chars.size(); ++k) {
        const QStringView ch = chars.at(k);
        if (ch == u"\\" && k + 1 < chars.size() && chars.at(k + 1) == u"|") {
            cell.append(u'|');
            ++k;
        } else if (ch == u"|") {
            cells.append(trimmedString(cell));
            cell.clear();
        } else {
            cell.append(ch);
        }
    }
    cells.append(trimmedString(cell));
    return cells;
}

std::optional<QList<OrloTableColumnAlignment>> parseSeparatorRow(QStringView line) {
    const QStringView t = trimBlanks(line);
    if (t.isEmpty() || !t.contains(u'|') || !t.contains(u'-')) {
        return std::nullopt;
    }
    // A single column counts only with pipes on both sides: "|---|" is accepted, while "---|" is
    // not.
    const bool enclosed = t.startsWith(u'|') && t.endsWith(u'|');
    const QStringList cells = splitTableRow(line);
    if (cells.isEmpty() || (cells.size() == 1 && !enclosed)) {
        return std::nullopt;
    }
    QList<OrloTableColumnAlignment> alignments;
    alignments.reserve(cells.size());
    for (const QString &raw : cells) {
        QStringView cell = trimBlanks(raw);
        if (cell.isEmpty()) {
            return std::nullopt;
        }
        const bool leading = cell.startsWith(u':');
        const bool trailing = cell.endsWith(u':');
        if (leading) {
            cell = cell.mid(1);
        }
        // The colon of a cell that is just ":" was already taken as the leading one, so there may
        // be nothing left to chop; it then fails below for having no dash.
        if (trailing && !cell.isEmpty()) {
            cell.chop(1);
        }
        if (!std::all_of(cell.begin(), cell.end(), [](QChar c) { return c == u'-'; })) {
            return std::nullopt;
        }
        const qsizetype dashes = cell.size();
        if (leading || trailing) {
            if (dashes < 1) {
                return std::nullopt;
            }
            if (leading && trailing) {
                alignments.append(OrloTableColumnAlignment::Center);
            } else if (trailing) {
                alignments.append(OrloTableColumnAlignment::Trailing);
            } else {
                alignments.append(OrloTableColumnAlignment::Leading);
            }
        } else {
            // Without a colon two dashes are needed, so a data row of lone dashes such as "| - | -
            // |" is not taken for a separator. With a colon one is enough: ":-:" is a centred
            // column.
            if (dashes < 2) {
                return std::nullopt;
            }
            alignments.append(OrloTableColumnAlignment::Leading);
        }
    }
    return alignments;
}

QString cleanCellText(const QString &cell) {
    QString s = trimmedString(cell);
    if (s.isEmpty()) {
        return s;
    }
    if (s.contains(u'<')) {
        s.replace(QStringLiteral("<br/>"), QStringLiteral("\n"), Qt::CaseInsensitive);
        s.replace(QStringLiteral("<br />"), QStringLiteral("\n"), Qt::CaseInsensitive);
        s.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    }
    if (s.contains(QStringLiteral("**"))) {
        s.remove(QStringLiteral("**"));
    }
    if (s.contains(u'`')) {
        s.remove(u'`');
    }
    // Trimmed again because removing markers can expose blanks: "** a **" becomes " a " and then
    // "a".
    return trimmedString(s);
}

// Estimates the width of a cell by its widest line, since cleanCellText may have put newlines in
// it: "ab\n日本" measures 2 and 3.3, so the result is 3.3. A surrogate pair is joined first and
// counts as one scalar, not two.
double visualCharUnits(QStringView text) {
    double widest = 0.0;
    double line = 0.0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text.at(i).unicode();
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (scalar == U'\n') {
            widest = std::max(widest, line);
            line = 0.0;
            continue;
        }
        line += scalar >= 0x2E80 ? 1.65 : 1.0;
    }
    return std::max(widest, line);
}

std::optional<OrloMarkdownBlocks> scanBlocks(const QString &text) {
    const QList<LineSlice> lines = splitLines(text);
    const qsizetype count = lines.size();
    // The smallest table is a header, a separator and one data row.
    if (count < 3) {
        return std::nullopt;
    }

    OrloMarkdownBlocks blocks;
    QList<LineSlice> prose;
    int nextId = 0;
    bool inFence = false;
    bool foundTable = false;

    // Emits the gathered lines as one prose block without the blank lines around them. Its
    // scalarStart is that of the first kept line: for "\nHi\n" before a table it is 1, not 0. A
    // buffer of blank lines emits nothing and uses no id.
    auto flushProseBuffer = [&] {
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype k = 0; k < prose.size(); ++k) {
            if (!trimBlanks(prose.at(k).text).isEmpty()) {
                if (first < 0) {
                    first = k;
                }
                last = k;
            }
        }
        if (first >= 0) {
            QString content;
            for (qsizetype k = first; k <= last; ++k) {
                if (k > first) {
                    content.append(u'\n');
                }
                content.append(prose.at(k).text);
            }
            if (!content.isEmpty()) {
                blocks.append(OrloMarkdownBlock::text(nextId++, content, prose.at(first).scalarStart));
            }
        }
        prose.clear();
    };

    qsizetype i = 0;
    while (i < count) {
        const QStringView t = trimBlanks(lines.at(i).text);
        // While inFence is set no table is looked for, so pipes inside a code block stay prose. A
        // fence that is not closed keeps the rest of the text as prose.
        if (startsWithFence(t)) {
            prose.append(lines.at(i));
            inFence = !inFence;
            ++i;
            continue;
        }
        bool tableFound = false;
        qsizetype j = i + 2;
        if (!inFence && i + 2 < count && t.contains(u'|')) {
            const auto alignments = parseSeparatorRow(lines.at(i + 1).text);
            if (alignments) {
                const QStringList header = splitTableRow(lines.at(i).text);
                const qsizetype columns = alignments->size();
                if (header.size() == columns && columns >= 1) {
                    QList<QStringList> rows;
                    while (j < count) {
                        const QStringView u = trimBlanks(lines.at(j).text);
                        if (u.isEmpty() || startsWithFence(u) || !u.contains(u'|')) {
                            break;
                        }
                        // Without this look ahead, a second table following with no empty line
                        // between would have its header and separator read as data rows of the
                        // first.
                        if (j + 1 < count && parseSeparatorRow(lines.at(j + 1).text)) {
                            break; // this line heads the next table
                        }
                        const QStringList cells = splitTableRow(lines.at(j).text);
                        QStringList row;
                        row.reserve(columns);
                        for (qsizetype k = 0; k < columns; ++k) {
                            // Short rows are filled with empty cells and surplus cells dropped, so
                            // each row has exactly one cell per column; the width loop below
                            // indexes rows by column and relies on it.
                            row.append(k < cells.size() ? cleanCellText(cells.at(k)) : QString());
                        }
                        rows.append(row);
                        ++j;
                    }
                    // A header and separator with no data row stay prose: tableFound remains
                    // false, this line joins the buffer and the scan goes on with the next one.
                    if (!rows.isEmpty()) {
                        // The prose before the table has to go out first, so that blocks and their
                        // ids follow the order of the text.
                        flushProseBuffer();
                        OrloMarkdownTableData table;
                        table.alignments = *alignments;
                        for (const QString &h : header) {
                            table.headers.append(cleanCellText(h));
                        }
                        table.rows = rows;
                        for (qsizetype k = 0; k < columns; ++k) {
                            // Header text counts 8 percent wider than the same text in a data
                            // cell: a header of 10 plain letters needs 10.8 units.
                            double units = visualCharUnits(table.headers.at(k)) * 1.08;
                            for (const QStringList &row : std::as_const(table.rows)) {
                                units = std::max(units, visualCharUnits(row.at(k)));
                            }
                            table.columnWidths.append(columnWidth(units));
                        }
                        blocks.append(OrloMarkdownBlock::tableBlock(nextId++, table));
                        foundTable = true;
                        tableFound = true;
                    }
                }
            }
        }
        if (tableFound) {
            // j stands on the first line after the table, which may itself head another one.
            i = j;
        } else {
            prose.append(lines.at(i));
            ++i;
        }
    }
    if (!foundTable) {
        return std::nullopt;
    }
    flushProseBuffer();
    return blocks;
}

std::optional<OrloMarkdownBlocks> cachedBlocks(const QString &text) {
    // These texts are answered without taking the lock, filling the cache or raising the scan
    // count.
    if (!text.contains(u'|') || !text.contains(QStringLiteral("--"))) {
        return std::nullopt;
    }
    return parseCache().lookup(text);
}

qint64 scanCount() {
    return parseCache().scans();
}

} // namespace OrloMarkdownBlockParser
