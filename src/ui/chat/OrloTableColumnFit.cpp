#include "ui/chat/OrloTableColumnFit.h"

#include "ui/kit/OrloKit.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace OrloTableColumnFit {

namespace {

// A rounding step of the text layout and of where the renderer places the glyphs.
constexpr double kSlack = 2;

} // namespace

QFont headerFont() {
    return OrloKit::font(QStringLiteral("system"), 12.5, QFont::Bold);
}

QFont cellFont() {
    return OrloKit::font(QStringLiteral("system"), 13, QFont::Normal);
}

double textWidth(const QString &text, const QFont &font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            continue;
        }
        const double advance = metrics.horizontalAdvance(line);
        const double ink = metrics.boundingRect(line).right();
        widest = std::max({widest, advance, ink});
    }
    return widest;
}

QList<double> fittedWidths(const OrloMarkdownTableData &table, const QFont &header, const QFont &cell) {
    QList<double> widths = table.columnWidths;
    for (qsizetype k = 0; k < widths.size(); ++k) {
        double needed = k < table.headers.size() ? textWidth(table.headers.at(k), header) : 0;
        for (const QStringList &row : table.rows) {
            if (k < row.size()) {
                needed = std::max(needed, textWidth(row.at(k), cell));
            }
        }
        widths[k] = std::max(widths.at(k), std::ceil(needed + 2 * kCellPadding + kSlack));
    }
    return widths;
}

QList<double> fittedWidths(const OrloMarkdownTableData &table) {
    // Fonts can be measured only with the GUI application (a program or test without one shows nothing).
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return table.columnWidths;
    }
    return fittedWidths(table, headerFont(), cellFont());
}

} // namespace OrloTableColumnFit
