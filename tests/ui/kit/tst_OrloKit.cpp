// The kit singleton as views reach it from QML: translations, cleaning, formatting, symbols, palettes,
// fonts and haptics.

#include "platform/OrloFakeHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloPalette.h"
#include "records/OrloTextSanitizer.h"
#include "ui/kit/OrloKit.h"
#include "ui/kit/OrloSymbols.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

extern void qml_register_types_Ovalin();

class tst_OrloKit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qml_register_types_Ovalin(); }
    void cleanup() { OrloHaptics::setCurrent(nullptr); }

    void qmlReachesEveryService();
    void oneInstancePerEngine();
    void placeholdersTakeQmlValues_data();
    void placeholdersTakeQmlValues();
    void byteSizesFromQmlNumbers_data();
    void byteSizesFromQmlNumbers();
    void inlineTextPicksTheVietnameseTwinOnlyForVi();
    void hapticsGoToTheInstalledBackend();
    void textFamiliesFallBackToCjkAndEmoji();

private:
    std::unique_ptr<QObject> make(QQmlEngine &engine, const QByteArray &body);
};

std::unique_ptr<QObject> tst_OrloKit::make(QQmlEngine &engine, const QByteArray &body) {
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Ovalin\nQtObject {\n" + body + "\n}\n", QUrl());
    std::unique_ptr<QObject> o(c.create());
    if (!o)
        qWarning("%s", qPrintable(c.errorString()));
    return o;
}

void tst_OrloKit::qmlReachesEveryService() {
    QQmlEngine engine;
    auto o = make(engine, R"(
        property string session: OrloKit.t("Session", "ja")
        property string unknown: OrloKit.t("no such key", "de")
        property string clean: OrloKit.cleanForDisplay("<orlo a=1>Hi</orlo>\n\n\n\nthere ")
        property string stamp: OrloKit.formatTimestamp(0)
        property string size: OrloKit.formatByteSize(1572864)
        property string glyph: OrloKit.symbol("line.3.horizontal")
        property string noGlyph: OrloKit.symbol("no.such.symbol")
        property bool dark: OrloKit.paletteFor("dark").isDark
        property bool light: OrloKit.paletteFor(" LIGHT ").isDark
        property color accent: OrloKit.paletteFor("light").accentBlue
        property color cta: OrloKit.paletteFor("dark").primaryCtaBg
        property string systemFamily: OrloKit.systemFamily
        property string roundedFamily: OrloKit.roundedFamily
        property string symbolFamily: OrloKit.symbolFamily
    )");
    QVERIFY(o);
    QCOMPARE(o->property("session").toString(), OrloI18n::t(QStringLiteral("Session"), QStringLiteral("ja")));
    QCOMPARE(o->property("unknown").toString(), QStringLiteral("no such key"));
    QCOMPARE(o->property("clean").toString(),
             OrloTextSanitizer::cleanForDisplay(QStringLiteral("<orlo a=1>Hi</orlo>\n\n\n\nthere ")));
    QCOMPARE(o->property("stamp").toString(), QString());
    QCOMPARE(o->property("size").toString(), QStringLiteral("1.5 MB"));
    QCOMPARE(o->property("glyph").toString(), QString(QChar(0xe5d2)));
    QCOMPARE(o->property("noGlyph").toString(), QString());
    QVERIFY(o->property("dark").toBool());
    QVERIFY(!o->property("light").toBool());
    QCOMPARE(o->property("accent").value<QColor>(), OrloPalette::lightPalette().accentBlue);
    QCOMPARE(o->property("cta").value<QColor>(), OrloPalette::darkPalette().primaryCtaBg());
    QCOMPARE(o->property("systemFamily").toString(), QStringLiteral("Inter"));
    QCOMPARE(o->property("roundedFamily").toString(), QStringLiteral("Quicksand"));
    QCOMPARE(o->property("symbolFamily").toString(), QStringLiteral("Material Icons"));
}

void tst_OrloKit::oneInstancePerEngine() {
    QQmlEngine engine;
    auto a = make(engine, "property var kit: OrloKit");
    auto b = make(engine, "property var kit: OrloKit");
    QVERIFY(a && b);
    QObject *ka = a->property("kit").value<QObject *>();
    QVERIFY(qobject_cast<OrloKit *>(ka));
    QCOMPARE(ka, b->property("kit").value<QObject *>());
}

void tst_OrloKit::placeholdersTakeQmlValues_data() {
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("expected");
    const QString en = OrloI18n::t(QStringLiteral("video_limit_exceeded_fmt"), QStringLiteral("en"));
    QVERIFY(en.contains(QStringLiteral("{0}")));
    auto with = [&](const QString &v) {
        return QString(en).replace(QStringLiteral("{0}"), v);
    };
    QTest::newRow("text") << QByteArray(R"(["50 MB"])") << with(QStringLiteral("50 MB"));
    QTest::newRow("whole number") << QByteArray("[3]") << with(QStringLiteral("3"));
    QTest::newRow("fraction") << QByteArray("[2.5]") << with(QStringLiteral("2.5"));
    QTest::newRow("boolean") << QByteArray("[true]") << with(QStringLiteral("true"));
    QTest::newRow("no value keeps the placeholder") << QByteArray("[]") << en;
}

void tst_OrloKit::placeholdersTakeQmlValues() {
    QFETCH(QByteArray, values);
    QFETCH(QString, expected);
    QQmlEngine engine;
    auto o = make(engine,
                  "property string text: OrloKit.tf(\"video_limit_exceeded_fmt\", \"en\", " + values + ")");
    QVERIFY(o);
    QCOMPARE(o->property("text").toString(), expected);
}

void tst_OrloKit::byteSizesFromQmlNumbers_data() {
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0 MB");
    QTest::newRow("negative") << -5.0 << QStringLiteral("0 MB");
    QTest::newRow("under a KiB") << 100.0 << QStringLiteral("1 KB");
    QTest::newRow("KiB") << 2048.0 << QStringLiteral("2 KB");
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("0 MB");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("0 MB");
    QTest::newRow("beyond 64 bits") << 1e30 << OrloKit::formatByteSize(9.2e18);
}

void tst_OrloKit::byteSizesFromQmlNumbers() {
    QFETCH(double, bytes);
    QFETCH(QString, expected);
    QCOMPARE(OrloKit::formatByteSize(bytes), expected);
}

void tst_OrloKit::inlineTextPicksTheVietnameseTwinOnlyForVi() {
    QCOMPARE(OrloKit::inlineText(QStringLiteral("vi"), QStringLiteral("Pin"), QStringLiteral("Ghim phiên")),
             QStringLiteral("Ghim phiên"));
    for (const char *lang : {"en", "ja", "", "VI", "vi-VN"})
        QCOMPARE(
            OrloKit::inlineText(QString::fromLatin1(lang), QStringLiteral("Pin"), QStringLiteral("Ghim")),
            QStringLiteral("Pin"));
}

void tst_OrloKit::hapticsGoToTheInstalledBackend() {
    auto fake = std::make_shared<OrloFakeHaptics>();
    OrloHaptics::setCurrent(fake);
    QQmlEngine engine;
    auto o = make(engine, R"(
        function tapAll() {
            OrloKit.lightImpact(); OrloKit.mediumImpact(); OrloKit.softImpact(); OrloKit.selectionChanged()
        })");
    QVERIFY(o);
    QVERIFY(QMetaObject::invokeMethod(o.get(), "tapAll"));
    using I = OrloHaptics::Impact;
    QCOMPARE(fake->impacts, (QList<I>{I::Light, I::Medium, I::Soft}));
    QCOMPARE(fake->selections, 1);
}

void tst_OrloKit::textFamiliesFallBackToCjkAndEmoji() {
    QQmlEngine engine;
    auto o = make(engine, "property var kit: OrloKit");
    QVERIFY(o);
    const QStringList expected{QStringLiteral("noto sans cjk jp"), QStringLiteral("noto color emoji")};
    QCOMPARE(QFont::substitutes(QStringLiteral("Inter")), expected);
    QCOMPARE(QFont::substitutes(QStringLiteral("Quicksand")), expected);
}

QTEST_MAIN(tst_OrloKit)
#include "tst_OrloKit.moc"
