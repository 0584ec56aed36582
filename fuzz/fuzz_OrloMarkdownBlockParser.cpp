// Fuzzes the pipe-table reader with arbitrary replies and checks what the chat screen relies on:
// every table row has one cell per column, widths are whole points from 72 to 210, block ids count up
// from 0, a prose block starts where its first line stands in the reply, and the cached lookup answers
// what a fresh scan answers.
#include "records/OrloUnicodeScalars.h"
#include "ui/chat/OrloMarkdownBlockParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <QString>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<OrloMarkdownBlocks> blocks = OrloMarkdownBlockParser::scanBlocks(text);
    const qint64 scalars = OrloUnicodeScalars::count(text);

    if (OrloMarkdownBlockParser::splitLines(text).size() < 3)
        check(!blocks.has_value());
    if (blocks) {
        bool sawTable = false;
        for (int i = 0; i < blocks->size(); ++i) {
            const OrloMarkdownBlock &b = blocks->at(i);
            check(b.id == i);
            if (b.isTable()) {
                sawTable = true;
                const OrloMarkdownTableData &t = b.table;
                const qsizetype n = t.headers.size();
                check(n >= 1);
                check(t.alignments.size() == n && t.columnWidths.size() == n);
                check(!t.rows.isEmpty());
                for (const QStringList &row : t.rows)
                    check(row.size() == n);
                for (double w : t.columnWidths)
                    check(w >= 72 && w <= 210 && w == std::floor(w));
            } else {
                check(!b.content.isEmpty());
                check(b.scalarStart >= 0 && b.scalarStart < scalars);
                const qsizetype at = OrloUnicodeScalars::utf16Index(text, b.scalarStart);
                const QString firstLine = b.content.section(QLatin1Char('\n'), 0, 0);
                check(QStringView(text).mid(at).startsWith(firstLine));
                // Blank lines around a run of prose are not part of it.
                check(!OrloMarkdownBlockParser::trimBlanks(firstLine).isEmpty());
            }
        }
        check(sawTable);
    }

    // The cached lookup: texts without "|" or "--" have no blocks; others answer as the scan does,
    // also the second time.
    const bool candidate = text.contains(QLatin1Char('|')) && text.contains(QLatin1String("--"));
    const std::optional<OrloMarkdownBlocks> cached = OrloMarkdownBlockParser::cachedBlocks(text);
    check(candidate ? cached == blocks : !cached.has_value());
    check(OrloMarkdownBlockParser::cachedBlocks(text) == cached);

    // The pieces on their own lines.
    for (const OrloMarkdownBlockParser::LineSlice &line : OrloMarkdownBlockParser::splitLines(text)) {
        check(!OrloMarkdownBlockParser::splitTableRow(line.text).isEmpty());
        if (const auto sep = OrloMarkdownBlockParser::parseSeparatorRow(line.text))
            check(!sep->isEmpty());
        check(OrloMarkdownBlockParser::visualCharUnits(line.text) >= 0);
    }
    return 0;
}
