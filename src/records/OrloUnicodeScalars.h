#pragma once

#include <QString>

// QString is UTF-16 while the PC counts text offsets in Unicode scalars. Every conversion between the
// two goes through these helpers. A lone surrogate counts as one scalar (it is shown as U+FFFD).
namespace OrloUnicodeScalars {

// Number of Unicode scalars in the text.
qint64 count(const QString &text);

// UTF-16 index of the scalar at the given scalar offset; offsets are clamped to 0..count(text), so the
// result is always a valid index into the text or its length.
qsizetype utf16Index(const QString &text, qint64 scalarOffset);

// Scalar offset of a UTF-16 index (clamped to 0..text.size()). An index in the middle of a surrogate
// pair counts as the pair's own scalar.
qint64 scalarOffset(const QString &text, qsizetype utf16Index);

} // namespace OrloUnicodeScalars

namespace OrloUnicodeScalars {

// Number of user-perceived characters (extended grapheme clusters) in the text.
qsizetype graphemeCount(const QString &text);

} // namespace OrloUnicodeScalars
