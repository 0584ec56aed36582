/*
 * Checks the two lenient conversions from a JSON value to a number, intVal() and doubleVal(). Both
 * accept numbers, booleans and numeric text with blanks around it, and both yield 0 for whatever
 * they cannot read or represent. Rows are written as JSON text and go through the real parser,
 * since how it stores a number affects the result; values that JSON cannot express are built by
 * hand.
 */
#include "store/conversation/OrloJsonNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

// A JSON value as the PC's reader would hand it over, from its JSON text.
static QJsonValue fromJson(const QByteArray &text) {
    // Wrapped in an array because QJsonDocument takes an array or an object at the top level, not
    // a bare scalar. Invalid text would give an undefined value from at(0).
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]");
    return doc.array().at(0);
}

class tst_OrloJsonNumber : public QObject {
    Q_OBJECT
private slots:
    void intVal_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("42") << qint64(42);
        QTest::newRow("negative integer") << QByteArray("-7") << qint64(-7);
        QTest::newRow("fraction truncates") << QByteArray("42.7") << qint64(42);
        QTest::newRow("negative fraction toward zero") << QByteArray("-3.9") << qint64(-3);
        QTest::newRow("true") << QByteArray("true") << qint64(1);
        QTest::newRow("false") << QByteArray("false") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        // Out of range means 0, not the nearest limit.
        QTest::newRow("huge number") << QByteArray("1e30") << qint64(0);
        // One more than the largest qint64, so the value cannot be held as an integer.
        QTest::newRow("2^63 does not fit") << QByteArray("9223372036854775808") << qint64(0);
        // This is 2^53 + 1, which a double cannot hold: it would come back as 9007199254740992.
        // The value therefore has to stay an integer all the way.
        QTest::newRow("big exact integer") << QByteArray("9007199254740993") << qint64(9007199254740993LL);
        QTest::newRow("big negative exact integer")
            << QByteArray("-9007199254740993") << qint64(-9007199254740993LL);
        QTest::newRow("least qint64")
            << QByteArray("-9223372036854775808") << std::numeric_limits<qint64>::min();
        QTest::newRow("whole number written as a fraction") << QByteArray("42.0") << qint64(42);
        QTest::newRow("text digits") << QByteArray("\"12\"") << qint64(12);
        QTest::newRow("text plus") << QByteArray("\"+12\"") << qint64(12);
        QTest::newRow("text minus") << QByteArray("\"-12\"") << qint64(-12);
        // The doubled backslash leaves a \n escape for the JSON parser, so the text ends in a real
        // newline.
        QTest::newRow("text blanks around") << QByteArray("\" 42 \\n\"") << qint64(42);
        QTest::newRow("text blank inside") << QByteArray("\"4 2\"") << qint64(0);
        // Text must be a plain whole number. The JSON number 42.7 is truncated, yet the text
        // "12.5" gives 0, not 12.
        QTest::newRow("text fraction") << QByteArray("\"12.5\"") << qint64(0);
        QTest::newRow("text exponent") << QByteArray("\"1e3\"") << qint64(0);
        QTest::newRow("text hex") << QByteArray("\"0x10\"") << qint64(0);
        QTest::newRow("text empty") << QByteArray("\"\"") << qint64(0);
        QTest::newRow("text sign alone") << QByteArray("\"-\"") << qint64(0);
        QTest::newRow("text max") << QByteArray("\"9223372036854775807\"") << qint64(9223372036854775807LL);
        QTest::newRow("text min") << QByteArray("\"-9223372036854775808\"")
                                  << std::numeric_limits<qint64>::min();
        QTest::newRow("text overflow") << QByteArray("\"9223372036854775808\"") << qint64(0);
        // These escapes are the Arabic-Indic digits for 12; only ASCII digits count.
        QTest::newRow("text arabic digits") << QByteArray("\"\\u0661\\u0662\"") << qint64(0);
        QTest::newRow("array") << QByteArray("[1]") << qint64(0);
        QTest::newRow("object") << QByteArray("{\"a\":1}") << qint64(0);
    }
    void intVal() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QCOMPARE(OrloJsonNumber::intVal(fromJson(json)), expected);
    }

    void intValAbsent() {
        // A missing key yields an undefined value, which is a different type from null.
        QCOMPARE(OrloJsonNumber::intVal(QJsonObject().value(QLatin1String("missing"))), qint64(0));
        QCOMPARE(OrloJsonNumber::intVal(QJsonValue(std::numeric_limits<double>::quiet_NaN())), qint64(0));
        QCOMPARE(OrloJsonNumber::intVal(QJsonValue(std::numeric_limits<double>::infinity())), qint64(0));
    }

    void doubleVal_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer") << QByteArray("42") << 42.0;
        QTest::newRow("fraction") << QByteArray("12.5") << 12.5;
        QTest::newRow("true") << QByteArray("true") << 1.0;
        QTest::newRow("false") << QByteArray("false") << 0.0;
        QTest::newRow("null") << QByteArray("null") << 0.0;
        QTest::newRow("text fraction") << QByteArray("\"12.5\"") << 12.5;
        // Exponents are fine here, whereas intVal() turns the same text into 0.
        QTest::newRow("text exponent") << QByteArray("\"1e3\"") << 1000.0;
        QTest::newRow("text blanks around") << QByteArray("\" -2.25\\t\"") << -2.25;
        QTest::newRow("text plus") << QByteArray("\"+3\"") << 3.0;
        QTest::newRow("text with unit") << QByteArray("\"12.5 kB\"") << 0.0;
        QTest::newRow("text empty") << QByteArray("\"\"") << 0.0;
        QTest::newRow("text comma decimal") << QByteArray("\"12,5\"") << 0.0;
        QTest::newRow("text infinity") << QByteArray("\"inf\"") << 0.0;
        QTest::newRow("text nan") << QByteArray("\"nan\"") << 0.0;
        QTest::newRow("text overflow") << QByteArray("\"1e400\"") << 0.0;
        QTest::newRow("array") << QByteArray("[1]") << 0.0;
    }
    void doubleVal() {
        QFETCH(QByteArray, json);
        QFETCH(double, expected);
        // QCOMPARE is approximate for doubles, but against 0.0 it still demands exactly zero.
        QCOMPARE(OrloJsonNumber::doubleVal(fromJson(json)), expected);
    }

    // The PC writes a full stop whatever the phone's locale is.
    void doubleValIgnoresProcessLocale() {
        // Copied into a QByteArray because a later setlocale() call may overwrite the string it
        // returned.
        const QByteArray before = setlocale(LC_NUMERIC, nullptr);
        // A null result means the locale is not installed and nothing was changed, so skipping
        // needs no restore.
        if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            QSKIP("no German locale installed");
        }
        const double value = OrloJsonNumber::doubleVal(QJsonValue(QStringLiteral("1.5")));
        // Restored before the comparison: a failing QCOMPARE returns at once and would leave the
        // German decimal comma in force for the rest of the process.
        setlocale(LC_NUMERIC, before.constData());
        QCOMPARE(value, 1.5);
    }
};

QTEST_GUILESS_MAIN(tst_OrloJsonNumber)
#include "tst_OrloJsonNumber.moc"
