#pragma once

#include <QJsonValue>
#include <QString>

// Lenient readers for numbers the PC may send as numbers, booleans or text. Every JSON reader of
// the store goes through these so that "7", 7, 7.0 and true/false all read the same way.
class OrloJsonNumber {
public:
    // Whole numbers as they are, other numbers truncated toward zero, true/false as 1/0, numeric text
    // ("+12", " 42 ") as its value; anything else, non-finite or out of the 64-bit range reads 0.
    static qint64 intVal(const QJsonValue &value);
    // Numbers and booleans by their value, text through the C-locale conversion that must consume
    // the whole trimmed text; anything else, and non-finite results, read 0.
    static double doubleVal(const QJsonValue &value);

    // Text forms of the two rules, exposed for the readers' tests.
    static bool parseIntText(const QString &text, qint64 *out);
    static bool parseDoubleText(const QString &text, double *out);
    // A finite double truncated toward zero when it fits qint64; false otherwise.
    static bool truncateToInt64(double d, qint64 *out);
};
