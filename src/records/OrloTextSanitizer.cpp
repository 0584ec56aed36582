/*
 * Prepares texts and times for display. Message texts pass through a shared cache guarded by a
 * mutex, which is held for the lookup and the insert but not for the regex work between them.
 * Emoji stripping and time formatting keep no results, and each call works from its argument, the
 * time format also from the local clock and zone.
 */
#include "records/OrloTextSanitizer.h"

#include <cmath>
#include <QCache>
#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>

namespace OrloTextSanitizer {

namespace {

const QRegularExpression &orloTagRegex() {
    // The word boundary keeps longer names such as "<orlox>" from matching.
    static const QRegularExpression re(QStringLiteral("(?i)</?orlo\\b[^>]*>"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &multiNewlineRegex() {
    static const QRegularExpression re(QStringLiteral("\\n{3,}"));
    return re;
}

const QRegularExpression &multiSpaceRegex() {
    static const QRegularExpression re(QStringLiteral("\\s{2,}"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

struct CleanCache {
    QMutex mutex;
    QCache<QString, QString> cache{400};
};

CleanCache &cleanCache() {
    static CleanCache c;
    return c;
}

bool isDecorative(char32_t c) {
    return (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x2B50 && c <= 0x2B55) || (c >= 0x2300 && c <= 0x23FF) || c == 0x200D || c == 0x20E3 ||
           c == 0xFE0E || c == 0xFE0F;
}

bool isEdgeJunk(QChar c) {
    return c.isSpace() || c == QChar(0x00B7) || c == QChar(0x2022) || c == QLatin1Char('|');
}

} // namespace

QString cleanForDisplay(const QString &text) {
    if (text.isEmpty())
        return QString();
    CleanCache &c = cleanCache();
    {
        // The hit is copied while the lock is held, because an insert from another thread could
        // evict and delete the cached string.
        QMutexLocker lock(&c.mutex);
        if (const QString *hit = c.cache.object(text))
            return *hit;
    }
    QString out = text;
    // Cheap tests first, so that plain texts never run a regex.
    if (out.contains(QLatin1Char('<')))
        out.remove(orloTagRegex());
    if (out.contains(QLatin1String("\n\n\n")))
        out.replace(multiNewlineRegex(), QStringLiteral("\n\n"));
    out = out.trimmed();
    {
        QMutexLocker lock(&c.mutex);
        // The cache takes ownership of the new string. Two threads may clean the same text at
        // once; the later insert just replaces an equal result.
        c.cache.insert(text, new QString(out));
    }
    return out;
}

QString stripDecorativeEmojis(const QString &text) {
    if (text.isEmpty())
        return QString();
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        char32_t scalar = ch.unicode();
        qsizetype width = 1;
        // Only a complete pair is joined into one scalar; a lone surrogate is tested as it stands
        // and kept.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(ch, text.at(i + 1));
            width = 2;
        }
        if (!isDecorative(scalar))
            kept.append(text.mid(i, width));
        // Skips the second half of a pair; the loop itself adds the other step.
        i += width - 1;
    }
    // Has to follow the removal, since dropping an emoji between two blanks leaves both of them
    // side by side.
    kept.replace(multiSpaceRegex(), QStringLiteral(" "));
    qsizetype start = 0;
    qsizetype end = kept.size();
    while (start < end && isEdgeJunk(kept.at(start)))
        ++start;
    while (end > start && isEdgeJunk(kept.at(end - 1)))
        --end;
    return kept.mid(start, end - start);
}

QString formatTimestamp(double value) {
    if (!std::isfinite(value) || value <= 0)
        return QString();
    // 1700000000000 is taken as milliseconds and becomes 1700000000 seconds. As seconds, 1e11
    // would lie beyond the year 5000.
    double seconds = value > 1e11 ? value / 1000.0 : value;
    // QDateTime cannot hold every finite double; beyond the year 9999 there is nothing sensible to show.
    if (seconds > 253402300799.0)
        return QString();
    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::LocalTime);
    if (when.date() == QDate::currentDate())
        return when.toString(QStringLiteral("HH:mm"));
    return when.toString(QStringLiteral("dd/MM"));
}

} // namespace OrloTextSanitizer
