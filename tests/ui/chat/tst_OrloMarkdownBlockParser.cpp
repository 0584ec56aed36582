/*
 * Pins down how Markdown text is cut into prose and table blocks, from the whole scan down to its
 * steps: splitting lines, reading the separator row, splitting and cleaning cells, and sizing
 * columns. Most slots are table-driven, with the rows of a _data slot feeding the slot of the same
 * name. Scan results are flattened by describe() into one short string, so an expected block list
 * fits on one line; alignments and column widths are not part of it and have slots of their own.
 * The last slot covers the cached entry point, which shares a scan counter across calls and
 * therefore compares differences, not totals.
 */
#include "ui/chat/OrloMarkdownBlockParser.h"

#include <QtTest>

using namespace OrloMarkdownBlockParser;
using Align = OrloTableColumnAlignment;

// QTest's addColumn accepts only types known to Qt's meta-type system, and the separator rows
// carry such a list.
Q_DECLARE_METATYPE(QList<OrloTableColumnAlignment>)

namespace {

// A compact picture of a block list: "T0[a,b|1,2]" for a table, "P1@12:text" for prose.
QString describe(const std::optional<OrloMarkdownBlocks> &blocks) {
    // A missing result means that no table was found, and "none" keeps it apart from an empty
    // list, which would give an empty string.
    if (!blocks) {
        return QStringLiteral("none");
    }
    QStringList parts;
    for (const OrloMarkdownBlock &b : *blocks) {
        if (b.isTable()) {
            QStringList rows{b.table.headers.join(u',')};
            for (const QStringList &r : b.table.rows) {
                rows.append(r.join(u','));
            }
            parts.append(QStringLiteral("T%1[%2]").arg(b.id).arg(rows.join(u'|')));
        } else {
            // The content is filled in last, so a percent sign in it cannot be taken for a
            // placeholder of a later arg().
            parts.append(QStringLiteral("P%1@%2:%3").arg(b.id).arg(b.scalarStart).arg(b.content));
        }
    }
    return parts.join(u' ');
}

} // namespace

class tst_OrloMarkdownBlockParser : public QObject {
    Q_OBJECT

private slots:
    void scanBlocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("two lines are never a table") << "|a|b|\n|--|--|"
                                                     << "none";
        QTest::newRow("smallest table") << "a | b\n-- | --\n1 | 2"
                                        << "T0[a,b|1,2]";
        // A table needs at least one row below its separator, so a header and separator at the
        // very end stay prose, and a text without a table gives no list at all.
        QTest::newRow("header and separator last, no row") << "text\n| a | b |\n|--|--|"
                                                           << "none";
        // The blank line leaves the first header and separator without a row, so they become
        // prose, and the scan goes on to find the second table.
        QTest::newRow("blank line after separator") << "| a | b |\n|--|--|\n\n| x | y |\n|--|--|\n| 1 | 2 |"
                                                    << "P0@0:| a | b |\n|--|--| T1[x,y|1,2]";
        QTest::newRow("fenced table stays prose, later one found")
            << "```\n| a | b |\n|--|--|\n| 1 | 2 |\n```\n| c | d |\n|--|--|\n| 3 | 4 |"
            << "P0@0:```\n| a | b |\n|--|--|\n| 1 | 2 |\n``` T1[c,d|3,4]";
        // Either marker closes an open fence. If only backticks could close this one, the fence
        // would run to the end and hide the table.
        QTest::newRow("tilde closes a backtick fence") << "```\n~~~\n| c | d |\n|--|--|\n| 3 | 4 |"
                                                       << "P0@0:```\n~~~ T1[c,d|3,4]";
        QTest::newRow("column count mismatch") << "| a | b | c |\n|--|--|\n| 1 | 2 |"
                                               << "none";
        // The header sets the column count: the fourth cell is cut off, and the row with one cell
        // is filled up with two empty ones.
        QTest::newRow("long and short rows") << "| a | b | c |\n|--|--|--|\n| 1 | 2 | 3 | 4 |\n| 5 |"
                                             << "T0[a,b,c|1,2,3|5,,]";
        // The line "| c | d |" could pass as a row of the first table, but the separator below it
        // makes it the header of a new one.
        QTest::newRow("back to back tables") << "| a | b |\n|--|--|\n| 1 | 2 |\n| c | d |\n|--|--|\n| 3 | 4 |"
                                             << "T0[a,b|1,2] T1[c,d|3,4]";
        // A single column counts only with a pipe on both sides of the line; the next row drops
        // one pipe from the separator and loses the table.
        QTest::newRow("one column enclosed") << "| a |\n| -- |\n| 1 |"
                                             << "T0[a|1]";
        QTest::newRow("one column not enclosed") << "| a |\n| --\n| 1 |"
                                                 << "none";
        QTest::newRow("escaped pipes") << "a | b\n-- | --\nx \\| y | z \\|"
                                       << "T0[a,b|x | y,z |]";
        // Ids run on across prose and tables. Blank lines at a block's edges are dropped but still
        // count in the offset: the prose starts at 2, the table at 15, and its lines of 10, 8 and
        // 10 characters plus one blank line put "outro" at 44.
        QTest::newRow("ids across kinds and blank edges")
            << "\n\nintro\n\nmore\n\n| a | b |\n|--|--|\n| 1 | 2 |\n\noutro\n"
            << "P0@2:intro\n\nmore T1[a,b|1,2] P2@44:outro";
        // Line ends count in full although they are stripped from the text: 4 + 11 + 9 + 11 = 35
        // for the start of "end".
        QTest::newRow("crlf counts two scalars") << "hi\r\n| a | b |\r\n|--|--|\r\n| 1 | 2 |\r\nend"
                                                 << "P0@0:hi T1[a,b|1,2] P2@35:end";
        QTest::newRow("surrogate pairs count once") << "😀😀\n| a | b |\n|--|--|\n| 1 | 2 |"
                                                    << "P0@0:😀😀 T1[a,b|1,2]";
        QTest::newRow("row ends at a line without pipe") << "| a | b |\n|--|--|\n| 1 | 2 |\nplain"
                                                         << "T0[a,b|1,2] P1@28:plain";
        // Prose made of blanks alone also takes no id, so the table is still number 0.
        QTest::newRow("blank-only prose makes no block") << "\n   \n| a | b |\n|--|--|\n| 1 | 2 |"
                                                         << "T0[a,b|1,2]";
    }
    void scanBlocks() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The qualified name is needed because this slot is itself called scanBlocks and would
        // hide the parser's function.
        QCOMPARE(describe(OrloMarkdownBlockParser::scanBlocks(text)), expected);
    }

    void lines() {
        const auto l = splitLines(QStringLiteral("a\r\r\nb\n\nc\n"));
        // The final newline ends "c" and does not open a fifth, empty line, while the empty line
        // in the middle is kept.
        QCOMPARE(l.size(), 4);
        QCOMPARE(l[0].text.toString(), QStringLiteral("a")); // the CR before CRLF is dropped
        // Offsets refer to the original text: "a", two CRs and the LF take 0 to 3.
        QCOMPARE(l[1].scalarStart, 4);
        QCOMPARE(l[2].text.toString(), QString());
        QCOMPARE(l[3].text.toString(), QStringLiteral("c"));
        QVERIFY(splitLines(QString()).isEmpty());
        QCOMPARE(splitLines(QStringLiteral("x\r")).first().text.toString(), QStringLiteral("x"));
    }

    void separator_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<OrloTableColumnAlignment>>("alignments");
        QTest::newRow("plain") << "|--|---|" << true << QList<Align>{Align::Leading, Align::Leading};
        QTest::newRow("colons") << "| :- | -: | :-: | :-- |" << true
                                << QList<Align>{Align::Leading, Align::Trailing, Align::Center,
                                                Align::Leading};
        QTest::newRow("single dash") << "| - | -- |" << false << QList<Align>{};
        QTest::newRow("lone colon") << "| : | -- |" << false << QList<Align>{};
        QTest::newRow("two colons") << "| :: | -- |" << false << QList<Align>{};
        QTest::newRow("blank between dashes") << "| - - | -- |" << false << QList<Align>{};
        QTest::newRow("letter") << "| -a- | -- |" << false << QList<Align>{};
        QTest::newRow("empty cell") << "| -- |  | -- |" << false << QList<Align>{};
        QTest::newRow("no pipe") << "-----" << false << QList<Align>{};
        QTest::newRow("no dash") << "| :: |" << false << QList<Align>{};
        QTest::newRow("one cell enclosed") << "|--|" << true << QList<Align>{Align::Leading};
        QTest::newRow("one cell open") << "--|" << false << QList<Align>{};
    }
    void separator() {
        QFETCH(QString, line);
        QFETCH(bool, accepted);
        QFETCH(QList<OrloTableColumnAlignment>, alignments);
        const auto result = parseSeparatorRow(line);
        QCOMPARE(result.has_value(), accepted);
        // A rejected line has no value to dereference, so the empty lists in those rows are only
        // fillers.
        if (accepted) {
            QCOMPARE(*result, alignments);
        }
    }

    void cells_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("outer pipes optional") << "| a | b |" << QStringList{"a", "b"};
        QTest::newRow("no outer pipes") << "a | b" << QStringList{"a", "b"};
        // A blank line still gives one empty cell, never an empty list.
        QTest::newRow("empty") << "  " << QStringList{""};
        // An odd number of backslashes escapes the last pipe, which becomes part of the cell and
        // loses its backslash. In the next row two backslashes leave the pipe as the outer border:
        // it goes, and both backslashes stay.
        QTest::newRow("escaped final pipe stays") << "a | b \\|" << QStringList{"a", "b |"};
        QTest::newRow("even backslashes drop it") << "a | b \\\\|" << QStringList{"a", "b \\\\"};
        QTest::newRow("backslash elsewhere kept") << "a\\b | c\\" << QStringList{"a\\b", "c\\"};
        QTest::newRow("unicode blanks trimmed") << "|\u00a0a\u3000|\tb |" << QStringList{"a", "b"};
    }
    void cells() {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QCOMPARE(splitTableRow(line), cells);
    }

    void cleaning_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("upper case break") << "one<BR>two"
                                          << "one\ntwo";
        QTest::newRow("all break forms") << "a<br/>b<br />c<Br>d"
                                         << "a\nb\nc\nd";
        QTest::newRow("bold and code") << " **bold** `code` "
                                       << "bold code";
        // The break must survive as a newline, so blanks may not be trimmed after breaks have been
        // converted.
        QTest::newRow("trailing break stays") << "end<br>"
                                              << "end\n";
        QTest::newRow("empty") << " \t "
                               << "";
    }
    void cleaning() {
        QFETCH(QString, cell);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanCellText(cell), cleaned);
    }

    void widths_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::newRow("two letters over digits") << "ab | c\n-- | --\n1 | 22" << 72.0;
        // The cell below is a single letter, so the header alone brings the column above the 72
        // minimum.
        QTest::newRow("six letters") << "abcdef | c\n-- | --\nx | 22" << 76.0;
        // This 11-character cell and the 18-character line in the last row differ by 56, or 8 for
        // each added character.
        QTest::newRow("eleven letter cell") << "abcd | c\n-- | --\nabcdefghijk | 22" << 112.0;
        // At 8 more per character, 30 characters would reach 264, so the cap of 210 applies.
        QTest::newRow("capped") << "a | c\n-- | --\n" + QString(30, u'x') + " | 22" << 210.0;
        // Wide characters take more room: five of them need 90, where six Latin letters above need
        // 76.
        QTest::newRow("cjk") << "a | c\n-- | --\n漢字漢字漢 | 22" << 90.0;
        // A break splits the cell for measuring, and only its longest line, 18 characters, sets
        // the width.
        QTest::newRow("longer line counts") << "a | c\n-- | --\n12345678<br>123456789012345678 | 2" << 168.0;
    }
    void widths() {
        QFETCH(QString, text);
        QFETCH(double, width);
        const auto blocks = OrloMarkdownBlockParser::scanBlocks(text);
        QVERIFY(blocks && blocks->size() == 1);
        QCOMPARE(blocks->first().table.columnWidths.first(), width);
        // In each row the last column is short enough to stay at the minimum, whatever the first
        // one needs.
        QCOMPARE(blocks->first().table.columnWidths.last(), 72.0);
    }

    void cachedLookup() {
        // Single dashes with colons only: the "--" prefilter keeps it away from the scanner.
        QVERIFY(!cachedBlocks(QStringLiteral("| a | b |\n| :- | -: |\n| 1 | 2 |")));
        // Taken after the lookup above, so only the scans of the two texts below are measured.
        const qint64 before = scanCount();
        const QString noTable = QStringLiteral("a | b\nno -- separator\nhere");
        // This text has a pipe, a "--" and three lines but no table; asking twice shows that a
        // negative answer is cached too.
        QVERIFY(!cachedBlocks(noTable));
        QVERIFY(!cachedBlocks(noTable));
        const QString table = QStringLiteral("a | b\n-- | --\n1 | 2");
        QVERIFY(cachedBlocks(table));
        // The direct scan serves as the reference and does not raise the counter, or the
        // difference below would be 3.
        QCOMPARE(*cachedBlocks(table), *OrloMarkdownBlockParser::scanBlocks(table));
        QCOMPARE(scanCount() - before, 2); // each text scanned once
    }
};

QTEST_APPLESS_MAIN(tst_OrloMarkdownBlockParser)
#include "tst_OrloMarkdownBlockParser.moc"
