/*
 * Checks colour parsing from hex, the choice between the light and dark palettes, single palette
 * colours, and the text form of two enums. A theme string and the system scheme go into the
 * resolver, which yields a dark flag or a whole palette. The palettes are then compared with
 * literal hex values, so a deliberate colour change has to be made here too. No test keeps state
 * for another.
 */
#include "records/OrloAppTheme.h"
#include "records/OrloColor.h"
#include "records/OrloLegalMode.h"
#include "records/OrloPalette.h"
#include "records/OrloThemeResolver.h"

#include <QMetaProperty>
#include <QtTest>

class TstOrloPalette : public QObject {
    Q_OBJECT
private slots:
    void colorFromHex() {
        // The top byte is ignored: FF and 00 in front of C97028 give the same colour. Opacity
        // comes from the second argument and is full without it.
        QCOMPARE(orloColorFromHex(0xFFC97028), orloColorFromHex(0x00C97028));
        const QColor c = orloColorFromHex(0xC97028, 0.5);
        QCOMPARE(c.red(), 0xC9);
        QCOMPARE(c.green(), 0x70);
        QCOMPARE(c.blue(), 0x28);
        // QColor stores alpha as an integer, so 0.5 does not come back exactly and needs a
        // tolerance.
        QVERIFY(qAbs(c.alphaF() - 0.5) < 0.01);
        QCOMPARE(orloColorFromHex(0x123456).alphaF(), 1.0f);
    }

    void isDark_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        // Blanks and case are dropped before matching. An explicit theme beats the system scheme;
        // the empty and unknown strings below fall back to it.
        QTest::newRow("Dark with blanks, light system") << "  Dark " << false << true;
        QTest::newRow("LIGHT, dark system") << "LIGHT" << true << false;
        QTest::newRow("system follows dark") << "system" << true << true;
        QTest::newRow("system follows light") << "system" << false << false;
        QTest::newRow("empty follows") << "" << true << true;
        QTest::newRow("unknown follows") << "sepia" << false << false;
    }
    void isDark() {
        QFETCH(QString, theme);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        const auto scheme = systemDark ? OrloColorScheme::dark : OrloColorScheme::light;
        QCOMPARE(OrloThemeResolver::isDark(theme, scheme), dark);
        // The flag and the chosen palette come from two calls that have to agree for each row.
        QCOMPARE(OrloThemeResolver::palette(theme, scheme).isDark, dark);
    }

    void palettes() {
        const OrloPalette d = OrloThemeResolver::palette("dark", OrloColorScheme::light);
        QVERIFY(d.isDark);
        QCOMPARE(d.bgPrimary, orloColorFromHex(0x000000));
        const OrloPalette &l = OrloPalette::lightPalette();
        QVERIFY(!l.isDark);
        QCOMPARE(l.accentBlue, orloColorFromHex(0xC97028));
        QCOMPARE(d.accentBlue, orloColorFromHex(0xE89B5B));
        QCOMPARE(l.bgGlass, orloColorFromHex(0xFFFFFF, 0.88));
        QCOMPARE(d.borderSubtle, orloColorFromHex(0xFFFFFF, 0.09));
        // The extra parentheses keep the commas inside the braces from being read as macro
        // arguments.
        QCOMPARE(l.brandGradientColors(),
                 (QList<QColor>{orloColorFromHex(0x0C090B), orloColorFromHex(0x3D2A1F),
                                orloColorFromHex(0xB86224)}));
        QCOMPARE(d.brandGradientColors().size(), 3);
        QCOMPARE(l.borderStrong(), orloColorFromHex(0xD1D1D6));
        QCOMPARE(d.borderStrong(), orloColorFromHex(0xE89B5B, 0.28));
        // The strong border differs in kind, not just in shade: an opaque blue-grey (hue 240) in
        // light, the orange accent (hue about 27) at 0.28 opacity in dark.
        QVERIFY(l.borderStrong().hue() != d.borderStrong().hue());
        QCOMPARE(d.dangerSoftBg(), orloColorFromHex(0xE57384, 0.14));
        QCOMPARE(l.primaryCtaText(), orloColorFromHex(0xFFFFFF));
        QVERIFY(!(l == d));
    }

    void readableAsProperties() {
        // QML reads the palette through the gadget's properties.
        const QMetaObject &mo = OrloPalette::staticMetaObject;
        const OrloPalette &d = OrloPalette::darkPalette();
        // Properties are looked up by name at run time, so a renamed one gives index -1 here
        // instead of a compile error.
        const int idx = mo.indexOfProperty("primaryCtaBg");
        QVERIFY(idx >= 0);
        QCOMPARE(mo.property(idx).readOnGadget(&d).value<QColor>(), orloColorFromHex(0xE89B5B));
        QCOMPARE(mo.property(mo.indexOfProperty("textPrimary")).readOnGadget(&d).value<QColor>(),
                 orloColorFromHex(0xFAF5F2));
        // A lower bound, so new properties can be added without touching this test.
        QVERIFY(mo.propertyCount() >= 31);
    }

    void enums() {
        QCOMPARE(OrloAppThemes::rawValue(OrloAppTheme::dark), QStringLiteral("dark"));
        QCOMPARE(OrloAppThemes::fromRawValue("dark"), std::optional<OrloAppTheme>(OrloAppTheme::dark));
        // Raw values match exactly, unlike the theme strings given to the resolver, where "  Dark
        // " is accepted.
        QVERIFY(!OrloAppThemes::fromRawValue("Dark"));
        QCOMPARE(OrloAppThemes::allCases.size(), size_t(3));
        QCOMPARE(OrloAppThemes::allCases[0], OrloAppTheme::system);
        QCOMPARE(OrloLegalModes::id(OrloLegalMode::licenses), QStringLiteral("licenses"));
        QCOMPARE(OrloLegalModes::fromRawValue("privacy"),
                 std::optional<OrloLegalMode>(OrloLegalMode::privacy));
        QVERIFY(!OrloLegalModes::fromRawValue("Terms"));
    }
};

QTEST_GUILESS_MAIN(TstOrloPalette)
#include "tst_OrloPalette.moc"
