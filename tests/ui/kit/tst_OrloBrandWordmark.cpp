// The wordmark: the star's outline, the jewel's colour and glow, and the painted gradient word.

#include "ViewDriver.h"

#include "records/OrloColor.h"
#include "records/OrloPalette.h"
#include "ui/kit/Orlo4PointStarShape.h"
#include "ui/kit/OrloGradientTextItem.h"
#include "ui/kit/OrloStarJewelItem.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Names for the jewel's colours that do not depend on a palette, so a data row can state its
// result without choosing one. Warm stands for the connected, idle jewel.
enum class Expect { Red, Amber, Accent, Muted, Warm };

// Turns a row's expectation into the colour of the given palette.
QColor expected(Expect e, const OrloPalette &p) {
    switch (e) {
    case Expect::Red:
        return p.accentRed;
    case Expect::Amber:
        return p.accentAmber;
    case Expect::Accent:
        return p.accentBlue;
    case Expect::Muted:
        return p.textMuted;
    case Expect::Warm:
        break;
    }
    // Warm leaves the switch because it depends on the theme: a fixed colour on the dark palette
    // and accentBlue on the light one, where it equals Accent.
    return p.isDark ? orloColorFromHex(0xFDBA74) : p.accentBlue;
}

// The control point of a quadratic curve stored by QPainterPath as a cubic one.
QPointF quadControl(const QPointF &from, const QPointF &firstCubicControl) {
    // A quadratic curve becomes a cubic whose first control point lies two thirds of the way to
    // the quadratic one, so a factor of 1.5 undoes it. From (10, 0) with control (11.2, 3.8) the
    // path stores about (10.8, 2.533), and this gives (11.2, 3.8) back.
    return from + (firstCubicControl - from) * 1.5;
}

// Counts the pixels in the area that differ from the background. QRect's bottom and right are its
// last row and column, hence the inclusive loops. The area must lie within the image, as the
// bounds are not checked here.
int coloured(const QImage &img, const QRect &area, const QColor &background) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixelColor(x, y).rgb() != background.rgb();
    }
    return n;
}

} // namespace

// Lets the enum travel through a QTest data column. The macro has to stand outside any namespace
// and before the first use of the column type.
Q_DECLARE_METATYPE(Expect)

class tst_OrloBrandWordmark : public QObject {
    Q_OBJECT
private slots:
    void starOutline();
    void starIsSquareAndCentred_data();
    void starIsSquareAndCentred();
    void jewelColour_data();
    void jewelColour();
    void glowStrength();
    void wordmarkDrawsGradientWordAndGlow();
    void gradientWordMeasuresOnlyItsOwnFont();
};

void tst_OrloBrandWordmark::starOutline() {
    // A 20 x 10 rectangle: radius 5 around (10, 5), control points 1.2 from the centre.
    const QPainterPath p = Orlo4PointStarShape::path(QRectF(0, 0, 20, 10));
    QCOMPARE(p.elementCount(), 1 + 4 * 3); // a start and four curves
    QCOMPARE(QPointF(p.elementAt(0)), QPointF(10, 0));
    const QList<QPointF> tips{{15, 5}, {10, 10}, {5, 5}, {10, 0}};
    // One control per curve, in the order of the tips: clockwise from the top, each shifted 1.2 in
    // x and in y from the centre (10, 5).
    const QList<QPointF> controls{{11.2, 3.8}, {11.2, 6.2}, {8.8, 6.2}, {8.8, 3.8}};
    QPointF from(10, 0);
    for (int i = 0; i < 4; ++i) {
        // Element 0 is the start, then each curve takes three elements: two control points and its
        // end. Curve 1 therefore sits at 4 to 6, with its first control at 4 and its end at 6.
        const QPointF c1 = p.elementAt(1 + 3 * i);
        const QPointF end = p.elementAt(3 + 3 * i);
        QCOMPARE(end, tips[i]);
        const QPointF q = quadControl(from, c1);
        // An absolute tolerance, since the two thirds and the factor 1.5 do not cancel exactly in
        // floating point.
        QVERIFY2(qAbs(q.x() - controls[i].x()) < 1e-9 && qAbs(q.y() - controls[i].y()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2").arg(q.x()).arg(q.y())));
        from = end;
    }
    // A rectangle without width leaves no radius, and the result is an empty path, not four curves
    // of zero length.
    QVERIFY(Orlo4PointStarShape::path(QRectF(0, 0, 0, 10)).isEmpty());
}

void tst_OrloBrandWordmark::starIsSquareAndCentred_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("square") << QRectF(0, 0, 11, 11);
    QTest::newRow("wide") << QRectF(3, 4, 40, 10);
    QTest::newRow("tall") << QRectF(-5, 0, 8, 30);
}

void tst_OrloBrandWordmark::starIsSquareAndCentred() {
    QFETCH(QRectF, rect);
    const QRectF box = Orlo4PointStarShape::path(rect).boundingRect();
    // The shorter side sets the size and the star stays in the middle: the wide row, 40 x 10 at
    // (3, 4), must give a 10 x 10 box around (23, 9).
    const double side = qMin(rect.width(), rect.height());
    QVERIFY(qAbs(box.width() - side) < 1e-9 && qAbs(box.height() - side) < 1e-9);
    QVERIFY(qAbs(box.center().x() - rect.center().x()) < 1e-9);
    QVERIFY(qAbs(box.center().y() - rect.center().y()) < 1e-9);
}

// The rows fix the order of the rules: recording beats everything it is paired with, a busy word
// beats speaking, and speaking, by flag or by state word, beats being offline. State words match
// in any letter case but are not trimmed, so " thinking " and "speaking " fall through to the
// later rules.
void tst_OrloBrandWordmark::jewelColour_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("speaking");
    QTest::addColumn<Expect>("expect");
    QTest::newRow("recording wins over speaking and offline")
        << false << false << "speaking" << true << true << Expect::Red;
    QTest::newRow("recording while thinking") << true << true << "thinking" << true << false << Expect::Red;
    QTest::newRow("thinking") << false << true << "thinking" << false << false << Expect::Amber;
    QTest::newRow("Processing, capitalised")
        << false << true << "Processing" << false << false << Expect::Amber;
    QTest::newRow("BUSY while speaking") << true << true << "BUSY" << false << true << Expect::Amber;
    QTest::newRow("busy word with blanks matches nothing")
        << false << true << " thinking " << false << false << Expect::Warm;
    QTest::newRow("reply playing while offline")
        << false << false << "idle" << false << true << Expect::Accent;
    QTest::newRow("PC speaking") << true << true << "Speaking" << false << false << Expect::Accent;
    QTest::newRow("speaking with blanks is not speaking")
        << false << false << "speaking " << false << false << Expect::Muted;
    QTest::newRow("offline and idle") << true << false << "idle" << false << false << Expect::Muted;
    QTest::newRow("connected idle, dark: warm") << true << true << "idle" << false << false << Expect::Warm;
    QTest::newRow("connected idle, light: accent")
        << false << true << "idle" << false << false << Expect::Warm;
}

void tst_OrloBrandWordmark::jewelColour() {
    QFETCH(bool, dark);
    QFETCH(bool, connected);
    QFETCH(QString, state);
    QFETCH(bool, recording);
    QFETCH(bool, speaking);
    QFETCH(Expect, expect);
    const OrloPalette &p = dark ? OrloPalette::darkPalette() : OrloPalette::lightPalette();
    QCOMPARE(OrloStarJewelItem::jewelColor(p, connected, state, recording, speaking), expected(expect, p));
}

void tst_OrloBrandWordmark::glowStrength() {
    QCOMPARE(OrloStarJewelItem::glowOpacity(true), 0.45);
    QCOMPARE(OrloStarJewelItem::glowOpacity(false), 0.12);
    // On the dark palette the connected idle jewel and a busy one look alike; on the light one they differ.
    const OrloPalette &d = OrloPalette::darkPalette();
    // This ties the fixed dark colour in expected() to the dark palette's accentAmber: changing
    // one without the other breaks this check.
    QCOMPARE(OrloStarJewelItem::jewelColor(d, true, "idle", false, false),
             OrloStarJewelItem::jewelColor(d, true, "thinking", false, false));
    const OrloPalette &l = OrloPalette::lightPalette();
    QVERIFY(OrloStarJewelItem::jewelColor(l, true, "idle", false, false) !=
            OrloStarJewelItem::jewelColor(l, true, "thinking", false, false));
}

void tst_OrloBrandWordmark::wordmarkDrawsGradientWordAndGlow() {
    ViewDriver d; // the software renderer: whatever shows here is painted, not an effect
    d.setDark(true);
    QVERIFY2(d.load(QStringLiteral("OrloBrandWordmarkView"),
                    {{"connected", true}, {"serverState", "thinking"}}, {160, 40}),
             qPrintable(d.errors()));
    // The state given as a view property has to come through to the jewel: "thinking" while
    // connected is amber.
    QCOMPARE(d.view()->property("jewelColor").value<QColor>(), OrloPalette::darkPalette().accentAmber);
    QCOMPARE(d.find(QStringLiteral("greetingWord"))->property("color").value<QColor>(), QColor("#C8C0BD"));

    // RGB32 has no alpha, so comparing pixels compares colours alone. The grabbed image is in
    // device pixels, which is why scene coordinates are multiplied by dpr from here on.
    const QImage img = d.grab().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = img.devicePixelRatio();
    const QColor bg = OrloPalette::darkPalette().bgPrimary;

    // The word's letters run through the three brand colours from left to right.
    QQuickItem *word = d.find(QStringLiteral("personaWord"));
    const QRectF wr = word->mapRectToScene(QRectF(0, 0, word->width(), word->height()));
    // Averages red minus blue over the letters in a vertical slice of the word, with from and to
    // as fractions of its width. Background pixels and those with a value of 120 or less are
    // skipped, as dim edge pixels are mixed with the background and would blur the result. A slice
    // without letters gives -1, which the check for zero or more catches.
    auto meanRed = [&](double from, double to) {
        double sum = 0;
        int n = 0;
        for (int y = int(wr.top() * dpr); y < int(wr.bottom() * dpr); ++y) {
            for (int x = int((wr.left() + wr.width() * from) * dpr);
                 x < int((wr.left() + wr.width() * to) * dpr); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.rgb() != bg.rgb() && c.value() > 120) {
                    sum += c.redF() - c.blueF();
                    ++n;
                }
            }
        }
        return n ? sum / n : -1.0;
    };
    // The outer 30 percent on each side are compared, so the middle of the gradient does not level
    // out the difference.
    const double left = meanRed(0.0, 0.3);
    const double right = meanRed(0.7, 1.0);
    QVERIFY2(left >= 0 && right >= 0, "no letters drawn");
    QVERIFY2(right > left + 0.05,
             qPrintable(QStringLiteral("%1 -> %2").arg(left).arg(right))); // warmer at the end

    // The glow shows around the 11 x 11 star.
    QQuickItem *jewel = d.find(QStringLiteral("jewel"));
    const QPointF c = ViewDriver::centerOf(jewel);
    // The star reaches 5.5 from its centre, so a patch starting at 6.5 lies clear of its tip. It
    // is 2 wide and 4 high, and a coloured pixel in it can come from the glow but not from the
    // star.
    const QRect ring(int((c.x() + 6.5) * dpr), int((c.y() - 2) * dpr), int(2 * dpr), int(4 * dpr));
    QVERIFY2(coloured(img, ring, bg) > 0, "no glow beside the star");
}

void tst_OrloBrandWordmark::gradientWordMeasuresOnlyItsOwnFont() {
    ViewDriver d; // for its engine, with the module registered
    QVERIFY2(d.loadSource("import QtQuick\nItem {}"), qPrintable(d.errors()));
    QQmlComponent component(d.engine());
    component.setData(R"(
        import QtQuick
        import Ovalin
        OrloGradientTextItem { text: "Orlo"; font.family: "Inter"; font.pixelSize: 40 }
    )",
                      QUrl(QStringLiteral("qrc:/ViewDriver/GradientWord.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // beginCreate sets the properties but holds back completion until completeCreate, which opens
    // the gap checked below. The object has no parent, so the pointer here owns it, and it goes
    // before the component does.
    std::unique_ptr<QObject> object(component.beginCreate(d.engine()->rootContext()));
    auto *word = qobject_cast<OrloGradientTextItem *>(object.get());
    QVERIFY(word);
    // While QML is still setting its properties nothing is measured: no font is loaded for a size or
    // a family that is about to change.
    QCOMPARE(word->implicitWidth(), 0.0);
    QCOMPARE(word->implicitHeight(), 0.0);
    component.completeCreate();

    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(40);
    const QFontMetricsF fm(font);
    // Sizes are rounded up to whole pixels; rounding down could cut off the edge of the last
    // letter.
    QCOMPARE(word->implicitWidth(), std::ceil(fm.horizontalAdvance(QStringLiteral("Orlo"))));
    QCOMPARE(word->implicitHeight(), std::ceil(fm.height()));

    // Once made, every change is measured at once.
    word->setText(QStringLiteral("Orlo Orlo"));
    QCOMPARE(word->implicitWidth(), std::ceil(fm.horizontalAdvance(QStringLiteral("Orlo Orlo"))));
    font.setPixelSize(20);
    // The height is read straight after the setter, with no turn of the event loop between, so a
    // delayed measurement would fail here.
    word->setFont(font);
    QCOMPARE(word->implicitHeight(), std::ceil(QFontMetricsF(font).height()));
}

QTEST_MAIN(tst_OrloBrandWordmark)
#include "tst_OrloBrandWordmark.moc"
