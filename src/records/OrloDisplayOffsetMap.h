#pragma once

#include <QList>
#include <QString>

// Where each Unicode scalar of a text as received ends up in the text as shown, after
// OrloTextSanitizer::cleanForDisplay removed tags, squeezed blank lines and trimmed the ends. The PC
// counts spoken-sentence offsets in the received text; the bubble shows the cleaned one.
class OrloDisplayOffsetMap {
public:
    // The map for cleanForDisplay(text).
    static OrloDisplayOffsetMap forCleaning(const QString &text);

    // Scalar offset in the shown text of a scalar offset in the received text (clamped to both ends).
    // An offset inside something that was removed maps to where the removal happened.
    qint64 map(qint64 receivedScalarOffset) const;

    // True when cleaning removed nothing, so offsets are unchanged.
    bool isIdentity() const { return m_identity; }

    // The shown text, exactly cleanForDisplay(text).
    const QString &shownText() const { return m_shown; }

private:
    QString m_shown;
    // keptBefore[k]: scalars of the shown text that come from received scalars 0..k-1.
    QList<qint64> m_keptBefore;
    bool m_identity = true;
};
