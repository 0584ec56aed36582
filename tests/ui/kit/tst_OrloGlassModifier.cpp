// The glass look: its numbers, the named surfaces, the rim inside the outline, the shadow straight
// down, and the QML wrapper's size.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "ui/kit/OrloGlassLook.h"
#include "ui/kit/OrloGlassPainter.h"
#include "ui/kit/OrloGlassPreset.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <limits>

using OrloGlassLook::Shape;
// Lets Shape travel through Qt Test's data tables: the addColumn and QFETCH of
// rimStaysInsideTheOutline need it as a known metatype.
Q_DECLARE_METATYPE(OrloGlassLook::Shape)

class tst_OrloGlassModifier : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: one ending in _data fills a table, and the slot without the
    // ending then runs once for each row. Renaming one of a pair breaks the link.
    void middleFillStop_data();
    void middleFillStop();
    void colourSets();
    void namedSurfaces();
    void rimStaysInsideTheOutline_data();
    void rimStaysInsideTheOutline();
    void shadowNeverMovesSideways_data();
    void shadowNeverMovesSideways();
    void blurMixOfHalvings_data();
    void blurMixOfHalvings();
    void wrapperKeepsItsContentSize();
    void wrapperTakesPresetsAndOverrides();
    void everyLayerPaintsOnTheSoftwareRenderer();
    void heldBackPictureLaysTheUnderlay();
};

// The rule behind the rows: the dark look takes the tint up to 0.11, the light look takes the tint
// plus 0.08 up to 0.22. So a light 0.2 would be 0.28 and stops at 0.22, and a light -0.5 becomes
// -0.42, since only the upper end is capped.
void tst_OrloGlassModifier::middleFillStop_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("tint");
    QTest::addColumn<double>("expected");
    QTest::newRow("dark 0.2 caps at 0.11") << true << 0.2 << 0.11;
    QTest::newRow("light 0.2 caps at 0.22") << false << 0.2 << 0.22;
    QTest::newRow("dark 0.04") << true << 0.04 << 0.04;
    QTest::newRow("light 0.04 gains 0.08") << false << 0.04 << 0.12;
    QTest::newRow("dark negative has no floor") << true << -0.5 << -0.5;
    QTest::newRow("light negative has no floor") << false << -0.5 << -0.42;
}

void tst_OrloGlassModifier::middleFillStop() {
    QFETCH(bool, dark);
    QFETCH(double, tint);
    QFETCH(double, expected);
    // Adding 1 to both sides keeps qFuzzyCompare's relative tolerance from shrinking with small
    // numbers, so 0.04 + 0.08 may differ from 0.12 in its last digits.
    QVERIFY(qFuzzyCompare(1.0 + OrloGlassLook::middleFillOpacity(dark, tint), 1.0 + expected));
    QCOMPARE(OrloGlassLook::opacities(dark, tint).fillMiddle, OrloGlassLook::middleFillOpacity(dark, tint));
}

void tst_OrloGlassModifier::colourSets() {
    OrloGlassLook::Opacities dark;
    dark.fillTop = 0.13;
    dark.fillMiddle = 0.06;
    dark.fillBottom = 0.14;
    dark.rimFirst = 0.44;
    dark.rimMiddle = 0.10;
    dark.rimLast = 0.20;
    dark.shadow = 0.34;
    QCOMPARE(OrloGlassLook::opacities(true, 0.06), dark);
    OrloGlassLook::Opacities light;
    light.fillTop = 0.42;
    light.fillMiddle = 0.06 + 0.08;
    light.fillBottom = 0.03;
    light.rimFirst = 0.88;
    light.rimMiddle = 0.24;
    light.rimLast = 0.50;
    light.shadow = 0.09;
    QCOMPARE(OrloGlassLook::opacities(false, 0.06), light);
}

void tst_OrloGlassModifier::namedSurfaces() {
    // Each row reads name, shape, corner radius, tint, stroke width, shadow radius, shadow y,
    // interactive. Capsules and circles carry a corner radius of 0. The lists are compared element
    // by element, so a preset that is moved, added or dropped fails here as well as one with a
    // changed number.
    const QList<OrloGlassPreset> expected{
        {"toast", Shape::Capsule, 0, 0.1, 1, 12, 5, true},
        {"liveTaskStrip", Shape::Capsule, 0, 0.08, 1, 10, 4, true},
        {"headerCircleButton", Shape::Circle, 0, 0.06, 1, 10, 4, true},
        {"titleCapsule", Shape::Capsule, 0, 0.04, 0.9, 8, 3, true},
        {"connectionChip", Shape::Capsule, 0, 0.06, 1, 10, 4, true},
        {"statusPill", Shape::Capsule, 0, 0.05, 0.9, 6, 2, true},
        {"composerInput", Shape::RoundedRectangle, 24, 0.04, 0.85, 16, 6, false},
        {"attachmentMenuButton", Shape::Circle, 0, 0.06, 0.9, 12, 4, true},
        {"replyQuoteBanner", Shape::RoundedRectangle, 14, 0.08, 1, 8, 3, true},
        {"stagedAttachmentsStrip", Shape::RoundedRectangle, 16, 0.08, 1, 10, 4, true},
        {"voiceListCard", Shape::RoundedRectangle, 15, 0.07, 1, 8, 3, true},
    };
    QCOMPARE(OrloGlassPreset::all(), expected);
    // An unknown name gives an empty result, not some default surface, so a caller has to test it
    // before use.
    QVERIFY(!OrloGlassPreset::find(QStringLiteral("nothing")));
    const QVariantMap pill = OrloGlassPreset::find(QStringLiteral("statusPill"))->toVariantMap();
    QCOMPARE(pill.value("shape").toString(), QStringLiteral("capsule"));
    QCOMPARE(pill.value("shadowY").toDouble(), 2.0);
    // Compared as a QVariant, not through toBool(): a key missing from the map would also read as
    // false there.
    QCOMPARE(OrloGlassPreset::find(QStringLiteral("composerInput"))->toVariantMap().value("interactive"),
             QVariant(false));
}

void tst_OrloGlassModifier::rimStaysInsideTheOutline_data() {
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("cornerRadius");
    QTest::addColumn<double>("stroke");
    QTest::newRow("46 circle, 0.9") << Shape::Circle << QSizeF(46, 46) << 0.0 << 0.9;
    QTest::newRow("40 circle, 1") << Shape::Circle << QSizeF(40, 40) << 0.0 << 1.0;
    QTest::newRow("wide circle") << Shape::Circle << QSizeF(80, 30) << 0.0 << 1.0;
    QTest::newRow("capsule") << Shape::Capsule << QSizeF(180, 38) << 0.0 << 1.0;
    QTest::newRow("composer radius 24") << Shape::RoundedRectangle << QSizeF(300, 52) << 24.0 << 0.85;
    QTest::newRow("banner radius 14") << Shape::RoundedRectangle << QSizeF(340, 48) << 14.0 << 1.0;
    QTest::newRow("thick stroke") << Shape::RoundedRectangle << QSizeF(60, 60) << 10.0 << 6.0;
}

// A pen draws half its width to each side of its path, so the rim's path is moved in by half the
// stroke. For the 46 circle with stroke 0.9 the path runs from 0.45 to 45.55 and the drawn ring
// ends at 0 and 46.
void tst_OrloGlassModifier::rimStaysInsideTheOutline() {
    QFETCH(Shape, shape);
    QFETCH(QSizeF, size);
    QFETCH(double, cornerRadius);
    QFETCH(double, stroke);
    const QRectF bounds(QPointF(0, 0), size);
    const QRectF rim = OrloGlassLook::rimRect(bounds, stroke);
    QCOMPARE(rim, bounds.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
    // The stroker turns the path into the area a pen of this width covers, so the bounding box is
    // the outer edge of the drawn rim, not of its path.
    QPainterPathStroker stroker;
    stroker.setWidth(stroke);
    const QRectF drawn = stroker
                             .createStroke(OrloGlassLook::outline(
                                 shape, rim, OrloGlassLook::rimCornerRadius(cornerRadius, stroke)))
                             .boundingRect();
    const double eps = 1e-6;
    QVERIFY2(drawn.left() >= -eps && drawn.top() >= -eps && drawn.right() <= size.width() + eps &&
                 drawn.bottom() <= size.height() + eps,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(drawn.x())
                            .arg(drawn.y())
                            .arg(drawn.width())
                            .arg(drawn.height())));
}

void tst_OrloGlassModifier::blurMixOfHalvings_data() {
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<double>>("weights");
    // The glass's two blurs at the reduced size (radius 32 and 48 at full size), then the ends.
    const double glass = 64 * std::pow(std::sqrt(32.0 / 64) - 1.0 / 6, 2);
    // A full-size radius r shrinks to 64 * (sqrt(r / 64) - 1/6)^2, about 18.7 for 32 and 31.3 for
    // 48. In mix() this takes 1.2 * 1/6 = 0.2 off the point, one halving's step.
    const double panel = 64 * std::pow(std::sqrt(48.0 / 64) - 1.0 / 6, 2);
    // The share is 1 on the level's own point and 0 from a distance of 0.5 on. For the glass the
    // point is about 0.449, so level 3 at 0.5 gets 0.90 and level 6 at 1.1 gets nothing.
    auto share = [](double lod, int level) {
        const double d = std::abs(lod - (0.1 + 0.2 * (level - 1)));
        return d >= 0.5 ? 0.0 : 1 - 2 * d;
    };
    // Shares are divided by their sum so that they add up to 1. The glass has a sum of about 2.50,
    // so level 3 weighs about 0.36; the panel's point, about 0.639, is too far from level 1, so
    // its five start at level 2.
    auto mix = [&](double radius, int first) {
        const double lod = std::sqrt(radius / 64) * 1.2 - 0.2;
        double sum = 0;
        for (int level = 1; level <= 6; ++level)
            sum += share(lod, level);
        QList<double> w;
        for (int k = 0; k < 5; ++k)
            w << share(lod, first + k) / sum;
        return w;
    };
    QTest::newRow("glass") << glass << 1 << mix(glass, 1);
    QTest::newRow("drawer panel") << panel << 2 << mix(panel, 2);
    // Radius 0 gives the point -0.2, where only level 1 is within reach, and its share of 0.4
    // divided by itself is 1. So even no blur takes its picture from the first halving.
    QTest::newRow("no blur") << 0.0 << 1 << QList<double>{1, 0, 0, 0, 0};
    QTest::newRow("negative") << -5.0 << 1 << QList<double>{1, 0, 0, 0, 0};
    QTest::newRow("not a number") << std::nan("") << 1 << QList<double>{1, 0, 0, 0, 0};
    // Radius 1000 lies out of reach of all six levels, where the shares would add up to 0 and
    // could not be divided. The expected answer is the last level alone: first 2 plus index 4 is
    // level 6.
    QTest::newRow("beyond the scale") << 1000.0 << 2 << QList<double>{0, 0, 0, 0, 1};
    // An infinite radius counts as no blur, like NaN, and not as the strongest blur.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1 << QList<double>{1, 0, 0, 0, 0};
}

void tst_OrloGlassModifier::blurMixOfHalvings() {
    QFETCH(double, radius);
    QFETCH(int, first);
    QFETCH(QList<double>, weights);
    const OrloGlassLook::BlurLevels levels = OrloGlassLook::blurLevels(radius);
    QCOMPARE(levels.first, first);
    double sum = 0;
    for (int k = 0; k < 5; ++k) {
        QVERIFY2(std::abs(levels.weights[k] - weights.at(k)) < 1e-9,
                 qPrintable(QStringLiteral("level %1: %2 vs %3")
                                .arg(first + k)
                                .arg(levels.weights[k])
                                .arg(weights.at(k))));
        QVERIFY(levels.weights[k] >= 0);
        sum += levels.weights[k];
    }
    QVERIFY(std::abs(sum - 1) < 1e-9);
    // The stronger the blur, the more of the mix lies in the smaller halvings.
    const OrloGlassLook::BlurLevels stronger =
        OrloGlassLook::blurLevels(std::isfinite(radius) ? std::max(0.0, radius) + 8 : 8);
    // The mean level of the mix, weighted: about 2.75 for the glass and 3.71 for the drawer panel.
    auto centre = [](const OrloGlassLook::BlurLevels &l) {
        double c = 0;
        for (int k = 0; k < 5; ++k)
            c += l.weights[k] * (l.first + k);
        return c;
    };
    // Equal is allowed because the mix stops moving at the end of the scale: 1000 and 1008 both
    // rest on level 6.
    QVERIFY(centre(stronger) >= centre(levels) - 1e-9);
}

void tst_OrloGlassModifier::shadowNeverMovesSideways_data() {
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("y");
    for (const OrloGlassPreset &p : OrloGlassPreset::all())
        QTest::newRow(qPrintable(p.name)) << p.shadowRadius << p.shadowY;
    QTest::newRow("upwards") << 8.0 << -6.0;
    QTest::newRow("no blur") << 0.0 << 3.0;
    QTest::newRow("not a number") << 10.0 << std::nan("");
    QTest::newRow("infinite") << 10.0 << std::numeric_limits<double>::infinity();
}

void tst_OrloGlassModifier::shadowNeverMovesSideways() {
    QFETCH(double, radius);
    QFETCH(double, y);
    const QPointF offset = OrloGlassLook::shadowOffset(y);
    QCOMPARE(offset.x(), 0.0);
    QCOMPARE(offset.y(), std::isfinite(y) ? y : 0.0);

    // The drawn shadow is the same on the left and on the right.
    const double bleed = OrloGlassLook::shadowBleed(radius, y);
    // The bleed sets the picture's size in whole pixels just below, and turning an infinite or NaN
    // double into an int is undefined.
    QVERIFY(std::isfinite(bleed));
    // The 80 by 46 surface with the bleed on every side. Cutting to whole pixels can take a
    // fraction off the right and bottom margins: a bleed of 10.3 gives a width of 100.6, so 100
    // columns. The half percent of slack in the last check leaves room for that.
    const QSize px(int(80 + 2 * bleed), int(46 + 2 * bleed));
    const QImage img = OrloGlassPainter::shadowImage(Shape::Capsule, px,
                                                     QRectF(QPointF(bleed, bleed) + offset, QSizeF(80, 46)),
                                                     0, OrloGlassLook::shadowSigma(radius), 0.34);
    long long left = 0;
    long long right = 0;
    for (int row = 0; row < img.height(); ++row) {
        const uchar *line = img.constScanLine(row);
        for (int x = 0; x < img.width() / 2; ++x) {
            left += line[x];
            // Column x is paired with its mirror image from the right edge; in an odd width the
            // middle column belongs to neither half.
            right += line[img.width() - 1 - x];
        }
    }
    // An empty picture would be perfectly even, so there has to be some shadow before the
    // comparison means anything.
    QVERIFY(left > 0);
    QVERIFY2(std::abs(left - right) <= left / 200,
             qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
}

// The wrapper is given no size here, so it has to take 46 by 46 from its child's implicit size.
// Neither the stroke nor the shadow may add to that, or the items around a surface would shift
// with its look.
void tst_OrloGlassModifier::wrapperKeepsItsContentSize() {
    ViewDriver d;
    QVERIFY2(d.loadSource(R"(
        import QtQuick
        import Ovalin
        Item {
            id: root
            property var palette
            implicitWidth: 120; implicitHeight: 120
            OrloGlassModifier {
                objectName: "glass"
                x: 30; y: 30
                preset: "attachmentMenuButton"
                palette: root.palette
                Item { implicitWidth: 46; implicitHeight: 46 }
            }
        })"),
             qPrintable(d.errors()));
    QQuickItem *glass = d.find(QStringLiteral("glass"));
    QVERIFY(glass);
    QCOMPARE(QSizeF(glass->width(), glass->height()), QSizeF(46, 46)); // the 0.9 rim adds nothing
    for (const char *layer : {"glassFill", "glassRim", "glassContent"}) {
        QQuickItem *item = d.find(QString::fromLatin1(layer));
        QVERIFY(item);
        QCOMPARE(QRectF(item->position(), item->size()), QRectF(0, 0, 46, 46));
    }
    // The shadow layer reaches out equally to both sides.
    QQuickItem *shadow = d.find(QStringLiteral("glassShadow"));
    const double bleed = shadow->property("bleed").toDouble();
    QVERIFY(bleed > 0);
    // Starting at -bleed with a width of 46 + 2 * bleed puts the right end at 46 + bleed, so both
    // sides reach out alike.
    QCOMPARE(shadow->x(), -bleed);
    QCOMPARE(shadow->width(), 46 + 2 * bleed);
}

void tst_OrloGlassModifier::wrapperTakesPresetsAndOverrides() {
    ViewDriver d;
    QVERIFY2(d.loadSource(R"(
        import QtQuick
        import Ovalin
        Item {
            property var palette
            implicitWidth: 200; implicitHeight: 100
            OrloGlassModifier { objectName: "pill"; preset: "statusPill"; width: 100; height: 20 }
            OrloGlassModifier { objectName: "composer"; preset: "composerInput"; cornerRadius: 26; width: 100; height: 40 }
            OrloGlassModifier { objectName: "plain"; shape: "circle"; tintOpacity: 0.2; width: 40; height: 40 }
        })"),
             qPrintable(d.errors()));
    QQuickItem *pill = d.find(QStringLiteral("pill"));
    QCOMPARE(pill->property("shape").toString(), QStringLiteral("capsule"));
    QCOMPARE(pill->property("tintOpacity").toDouble(), 0.05);
    QCOMPARE(pill->property("strokeWidth").toDouble(), 0.9);
    QCOMPARE(pill->property("shadowRadius").toDouble(), 6.0);
    QCOMPARE(pill->property("shadowY").toDouble(), 2.0);
    QVERIFY(pill->property("interactive").toBool());
    QQuickItem *composer = d.find(QStringLiteral("composer"));
    QCOMPARE(composer->property("shape").toString(), QStringLiteral("roundedRectangle"));
    // The value given in QML wins over the preset's 24, while the shape above still comes from the
    // preset.
    QCOMPARE(composer->property("cornerRadius").toDouble(), 26.0);
    QVERIFY(!composer->property("interactive").toBool());
    QQuickItem *plain = d.find(QStringLiteral("plain"));
    QCOMPARE(plain->property("shape").toString(), QStringLiteral("circle"));
    QCOMPARE(plain->property("tintOpacity").toDouble(), 0.2);
    QVERIFY(!plain->property("blurred").toBool()); // no backdrop given
}

void tst_OrloGlassModifier::everyLayerPaintsOnTheSoftwareRenderer() {
    // Each layer draws with QPainter alone.
    for (const auto part : {OrloGlassPainter::Shadow, OrloGlassPainter::Fill, OrloGlassPainter::Rim}) {
        OrloGlassPainter painter;
        painter.setPart(part);
        painter.setShape(QStringLiteral("capsule"));
        painter.setDark(true);
        const double b = painter.bleed();
        QImage img(QSize(int(120 + 2 * b), int(40 + 2 * b)), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        painter.paintLayer(&p, img.size(), 1.0);
        p.end();
        int touched = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x)
                touched += qAlpha(img.pixel(x, y)) > 0;
        }
        // A low bar that a thin layer can pass too: the outline of a 120 by 40 capsule is about
        // 286 pixels long.
        QVERIFY2(touched > 100, qPrintable(QString::number(int(part))));
    }
}

// A shared picture held back (the screen holds it until its first frame is on screen) builds no blur:
// the surface lays its underlay in its outline, so nothing behind shows through; once let go, the
// blurred picture of what lies behind takes its place.
void tst_OrloGlassModifier::heldBackPictureLaysTheUnderlay() {
    ViewDriver d;
    QVERIFY2(d.loadSource(R"(
        import QtQuick
        import Ovalin
        Item {
            implicitWidth: 200; implicitHeight: 160
            Rectangle { id: behind; anchors.fill: parent; color: "#D02020" }
            OrloBackdropBlurSource { id: picture; objectName: "picture"; sourceItem: behind; ready: false }
            OrloBackdropBlur {
                objectName: "surface"
                x: 40; y: 40; width: 120; height: 60
                backdrop: picture
                cornerRadius: 12
                underlay: "#2060C0"
            }
        })"),
             qPrintable(d.errors()));
    QQuickItem *surface = d.find(QStringLiteral("surface"));
    QVERIFY(surface);
    // Where effects cannot draw, the surface is not active and there is no blur to hold back, so
    // the rest has nothing to test.
    if (!surface->property("active").toBool())
        QSKIP("effects do not draw on this renderer");
    QObject *picture = d.findObject(QStringLiteral("picture"));
    // The surface covers 40 to 160 by 40 to 100, so its middle is at 100,70. The grab may have
    // more pixels than the window has units; at a ratio of 2 the pixel read is 200,140.
    const auto centre = [&] {
        const QImage shot = d.grab();
        const double sx = shot.width() / double(d.window()->width());
        return QColor(shot.pixel(int(100 * sx), int(70 * sx)));
    };

    // That something does not happen can only be seen after some time, so the scene gets 100 ms in
    // which a blur could have been built.
    ViewDriver::wait(100);
    QVERIFY(!picture->property("active").toBool());
    QVERIFY(!d.find(QStringLiteral("backdropBlurOutput")));
    QVERIFY(d.find(QStringLiteral("backdropBlurPending"))->isVisible());
    QCOMPARE(centre(), QColor(QStringLiteral("#2060C0")));

    picture->setProperty("ready", true);
    QTRY_VERIFY(d.find(QStringLiteral("backdropBlurOutput")));
    QVERIFY(!d.find(QStringLiteral("backdropBlurPending"))->isVisible());
    // What lies behind is #D02020 (red 208, blue 32) and the underlay is #2060C0 (red 32, blue
    // 192), so the two limits tell them apart without asking for an exact colour after the blur.
    // The macro grabs the window afresh on each try.
    QTRY_VERIFY2(centre().red() > 150 && centre().blue() < 100, qPrintable(centre().name()));
}

QTEST_MAIN(tst_OrloGlassModifier)
#include "tst_OrloGlassModifier.moc"
