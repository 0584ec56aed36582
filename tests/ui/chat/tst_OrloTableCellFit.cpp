// Table cards measured with the fonts that draw them: every cell's text, in any language (accented,
// CJK, Korean, emoji, bold headers), fits its column on one line, and by pixels on the renderer the test
// runs on (the software one offscreen, OpenGL under an X server), the last glyph of each cell ends
// inside its cell.

#include "ViewDriver.h"

#include "ui/chat/OrloChatLogic.h"
#include "ui/chat/OrloMarkdownBlockParser.h"
#include "ui/chat/OrloTableColumnFit.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

namespace {

// Cells as an assistant writes them: a weekday, places, a rating in stars, fruit as emoji, CJK and
// Korean, accented and wide letters.
const char *const kTable = "| Tue | Place | Rating | Note |\n"
                           "|---|:---:|---:|---|\n"
                           "| Tue | Park gate | ⭐⭐⭐⭐⭐ | Lake café |\n"
                           "| 火曜日 | 公園の門 | 🍎🍐🍊🍋🍌 | 湖のカフェ |\n"
                           "| 화요일 | 공원 입구 | ✅✅✅ | Größe WMW |\n"
                           "| Mi | Wałbrzych | ★★★☆☆ | 🌧️ rain |";

QVariantMap tableMap() {
    return OrloChatLogic::markdownBlocks(QString::fromUtf8(kTable)).constFirst().toMap();
}

OrloMarkdownTableData tableData() {
    const std::optional<OrloMarkdownBlocks> blocks =
        OrloMarkdownBlockParser::cachedBlocks(QString::fromUtf8(kTable));
    return blocks->constFirst().table;
}

bool isInk(QRgb pixel) {
    // Text is drawn dark on the light card; the stripes and tints stay far lighter.
    return qGray(pixel) < 150 ||
           (qAlpha(pixel) > 0 && qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) -
                                         qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel))) >
                                     90);
}

void collect(QQuickItem *item, QList<QQuickItem *> &cells) {
    if (item->objectName() == QLatin1String("tableCell") ||
        item->objectName() == QLatin1String("tableHeaderCell")) {
        cells.append(item);
    }
    for (QQuickItem *child : item->childItems()) {
        collect(child, cells);
    }
}

} // namespace

class tst_OrloTableCellFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QByteArray want = qgetenv("OVALIN_TABLE_RENDERER");
        qInfo() << "renderer asked:" << (want.isEmpty() ? QByteArray("any") : want);
    }

    // Each column is at least its widest text in the cell's font plus the padding on both sides.
    void columnsHoldTheirWidestText() {
        const OrloMarkdownTableData table = tableData();
        const QList<double> widths = OrloTableColumnFit::fittedWidths(table);
        QCOMPARE(widths.size(), table.headers.size());
        const QVariantList shown = tableMap().value(QStringLiteral("columnWidths")).toList();
        QCOMPARE(shown.size(), widths.size());
        for (qsizetype k = 0; k < widths.size(); ++k) {
            QCOMPARE(shown.at(k).toDouble(), widths.at(k));
            QVERIFY(widths.at(k) >= table.columnWidths.at(k)); // never narrower than the parser's
            QCOMPARE(widths.at(k), std::ceil(widths.at(k)));
            const double header =
                OrloTableColumnFit::textWidth(table.headers.at(k), OrloTableColumnFit::headerFont());
            QVERIFY2(widths.at(k) - 20 >= header, qPrintable(table.headers.at(k)));
            for (const QStringList &row : table.rows) {
                const double cell = OrloTableColumnFit::textWidth(row.at(k), OrloTableColumnFit::cellFont());
                QVERIFY2(widths.at(k) - 20 >= cell, qPrintable(row.at(k)));
            }
        }
        // The widest line of a cell decides, in the font given.
        const QFont font = OrloTableColumnFit::cellFont();
        QCOMPARE(OrloTableColumnFit::textWidth(QStringLiteral("ab\nabcd"), font),
                 OrloTableColumnFit::textWidth(QStringLiteral("abcd"), font));
        QCOMPARE(OrloTableColumnFit::textWidth(QString(), font), 0.0);
        QVERIFY(OrloTableColumnFit::textWidth(QStringLiteral("Tue"), OrloTableColumnFit::headerFont()) >
                OrloTableColumnFit::textWidth(QStringLiteral("Tue"), font) * 0.9);
    }

    // By pixels: the card drawn by this process's renderer keeps every cell's text on one line, its last
    // glyph ending inside its own cell (before the padding of the cell's right edge).
    void lastGlyphEndsInsideItsCell() {
        const QByteArray want = qgetenv("OVALIN_TABLE_RENDERER");
        ViewDriver d;
        const QVariantMap table = tableMap();
        QVERIFY2(d.load(QStringLiteral("OrloMarkdownTableCard"), {{QStringLiteral("table"), table}}),
                 qPrintable(d.errors()));
        const auto api = d.window()->rendererInterface()->graphicsApi();
        if (want == "opengl") {
            QCOMPARE(api, QSGRendererInterface::OpenGL);
        } else if (want == "software") {
            QCOMPARE(api, QSGRendererInterface::Software);
        }
        const QList<double> widths = [&] {
            QList<double> out;
            for (const QVariant &w : table.value(QStringLiteral("columnWidths")).toList()) {
                out.append(w.toDouble());
            }
            return out;
        }();
        QList<QQuickItem *> cells;
        collect(d.view(), cells);
        QCOMPARE(cells.size(), widths.size() * (1 + table.value(QStringLiteral("rows")).toList().size()));
        QTest::qWait(50);
        const QImage shot = d.grab().convertToFormat(QImage::Format_ARGB32);
        const double scale = shot.width() / double(d.window()->width());
        const double lineHeight = QFontMetricsF(OrloTableColumnFit::cellFont()).height();

        for (QQuickItem *cell : std::as_const(cells)) {
            const QString text = cell->property("text").toString();
            QQuickItem *box = cell->parentItem(); // the cell: the column's width, the text padded inside
            const QRectF boxRect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
            const int top = int(std::ceil(boxRect.top() * scale)) + 1;
            const int bottom = int(std::floor(boxRect.bottom() * scale)) - 1;
            const int left = int(std::ceil(boxRect.left() * scale)) + 1;
            const int right = int(std::floor(boxRect.right() * scale)) - 1;
            int inkLeft = -1;
            int inkRight = -1;
            int inkTop = -1;
            int inkBottom = -1;
            for (int y = top; y <= bottom; ++y) {
                for (int x = left; x <= right; ++x) {
                    if (isInk(shot.pixel(x, y))) {
                        inkLeft = inkLeft < 0 ? x : std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                        inkTop = inkTop < 0 ? y : inkTop;
                        inkBottom = y;
                    }
                }
            }
            QVERIFY2(inkRight >= 0, qPrintable(QStringLiteral("no text drawn for %1").arg(text)));
            // One line: a glyph broken away from its word would start a second one.
            QVERIFY2(
                (inkBottom - inkTop) / scale < lineHeight * 1.4,
                qPrintable(QStringLiteral("%1 takes %2 px of height").arg(text).arg(inkBottom - inkTop)));
            // The last glyph's right edge lies inside the cell, short of its right padding.
            const double cellRight = boxRect.right() * scale;
            QVERIFY2(
                inkRight < cellRight - (OrloTableColumnFit::kCellPadding - 2) * scale,
                qPrintable(
                    QStringLiteral("%1 ends at %2, its cell at %3").arg(text).arg(inkRight).arg(cellRight)));
        }
    }
};

QTEST_MAIN(tst_OrloTableCellFit)
#include "tst_OrloTableCellFit.moc"
