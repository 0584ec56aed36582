#pragma once

#include <QString>

// Cleaning of the assistant's texts for display, and time stamps for the lists. Thread-safe.
namespace OrloTextSanitizer {

// Removes the assistant's <orlo ...> and </orlo> tags (any case), squeezes 3+ line feeds to two, trims.
// Results are cached (400 entries).
QString cleanForDisplay(const QString &text);

// Drops pictographs, flags, dingbats, joiners and variation selectors, squeezes white space to one blank
// and trims blanks, "·", "•" and "|" at both ends. For the live-task strip.
QString stripDecorativeEmojis(const QString &text);

// "HH:mm" for a time of today, "dd/MM" otherwise, in local time; values above 1e11 are milliseconds.
// Empty for values that are not positive or not finite (or beyond the year 9999).
QString formatTimestamp(double secondsOrMillis);

} // namespace OrloTextSanitizer
