#include "records/OrloUnicodeScalars.h"

#include <QTextBoundaryFinder>

namespace OrloUnicodeScalars {

namespace {
// Width in UTF-16 units of the scalar starting at i (a lone surrogate is one unit).
inline qsizetype unitWidth(const QString &text, qsizetype i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return 2;
    return 1;
}
} // namespace

qint64 count(const QString &text) {
    // Most texts hold no surrogate at all: one unit per scalar up to the first one.
    const QChar *units = text.constData();
    qsizetype i = 0;
    while (i < text.size() && !units[i].isSurrogate())
        ++i;
    qint64 n = i;
    for (; i < text.size(); i += unitWidth(text, i))
        ++n;
    return n;
}

qsizetype utf16Index(const QString &text, qint64 scalarOffset) {
    if (scalarOffset <= 0)
        return 0;
    qint64 n = 0;
    qsizetype i = 0;
    while (i < text.size() && n < scalarOffset) {
        i += unitWidth(text, i);
        ++n;
    }
    return i;
}

qint64 scalarOffset(const QString &text, qsizetype utf16Index) {
    if (utf16Index <= 0)
        return 0;
    qint64 n = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype w = unitWidth(text, i);
        if (i + w > utf16Index)
            break;
        i += w;
        ++n;
    }
    return n;
}

} // namespace OrloUnicodeScalars

qsizetype OrloUnicodeScalars::graphemeCount(const QString &text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}
