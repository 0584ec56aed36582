/*
 * Checks the text helpers that prepare messages, status lines and times for display, mostly by
 * tables of input and expected output. cleanForDisplay keeps results in a cache that outlasts a
 * call, so it is asked twice for the same input and again after many others. formatTimestamp gives
 * a time of day for today and a date for an earlier day.
 */
#include "records/OrloTextSanitizer.h"

#include <limits>
#include <QDateTime>
#include <QtTest>

class TstOrloTextSanitizer : public QObject {
    Q_OBJECT
private slots:
    void cleanForDisplay_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("white space only") << " \n\t "
                                          << "";
        // A line feed inside the tag and a closing tag in other capitals must not stop the match.
        QTest::newRow("tags with attributes, closing in capitals")
            << "<orlo mood=\"calm\"\nx=1>Hello there</ORLO>"
            << "Hello there";
        // The name has to end after "orlo"; a letter here, or an underscore in the next row, makes
        // it a different tag that stays in the text.
        QTest::newRow("tag name continues") << "<orlox>keep</orlox>"
                                            << "<orlox>keep</orlox>";
        QTest::newRow("tag with underscore continues") << "<orlo_a>k"
                                                       << "<orlo_a>k";
        QTest::newRow("self-closing") << "a<orlo/>b"
                                      << "ab";
        QTest::newRow("other tags stay") << "<b>x</b>"
                                         << "<b>x</b>";
        // A long run shrinks to two line feeds, which keeps one blank line; the next row shows
        // that two are left alone.
        QTest::newRow("five line feeds") << "one\n\n\n\n\ntwo"
                                         << "one\n\ntwo";
        QTest::newRow("two line feeds") << "one\n\ntwo"
                                        << "one\n\ntwo";
        QTest::newRow("tags only") << "<orlo></orlo>"
                                   << "";
        QTest::newRow("trim") << "  x \n"
                              << "x";
    }
    void cleanForDisplay() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(OrloTextSanitizer::cleanForDisplay(input), expected);
        QCOMPARE(OrloTextSanitizer::cleanForDisplay(input), expected); // second time from the cache
    }

    void cacheEvictionKeepsResults() {
        const QString probe = QStringLiteral("<orlo>probe</orlo>\n\n\n\nend");
        const QString first = OrloTextSanitizer::cleanForDisplay(probe);
        // The number makes each filler a distinct input, so none of the 450 calls can be answered
        // from an earlier filler's entry.
        for (int i = 0; i < 450; ++i)
            OrloTextSanitizer::cleanForDisplay(QStringLiteral("filler %1").arg(i));
        // Holds whether the probe is still cached or worked out anew. The literal check below is
        // needed too, since two equal results could both be wrong.
        QCOMPARE(OrloTextSanitizer::cleanForDisplay(probe), first);
        QCOMPARE(first, QStringLiteral("probe\n\nend"));
    }

    void stripDecorativeEmojis_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("status line") << QString::fromUtf8(
                                            "\xE2\x9A\xA1\xEF\xB8\x8F Building project \xE2\x80\xA2 ")
                                     << "Building project";
        QTest::newRow("flag") << QString::fromUtf8("\xF0\x9F\x87\xBB\xF0\x9F\x87\xB3 Hanoi") << "Hanoi";
        // Unicode counts the digits themselves among its emoji characters, so a filter on that
        // property alone would eat the 2 and the 3.
        QTest::newRow("digits and punctuation") << "Step 2/3: done (ok)!"
                                                << "Step 2/3: done (ok)!";
        // A blank line becomes one space here, unlike in cleanForDisplay, while a single line
        // break stays.
        QTest::newRow("blank line joins") << "one\n\ntwo"
                                          << "one two";
        QTest::newRow("single line break stays") << "one\ntwo"
                                                 << "one\ntwo";
        QTest::newRow("keycap") << QString::fromUtf8("1\xEF\xB8\x8F\xE2\x83\xA3 first") << "1 first";
        // The space before "b" also ends the hex escape; without it the compiler would read the b
        // as a further digit. Once the emoji is gone, the spaces on both sides of it become one.
        QTest::newRow("zwj family") << QString::fromUtf8("a \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 b")
                                    << "a b";
        // Separators are peeled off both ends until text is met, not just one at each end.
        QTest::newRow("edge bars and dots") << QString::fromUtf8("| \xC2\xB7 text \xC2\xB7 |") << "text";
        QTest::newRow("hourglass and star") << QString::fromUtf8("\xE2\x8C\x9B wait \xE2\xAD\x90") << "wait";
    }
    void stripDecorativeEmojis() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(OrloTextSanitizer::stripDecorativeEmojis(input), expected);
    }

    void formatTimestamp() {
        QCOMPARE(OrloTextSanitizer::formatTimestamp(0), QString());
        QCOMPARE(OrloTextSanitizer::formatTimestamp(-5), QString());
        QCOMPARE(OrloTextSanitizer::formatTimestamp(std::numeric_limits<double>::infinity()), QString());
        QCOMPARE(OrloTextSanitizer::formatTimestamp(std::numeric_limits<double>::quiet_NaN()), QString());
        // This is finite, so a check for infinity and NaN does not catch it, yet it is far beyond
        // a 64-bit integer.
        QCOMPARE(OrloTextSanitizer::formatTimestamp(1e300), QString());

        const QDateTime today(QDate::currentDate(), QTime(9, 5), Qt::LocalTime);
        const double secs = double(today.toSecsSinceEpoch());
        QCOMPARE(OrloTextSanitizer::formatTimestamp(secs), QStringLiteral("09:05"));
        // The same moment in milliseconds must print the same. With a single argument, only the
        // size tells the units apart: about 1.7e9 for seconds in 2023 against 1.7e12 for
        // milliseconds.
        QCOMPARE(OrloTextSanitizer::formatTimestamp(secs * 1000.0), QStringLiteral("09:05"));

        const QDateTime earlier(QDate(2023, 11, 3), QTime(12, 0), Qt::LocalTime);
        // The day comes first, so 3 November prints as 03/11, padded and without the year.
        QCOMPARE(OrloTextSanitizer::formatTimestamp(double(earlier.toSecsSinceEpoch())),
                 QStringLiteral("03/11"));
        QCOMPARE(OrloTextSanitizer::formatTimestamp(double(earlier.toMSecsSinceEpoch())),
                 QStringLiteral("03/11"));
    }
};

QTEST_GUILESS_MAIN(TstOrloTextSanitizer)
#include "tst_OrloTextSanitizer.moc"
