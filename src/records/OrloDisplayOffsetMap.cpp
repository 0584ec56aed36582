#include "records/OrloDisplayOffsetMap.h"

#include "records/OrloTextSanitizer.h"

#include <QRegularExpression>

#include <algorithm>

OrloDisplayOffsetMap OrloDisplayOffsetMap::forCleaning(const QString &text) {
    // Replays the cleaning on positions instead of text: tags removed, every run of line feeds cut to
    // two (a run may close over a removed tag, as in the cleaned string), then the ends trimmed.
    static const QRegularExpression tag(QStringLiteral("(?i)</?orlo\\b[^>]*>"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    const qsizetype n = text.size();
    QList<bool> kept(n, true);
    if (text.contains(u'<')) {
        auto it = tag.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            std::fill(kept.begin() + m.capturedStart(), kept.begin() + m.capturedEnd(), false);
        }
    }
    int run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!kept[i]) {
            continue;
        }
        if (text.at(i) == u'\n') {
            if (++run > 2) {
                kept[i] = false;
            }
        } else {
            run = 0;
        }
    }
    for (qsizetype i = 0; i < n && (!kept[i] || text.at(i).isSpace()); ++i) {
        kept[i] = false;
    }
    for (qsizetype i = n - 1; i >= 0 && (!kept[i] || text.at(i).isSpace()); --i) {
        kept[i] = false;
    }

    OrloDisplayOffsetMap map;
    map.m_shown = OrloTextSanitizer::cleanForDisplay(text);
    map.m_keptBefore.reserve(n + 1);
    qint64 shown = 0;
    map.m_keptBefore.append(0);
    for (qsizetype i = 0; i < n; ++i) {
        // The low half of a surrogate pair belongs to the scalar already counted.
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) {
            continue;
        }
        if (kept[i]) {
            ++shown;
        } else {
            map.m_identity = false;
        }
        map.m_keptBefore.append(shown);
    }
    return map;
}

qint64 OrloDisplayOffsetMap::map(qint64 receivedScalarOffset) const {
    if (m_keptBefore.isEmpty()) {
        return 0;
    }
    const qint64 last = m_keptBefore.size() - 1;
    return m_keptBefore.at(std::clamp<qint64>(receivedScalarOffset, 0, last));
}
