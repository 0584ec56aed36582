// The kit singleton as views reach it from QML: translations, cleaning, formatting, symbols, palettes,
// fonts and haptics.

#include "platform/OrloFakeHaptics.h"
#include "QmlErrorGuard.h"
#include "records/OrloI18n.h"
#include "records/OrloPalette.h"
#include "records/OrloTextSanitizer.h"
#include "ui/kit/OrloKit.h"
#include "ui/kit/OrloSymbols.h"
#include "ui/OrloQuickSetup.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// The tests reach the kit by two routes: small QML objects built by make, whose properties are
// read back in C++, and direct calls to the static functions of OrloKit. The setup in initTestCase
// comes before any engine or font is created. Tests with a _data partner run once for each row it
// adds. The installed haptics backend is process-wide, so cleanup clears it after each run.
class tst_OrloKit : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the engines and fonts made below come
    // after the quick setup and with the guard installed.
    void initTestCase() {
        OrloQuickSetup::apply();
        QmlErrorGuard::install();
    }
    // Also runs after a failed check, so the fake from the haptics test cannot stay installed and
    // collect calls made by a later test.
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
    void fontsByDesignWeightAndSize_data();
    void fontsByDesignWeightAndSize();
    void fitScale_data();
    void fitScale();
    void glassPresetsByName();
    void pressKeysActOnceAndGoNoFurther_data();
    void pressKeysActOnceAndGoNoFurther();

private:
    std::unique_ptr<QObject> make(QQmlEngine &engine, const QByteArray &body);
};

// Wraps the body in a QtObject with the two imports, so a test writes just its properties and
// functions. Creation is synchronous, and bindings have their values when this returns. The caller
// owns the object and must keep the engine alive longer, which the tests do by declaring the
// engine first. The result is null when the body does not compile.
std::unique_ptr<QObject> tst_OrloKit::make(QQmlEngine &engine, const QByteArray &body) {
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Ovalin\nQtObject {\n" + body + "\n}\n", QUrl());
    std::unique_ptr<QObject> o(c.create());
    // Just the null pointer reaches the caller, so the reason is printed here.
    if (!o)
        qWarning("%s", qPrintable(c.errorString()));
    return o;
}

// Each property binding calls one service, so a single object shows that the calls resolve from
// QML and that their results convert to QML types.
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
    // A key without a translation comes back unchanged, whatever the language.
    QCOMPARE(o->property("unknown").toString(), QStringLiteral("no such key"));
    QCOMPARE(o->property("clean").toString(),
             OrloTextSanitizer::cleanForDisplay(QStringLiteral("<orlo a=1>Hi</orlo>\n\n\n\nthere ")));
    QCOMPARE(o->property("stamp").toString(), QString());
    // Units step by 1024: 1572864 / (1024 * 1024) = 1.5.
    QCOMPARE(o->property("size").toString(), QStringLiteral("1.5 MB"));
    // A symbol name becomes a single character from the private use area, to be drawn with the
    // symbol font. An unknown name gives an empty string, as the next check shows.
    QCOMPARE(o->property("glyph").toString(), QString(QChar(0xe5d2)));
    QCOMPARE(o->property("noGlyph").toString(), QString());
    QVERIFY(o->property("dark").toBool());
    // The name was passed as " LIGHT ", so surrounding spaces and capitals must not lead to the
    // dark palette.
    QVERIFY(!o->property("light").toBool());
    QCOMPARE(o->property("accent").value<QColor>(), OrloPalette::lightPalette().accentBlue);
    // A plain property on the QML side, but a function on the C++ palette.
    QCOMPARE(o->property("cta").value<QColor>(), OrloPalette::darkPalette().primaryCtaBg());
    QCOMPARE(o->property("systemFamily").toString(), QStringLiteral("Inter"));
    QCOMPARE(o->property("roundedFamily").toString(), QStringLiteral("Quicksand"));
    QCOMPARE(o->property("symbolFamily").toString(), QStringLiteral("Material Icons"));
}

// Two objects from separate components on one engine must see the same kit, so state held in it is
// shared by the views of that engine.
void tst_OrloKit::oneInstancePerEngine() {
    QQmlEngine engine;
    auto a = make(engine, "property var kit: OrloKit");
    auto b = make(engine, "property var kit: OrloKit");
    QVERIFY(a && b);
    QObject *ka = a->property("kit").value<QObject *>();
    // Rules out null, which would otherwise make the comparison below hold for two missing
    // objects.
    QVERIFY(qobject_cast<OrloKit *>(ka));
    QCOMPARE(ka, b->property("kit").value<QObject *>());
}

// The values column holds JavaScript source, so a text value carries its own quotes. The expected
// text is built from the current English string, and rewording that string leaves the rows valid.
void tst_OrloKit::placeholdersTakeQmlValues_data() {
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("expected");
    const QString en = OrloI18n::t(QStringLiteral("video_limit_exceeded_fmt"), QStringLiteral("en"));
    // Without a placeholder in the string the rows would all expect the same unchanged text and
    // prove nothing about filling it in.
    QVERIFY(en.contains(QStringLiteral("{0}")));
    // Works on a copy, because QString::replace changes the string it is called on and en is
    // needed again for the later rows.
    auto with = [&](const QString &v) {
        return QString(en).replace(QStringLiteral("{0}"), v);
    };
    QTest::newRow("text") << QByteArray(R"(["50 MB"])") << with(QStringLiteral("50 MB"));
    // A whole number must come out as "3", without a decimal part, although QML numbers may arrive
    // as doubles.
    QTest::newRow("whole number") << QByteArray("[3]") << with(QStringLiteral("3"));
    QTest::newRow("fraction") << QByteArray("[2.5]") << with(QStringLiteral("2.5"));
    QTest::newRow("boolean") << QByteArray("[true]") << with(QStringLiteral("true"));
    QTest::newRow("no value keeps the placeholder") << QByteArray("[]") << en;
}

// The array is pasted into the QML source as a literal, so the conversion from a JavaScript array
// to the C++ argument is part of what is checked.
void tst_OrloKit::placeholdersTakeQmlValues() {
    QFETCH(QByteArray, values);
    QFETCH(QString, expected);
    QQmlEngine engine;
    auto o = make(engine,
                  "property string text: OrloKit.tf(\"video_limit_exceeded_fmt\", \"en\", " + values + ")");
    QVERIFY(o);
    QCOMPARE(o->property("text").toString(), expected);
}

// The argument is a double because that is what QML passes. Zero, negative, NaN and infinite sizes
// all read "0 MB", while a small positive size such as 100 bytes is raised to "1 KB" instead of
// showing zero.
void tst_OrloKit::byteSizesFromQmlNumbers_data() {
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0 MB");
    QTest::newRow("negative") << -5.0 << QStringLiteral("0 MB");
    QTest::newRow("under a KiB") << 100.0 << QStringLiteral("1 KB");
    QTest::newRow("KiB") << 2048.0 << QStringLiteral("2 KB");
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("0 MB");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("0 MB");
    // Too large for a signed 64-bit integer, and converting such a double is undefined in C++, so
    // the size has to be limited first. The expected text comes from the same function with
    // 9.2e18, a value that still fits.
    QTest::newRow("beyond 64 bits") << 1e30 << OrloKit::formatByteSize(9.2e18);
}

void tst_OrloKit::byteSizesFromQmlNumbers() {
    QFETCH(double, bytes);
    QFETCH(QString, expected);
    QCOMPARE(OrloKit::formatByteSize(bytes), expected);
}

// The language code is matched exactly. "VI" and "vi-VN" get the English text just as "ja" or an
// empty code does, so callers must pass the bare lower-case code.
void tst_OrloKit::inlineTextPicksTheVietnameseTwinOnlyForVi() {
    QCOMPARE(OrloKit::inlineText(QStringLiteral("vi"), QStringLiteral("Pin"), QStringLiteral("Ghim phiên")),
             QStringLiteral("Ghim phiên"));
    for (const char *lang : {"en", "ja", "", "VI", "vi-VN"})
        QCOMPARE(
            OrloKit::inlineText(QString::fromLatin1(lang), QStringLiteral("Pin"), QStringLiteral("Ghim")),
            QStringLiteral("Pin"));
}

// The fake is installed before the QML function runs, and the test keeps its own shared pointer to
// read the records afterwards. Selection feedback is counted apart from the impacts.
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
    // The order matches the calls in tapAll, so two swapped methods would be noticed.
    QCOMPARE(fake->impacts, (QList<I>{I::Light, I::Medium, I::Soft}));
    QCOMPARE(fake->selections, 1);
}

// An object that refers to the kit is created first, so the kit exists when the substitutes are
// read. QFont stores substitute names in lower case, hence the spelling here, and it tries them in
// order: CJK before emoji.
void tst_OrloKit::textFamiliesFallBackToCjkAndEmoji() {
    QQmlEngine engine;
    auto o = make(engine, "property var kit: OrloKit");
    QVERIFY(o);
    const QStringList expected{QStringLiteral("noto sans cjk jp"), QStringLiteral("noto color emoji")};
    QCOMPARE(QFont::substitutes(QStringLiteral("Inter")), expected);
    QCOMPARE(QFont::substitutes(QStringLiteral("Quicksand")), expected);
}

// Rounded light and medium are families of their own, while regular and bold share the plain
// family name. A design that is not one of the known words is taken as a family name, as the last
// row shows.
void tst_OrloKit::fontsByDesignWeightAndSize_data() {
    QTest::addColumn<QString>("design");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("family");
    QTest::newRow("system") << "system" << int(QFont::Medium) << "Inter";
    QTest::newRow("rounded light") << "rounded" << int(QFont::Light) << "Quicksand Light";
    QTest::newRow("rounded regular") << "rounded" << int(QFont::Normal) << "Quicksand";
    QTest::newRow("rounded medium") << "rounded" << int(QFont::Medium) << "Quicksand Medium";
    QTest::newRow("rounded bold") << "rounded" << int(QFont::Bold) << "Quicksand";
    QTest::newRow("symbols") << "symbol" << int(QFont::DemiBold) << "Material Icons";
    QTest::newRow("a family by name") << "Noto Sans CJK JP" << int(QFont::Normal) << "Noto Sans CJK JP";
}

void tst_OrloKit::fontsByDesignWeightAndSize() {
    QFETCH(QString, design);
    QFETCH(int, weight);
    QFETCH(QString, family);
    // The size has a fraction on purpose: QFont pixel sizes are whole numbers, so 12.2 has to be
    // carried as points. At 96 dpi it becomes 9.15 points, and 9.15 * 96 / 72 is 12.2 again.
    const QFont f = OrloKit::font(design, 12.2, weight);
    QCOMPARE(f.family(), family);
    // The requested weight is kept even where the family name already names one, as in "Quicksand
    // Light".
    QCOMPARE(f.weight(), QFont::Weight(weight));
    // The fractional size survives (as points at the screen's resolution).
    const double px = f.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
    // Symbols are drawn larger or smaller than text by a fixed factor, so their expected size is
    // scaled by the kit's own constant.
    const double expected = design == QLatin1String("symbol") ? 12.2 * OrloKit::kSymbolScale : 12.2;
    QVERIFY2(qAbs(px - expected) < 1e-6, qPrintable(QString::number(px)));
}

void tst_OrloKit::fitScale_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("widthFactor"); // available width as a share of the natural width
    QTest::addColumn<double>("expected");    // -1: strictly between the minimum and 1
    QTest::newRow("fits") << "Settings" << 1.2 << 1.0;
    QTest::newRow("exactly") << "Settings" << 1.0 << 1.0;
    QTest::newRow("shrinks a little") << "Settings" << 0.9 << -1.0;
    // Half the width would call for a scale of 0.5, but the result stops at the minimum; what
    // still does not fit is left for the caller to handle.
    QTest::newRow("at most to the minimum") << "Settings" << 0.5 << 0.78;
    QTest::newRow("no room") << "Settings" << 0.0 << 0.78;
    // The natural width is 0 here, so dividing available by natural width would be 0 / 0. Empty
    // text counts as fitting and gives 1, not the minimum.
    QTest::newRow("empty text") << "" << 0.0 << 1.0;
}

// The available width is derived from the measured one, so the rows do not depend on the metrics
// of the font. With a natural width of 50 and a factor of 0.9, 45 is available and the scale must
// be 45 / 50 = 0.9.
void tst_OrloKit::fitScale() {
    QFETCH(QString, text);
    QFETCH(double, widthFactor);
    QFETCH(double, expected);
    const QFont f = OrloKit::font(QStringLiteral("rounded"), 12.2, QFont::Bold);
    const double natural = QFontMetricsF(f).horizontalAdvance(text);
    const double scale = OrloKit::fitScale(text, f, natural * widthFactor, 0.78);
    if (expected < 0) {
        QVERIFY(scale > 0.78 && scale < 1.0);
        QVERIFY(qAbs(scale - widthFactor) < 1e-9);
    } else {
        QCOMPARE(scale, expected);
    }
}

// An unknown preset gives an object without keys. Object.keys throws on null or undefined, which
// would leave the empty property false, so the last check also shows that an object came back.
void tst_OrloKit::glassPresetsByName() {
    QQmlEngine engine;
    auto o = make(engine, R"(
        property var pill: OrloKit.glassPreset("statusPill")
        property var none: OrloKit.glassPreset("nothing")
        property string shape: pill.shape
        property real tint: pill.tintOpacity
        property bool empty: Object.keys(none).length === 0
    )");
    QVERIFY(o);
    QCOMPARE(o->property("shape").toString(), QStringLiteral("capsule"));
    QCOMPARE(o->property("tint").toDouble(), 0.05);
    QVERIFY(o->property("empty").toBool());
}

// A focused control's Keys handler as the kit's controls write it, inside an item that counts what
// reaches it: a press key acts once however long it is held and stops there; any other key goes on.
void tst_OrloKit::pressKeysActOnceAndGoNoFurther_data() {
    // Each row sends three press events. A press key acts on the first and takes the repeats as
    // well, giving 1 and 0. Another key is refused three times, giving 0 and 3.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("acts");
    QTest::addColumn<int>("reachesParent");
    QTest::newRow("Space") << int(Qt::Key_Space) << 1 << 0;
    QTest::newRow("Return") << int(Qt::Key_Return) << 1 << 0;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << 1 << 0;
    QTest::newRow("Select") << int(Qt::Key_Select) << 1 << 0;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0 << 3;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << 3;
}

void tst_OrloKit::pressKeysActOnceAndGoNoFurther() {
    QFETCH(int, key);
    QFETCH(int, acts);
    QFETCH(int, reachesParent);
    QQmlEngine engine;
    QQmlComponent c(&engine);
    // A key event that a Keys handler does not accept travels on to the parent item, where the
    // outer handler counts it. takePressKey therefore has two duties: accept press keys including
    // repeats, and return true for the first press alone.
    c.setData(R"(
import QtQuick
import Ovalin
Item {
    property int acts: 0
    property int reached: 0
    width: 100; height: 100
    Keys.onPressed: event => reached += 1
    Item {
        objectName: "control"
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            if (OrloKit.takePressKey(event))
                parent.acts += 1
        }
    }
}
)",
              QUrl());
    std::unique_ptr<QObject> root(c.create());
    QVERIFY2(root, qPrintable(c.errorString()));
    QQuickWindow window;
    auto *item = qobject_cast<QQuickItem *>(root.get());
    // This sets the visual parent and leaves ownership with root. The window is declared after
    // root, so it is destroyed first.
    item->setParentItem(window.contentItem());
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem *control = item->findChild<QQuickItem *>(QStringLiteral("control"));
    QVERIFY(control);
    control->forceActiveFocus();
    // Key events sent to a window go to its active focus item, so nothing may be sent before the
    // control has focus.
    QTRY_VERIFY(control->hasActiveFocus());
    // Held down: the first press and two auto-repeats, then the release.
    for (int i = 0; i < 3; ++i) {
        // The last argument is the auto-repeat flag: false for the first press, true for the next
        // two.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), i > 0);
        // sendEvent delivers before it returns, so the counters can be read below without waiting.
        QGuiApplication::sendEvent(&window, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &release);
    QCOMPARE(item->property("acts").toInt(), acts);
    QCOMPARE(item->property("reached").toInt(), reachesParent);
}

QTEST_MAIN(tst_OrloKit)
#include "tst_OrloKit.moc"
