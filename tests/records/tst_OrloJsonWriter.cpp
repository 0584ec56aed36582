/*
 * Checks that OrloJsonWriter::compact gives the same bytes as QJsonDocument's compact output for a
 * table of JSON objects. The data function adds rows for number limits, escapes, broken UTF-16,
 * nesting and long strings. The test function then serialises the row's object both ways and
 * compares, so the expected text comes from Qt at run time and a new case needs only a new row.
 */
#include "records/OrloJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Appends raw UTF-16 units one by one without decoding, so an unpaired surrogate such as 0xd800
// stays in the string as it is.
QString withUnits(std::initializer_list<char16_t> units) {
    QString s;
    for (const char16_t u : units) {
        s.append(QChar(u));
    }
    return s;
}

} // namespace

class TstOrloJsonWriter : public QObject {
    Q_OBJECT
private slots:
    // The writer must give exactly what Qt's writer gives.
    void sameTextAsQt_data() {
        QTest::addColumn<QJsonObject>("object");
        QTest::newRow("empty") << QJsonObject{};
        QTest::newRow("scalars") << QJsonObject{
            {"t", true}, {"f", false}, {"n", QJsonValue::Null}, {"s", ""}};
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: going through double would
        // turn it into 9007199254740992.
        QTest::newRow("integers") << QJsonObject{{"a", 0},
                                                 {"b", -1},
                                                 {"c", qint64(1) << 62},
                                                 {"d", std::numeric_limits<qint64>::min()},
                                                 {"e", std::numeric_limits<qint64>::max()},
                                                 {"f", 9007199254740993LL}};
        // JSON has no NaN or infinity; Qt writes null for both, so the writer has to do the same.
        QTest::newRow("floating") << QJsonObject{
            {"a", 0.1},    {"b", -1.5},         {"c", 1e300},
            {"d", 1e-300}, {"e", -0.0},         {"f", 3.0},
            {"g", 1e21},   {"h", std::nan("")}, {"i", std::numeric_limits<double>::infinity()}};
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c) {
            controls.append(QChar(c));
        }
        QTest::newRow("escapes") << QJsonObject{{"c", controls}, {"q", "say \"hi\" \\ / \x7f"}};
        QTest::newRow("unicode") << QJsonObject{{"v", QStringLiteral("Tiếng Việt")},
                                                {"z", QStringLiteral("中文")},
                                                {"e", QStringLiteral("🙂 ok")}};
        QTest::newRow("unpaired surrogates") << QJsonObject{{"hi", withUnits({u'a', 0xd800, u'b'})},
                                                            {"lo", withUnits({0xdc00, u'x'})},
                                                            {"end", withUnits({u'x', 0xd83d})},
                                                            {"swapped", withUnits({0xde42, 0xd83d})}};
        QTest::newRow("keys") << QJsonObject{{"a\"b", 1}, {"é", 2}, {"", 3}, {"\n", 4}};
        QTest::newRow("nested") << QJsonObject{
            {"list", QJsonArray{1, "two", QJsonArray{}, QJsonObject{}, QJsonObject{{"x", QJsonArray{true}}}}},
            {"obj", QJsonObject{{"inner", QJsonObject{{"deep", 1.25}}}}}};

        // Long texts, with special characters around the writer's 4096-unit blocks.
        QString longText(20000, u'a');
        for (const qsizetype at : {0, 7, 8, 4095, 4096, 4097, 8191, 12000, 19999}) {
            longText[at] = u'"';
        }
        // The emoji is two UTF-16 units and replaces two, so the text stays 20000 units long and
        // the later quotes keep their positions.
        longText.replace(5000, 2, QStringLiteral("🙂"));
        longText.replace(4094, 2, QStringLiteral("🙂")); // a pair across a block end
        // The plain value has nothing to escape and spans 17 full blocks of 4096 units plus a rest
        // of 368.
        QTest::newRow("long") << QJsonObject{{"text", longText}, {"plain", QString(70000, u'x')}};
    }
    void sameTextAsQt() {
        QFETCH(QJsonObject, object);
        const QByteArray ours = OrloJsonWriter::compact(object);
        QCOMPARE(ours, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
};

QTEST_GUILESS_MAIN(TstOrloJsonWriter)
#include "tst_OrloJsonWriter.moc"
