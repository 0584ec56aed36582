// The segment and chip bars: which option is highlighted, what a tap does, the droplet's colours and
// placement, the springs' end states, and the bars driven by taps.

#include "ViewDriver.h"

#include "records/OrloPalette.h"
#include "ui/kit/OrloLiquidChipOption.h"
#include "ui/kit/OrloLiquidSegmentOption.h"
#include "ui/kit/OrloLiquidSelection.h"
#include "ui/kit/OrloSelectorStyle.h"
#include "ui/kit/OrloSpring.h"
#include "ui/kit/OrloSpringValue.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Builds options in the shape QML hands over, a list of maps with id and title. No icon key is set
// at all, which is different from an empty icon.
QVariantList chips(std::initializer_list<std::pair<const char *, const char *>> idsAndTitles) {
    QVariantList out;
    for (const auto &[id, title] : idsAndTitles)
        out.append(QVariantMap{{"id", id}, {"title", title}});
    return out;
}

// Ids a, b and c sit at indices 0, 1 and 2, which the index and position checks below rely on.
const QVariantList kThree = chips({{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}});

// A bar whose caller takes every pick, as the screens do.
const QByteArray kFollowingSegmentBar = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property var options: []
    property string selectedId: ""
    property bool follow: true
    property var picks: []
    implicitWidth: 330; implicitHeight: bar.implicitHeight
    OrloLiquidSegmentBar {
        id: bar
        objectName: "bar"
        width: parent.width
        options: root.options
        selectedId: root.selectedId
        palette: root.palette
        onSelect: id => { root.picks = root.picks.concat([id]); if (root.follow) root.selectedId = id }
    }
})";

// Unlike the segment wrapper it has no follow switch: a pick is recorded and at once written back
// as selectedId, so a tap comes back to the bar as a changed selection.
const QByteArray kFollowingChipBar = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property var options: []
    property string selectedId: ""
    property var picks: []
    implicitWidth: 330; implicitHeight: bar.implicitHeight
    OrloLiquidHorizontalChipBar {
        id: bar
        objectName: "bar"
        width: parent.width
        options: root.options
        selectedId: root.selectedId
        palette: root.palette
        onSelect: id => { root.picks = root.picks.concat([id]); root.selectedId = id }
    }
})";

} // namespace

// The early tests cover the pieces without a view: option parsing, the selection logic, colours,
// geometry and springs. The later ones load a bar inside a small QML wrapper and tap it through
// ViewDriver. The loop they check is that a tap emits select, the caller decides whether to write
// selectedId, and the highlight follows selectedId alone. A slide belongs to a change made while
// select is being emitted from a visible highlight; other changes place the droplet at once. Bar
// tests take their expected positions from OrloSelectorStyle, which has tests of its own here.
class tst_OrloLiquidSelectors : public QObject {
    Q_OBJECT
private slots:
    void optionsFromQml();
    void highlightedIndex_data();
    void highlightedIndex();
    void tapDecision();
    void slidesOnlyFromAVisibleHighlight();
    void lensAndLabelColours();
    void segmentGeometry_data();
    void segmentGeometry();
    void springsEndAtTheTarget_data();
    void springsEndAtTheTarget();
    void springValueJumpsFirstAndWhenNotAnimated();

    void segmentBarTaps();
    void segmentBarUnknownIdAndCallerThatDoesNotFollow();
    void newBarPlacesTheDropletInPlace();
    void segmentTitlesShrinkThenElide();
    void chipBarTapsAndSlides();
    void chipTitlesNeverShrinkAndIconsTakeNoRoomWhenAbsent();
    void chipRevealX_data();
    void chipRevealX();
    void chipBarKeepsTheSelectedChipInView();
};

// Six entries go in and five come out, since the map without an id is dropped and the rest keep
// their order. Maps and both C++ option types are accepted in one list, and a segment option turns
// into a chip option without an icon.
void tst_OrloLiquidSelectors::optionsFromQml() {
    const QVariantList raw{QVariantMap{{"id", "ALL"}, {"title", "All"}},
                           QVariantMap{{"id", "site"}, {"title", "site"}, {"icon", "folder.fill"}},
                           QVariantMap{{"id", "x"}, {"title", "X"}, {"icon", ""}},
                           QVariantMap{{"title", "no id"}},
                           QVariant::fromValue(OrloLiquidChipOption{"rec", "Record", QString("tray")}),
                           QVariant::fromValue(OrloLiquidSegmentOption{"seg", "Segment"})};
    const QList<OrloLiquidChipOption> parsed = OrloLiquidChipOption::listFrom(raw);
    const QList<OrloLiquidChipOption> expected{{"ALL", "All", std::nullopt},
                                               {"site", "site", QString("folder.fill")},
                                               {"x", "X", QString("")},
                                               {"rec", "Record", QString("tray")},
                                               {"seg", "Segment", std::nullopt}};
    // A missing icon is parsed as nullopt and an empty one as an empty string. The two stay
    // distinct in the record, although hasIcon is false for both.
    QCOMPARE(parsed, expected);
    QVERIFY(!parsed[0].hasIcon());
    QVERIFY(parsed[1].hasIcon());
    QVERIFY(!parsed[2].hasIcon()); // an empty symbol name draws nothing
    // Segment options compare by id and title; chip options by icon too.
    QVERIFY((OrloLiquidSegmentOption{"a", "A"} == OrloLiquidSegmentOption{"a", "A"}));
    QVERIFY(!(OrloLiquidSegmentOption{"a", "A"} == OrloLiquidSegmentOption{"a", "B"}));
    // Equality looks at the stored optional and not at what would be drawn, so no icon and an
    // empty icon compare as different.
    QVERIFY(!(OrloLiquidChipOption{"a", "A", std::nullopt} == OrloLiquidChipOption{"a", "A", QString()}));
    // The segment parser applies the same rule: it reads chip records too and drops the entry
    // without an id.
    QCOMPARE(OrloLiquidSegmentOption::listFrom(raw).size(), 5);
}

// An index of -1 means that nothing is highlighted. It covers an unknown id, an empty id, an id in
// another case and an empty option list alike.
void tst_OrloLiquidSelectors::highlightedIndex_data() {
    QTest::addColumn<QVariantList>("options");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << kThree << "a" << 0;
    QTest::newRow("last") << kThree << "c" << 2;
    QTest::newRow("unknown id") << kThree << "zzz" << -1;
    QTest::newRow("empty id") << kThree << "" << -1;
    QTest::newRow("case matters") << kThree << "B" << -1;
    QTest::newRow("no options") << QVariantList() << "a" << -1;
    // Ids are expected to be unique, but a repeated one still has a defined answer: the lowest
    // index, here 1 and not 2.
    QTest::newRow("repeated id: the first") << chips({{"a", "1"}, {"b", "2"}, {"b", "3"}}) << "b" << 1;
}

void tst_OrloLiquidSelectors::highlightedIndex() {
    QFETCH(QVariantList, options);
    QFETCH(QString, selected);
    QFETCH(int, index);
    OrloLiquidSelection s;
    s.setOptions(options);
    s.setSelectedId(selected);
    QCOMPARE(s.selectedIndex(), index);
}

// tap returns whether the pick was reported, and it gives the selection haptic together with the
// signal. The object is used without a view, so the fake backend is installed by hand.
void tst_OrloLiquidSelectors::tapDecision() {
    auto haptics = std::make_shared<OrloFakeHaptics>();
    OrloHaptics::setCurrent(haptics);
    OrloLiquidSelection s;
    s.setOptions(kThree);
    s.setSelectedId(QStringLiteral("a"));
    QSignalSpy picked(&s, &OrloLiquidSelection::select);

    // Tapping the highlighted option must neither emit nor give haptic feedback, so callers do not
    // have to filter out repeated picks.
    QVERIFY(!s.tap(QStringLiteral("a"))); // the selected one: nothing at all
    QCOMPARE(picked.count(), 0);
    QCOMPARE(haptics->selections, 0);

    QVERIFY(s.tap(QStringLiteral("b")));
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toString(), QStringLiteral("b"));
    QCOMPARE(haptics->selections, 1);
    // Nothing is connected that would write the id back, so the index stays on "a" even though "b"
    // was reported.
    QCOMPARE(s.selectedIndex(), 0); // the bar keeps no selection of its own
    QVERIFY(haptics->impacts.isEmpty());

    // With nothing highlighted every option reports.
    s.setSelectedId(QStringLiteral("unknown"));
    // The selected id matches no option, so the index is -1 and there is no highlighted option for
    // which the tap could be ignored.
    QVERIFY(s.tap(QStringLiteral("a")));
    QCOMPARE(picked.count(), 2);
    // The backend is process-wide and this class has no cleanup slot, so the fake is taken out
    // here before later tests run.
    OrloHaptics::setCurrent(nullptr);
}

// animateChanges is true just while a pick is reported from a visible highlight. Tapping "b" with
// "a" selected records true. The id "gone" matches nothing, so tapping "c" has no place to slide
// from and records false.
void tst_OrloLiquidSelectors::slidesOnlyFromAVisibleHighlight() {
    OrloLiquidSelection s;
    s.setOptions(kThree);
    QList<bool> animatedWhilePicking;
    // The lambda runs inside tap, before it returns, so it sees the flag at the moment a real
    // caller would change the selection. Writing the id here plays the part of that caller.
    connect(&s, &OrloLiquidSelection::select, this, [&](const QString &id) {
        animatedWhilePicking.append(s.animateChanges());
        s.setSelectedId(id);
    });
    s.setSelectedId(QStringLiteral("a"));
    s.tap(QStringLiteral("b"));
    s.setSelectedId(QStringLiteral("gone"));
    s.tap(QStringLiteral("c"));
    QCOMPARE(animatedWhilePicking, (QList<bool>{true, false}));
    QVERIFY(!s.animateChanges()); // only while the pick is reported
}

void tst_OrloLiquidSelectors::lensAndLabelColours() {
    const OrloPalette &light = OrloPalette::lightPalette();
    const OrloPalette &dark = OrloPalette::darkPalette();
    // Expected colours are written as fractions, the same way for each channel, so that rounding
    // inside QColor is the same on both sides.
    auto rgba = [](double r, double g, double b, double a) {
        return QColor::fromRgbF(r, g, b, a);
    };
    // The second argument chooses the tinted lens, which takes the palette's call-to-action
    // background. The plain lens is white: solid on light, 16 percent on dark.
    QCOMPARE(OrloSelectorStyle::lensFill(light, true), light.primaryCtaBg());
    QCOMPARE(OrloSelectorStyle::lensFill(dark, true), dark.primaryCtaBg());
    QCOMPARE(OrloSelectorStyle::lensFill(dark, false), rgba(1, 1, 1, 0.16));
    QCOMPARE(OrloSelectorStyle::lensFill(light, false), rgba(1, 1, 1, 1));
    QCOMPARE(OrloSelectorStyle::lensRim(dark, true), rgba(1, 1, 1, 0.25));
    QCOMPARE(OrloSelectorStyle::lensRim(dark, false), rgba(1, 1, 1, 0.18));
    // On the light palette the rim does not depend on the tint, while on dark the tinted lens gets
    // the stronger rim, 0.25 against 0.18.
    QCOMPARE(OrloSelectorStyle::lensRim(light, true), rgba(0, 0, 0, 0.06));
    QCOMPARE(OrloSelectorStyle::lensRim(light, false), rgba(0, 0, 0, 0.06));
    QCOMPARE(OrloSelectorStyle::segmentTrackFill(dark), rgba(1, 1, 1, 0.07));
    QCOMPARE(OrloSelectorStyle::segmentTrackFill(light), rgba(0, 0, 0, 0.055));
    QCOMPARE(OrloSelectorStyle::chipTrackFill(dark), rgba(1, 1, 1, 0.065));
    QCOMPARE(OrloSelectorStyle::chipTrackFill(light), rgba(0, 0, 0, 0.05));
    QCOMPARE(OrloSelectorStyle::segmentLabelColor(light, true, true), light.primaryCtaText());
    QCOMPARE(OrloSelectorStyle::segmentLabelColor(light, true, false), light.textPrimary);
    // An option that is not selected keeps the muted colour even in a tinted bar; the tint matters
    // for the selected label alone.
    QCOMPARE(OrloSelectorStyle::segmentLabelColor(dark, false, true), dark.textMuted);
    QCOMPARE(OrloSelectorStyle::chipLabelColor(dark, true), dark.primaryCtaText());
    // Chips that are not selected use the secondary text colour, not the muted one that segments
    // use.
    QCOMPARE(OrloSelectorStyle::chipLabelColor(dark, false), dark.textSecondary);
}

// The width is what remains after 3.5 of padding at both ends and 4 between neighbours, shared
// equally. Three segments in 320 get (320 - 7 - 8) / 3, about 101.67. No segments gives 0 instead
// of a division by zero, and four in 10 would leave 10 - 7 - 12 = -9, which is raised to 0.
void tst_OrloLiquidSelectors::segmentGeometry_data() {
    QTest::addColumn<double>("barWidth");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("width");
    QTest::newRow("three in 320") << 320.0 << 3 << (320.0 - 7 - 8) / 3;
    QTest::newRow("one") << 200.0 << 1 << 193.0;
    QTest::newRow("none") << 200.0 << 0 << 0.0;
    QTest::newRow("too narrow") << 10.0 << 4 << 0.0;
}

void tst_OrloLiquidSelectors::segmentGeometry() {
    QFETCH(double, barWidth);
    QFETCH(int, count);
    QFETCH(double, width);
    QCOMPARE(OrloSelectorStyle::segmentWidth(barWidth, count), width);
    // With fewer than two segments, or with no width, there is no row whose ends could be checked.
    if (count > 1 && width > 0) {
        QCOMPARE(OrloSelectorStyle::segmentX(barWidth, count, 0), 3.5);
        // For three in 320 the last one starts at 3.5 + 2 * (101.67 + 4), about 214.83. Adding its
        // width and the padding gives 320 again.
        const double last = OrloSelectorStyle::segmentX(barWidth, count, count - 1);
        QVERIFY(qAbs(last + width + 3.5 - barWidth) < 1e-9); // the last one ends at the padding
    }
}

// A damping below 1 must carry the droplet past its target once, while 1 and above must approach
// it from one side.
void tst_OrloLiquidSelectors::springsEndAtTheTarget_data() {
    QTest::addColumn<double>("response");
    QTest::addColumn<double>("damping");
    QTest::addColumn<bool>("overshoots");
    QTest::newRow("segment bar") << 0.34 << 0.78 << true;
    QTest::newRow("chip bar") << 0.34 << 0.76 << true;
    QTest::newRow("critical") << 0.34 << 1.0 << false;
    QTest::newRow("over-damped") << 0.5 << 1.6 << false;
}

void tst_OrloLiquidSelectors::springsEndAtTheTarget() {
    QFETCH(double, response);
    QFETCH(double, damping);
    QFETCH(bool, overshoots);
    const OrloSpring spring{response, damping};
    // Displacement is measured from the target, so this is a droplet at rest 120 short of it, and
    // 0 is arrival.
    const OrloSpring::State start{-120, 0};
    bool crossed = false;
    double t = 0;
    // Steps at 120 per second. Leaving the loop early keeps the settling time in t; a spring that
    // does not settle runs t up to 5 and fails the limit below.
    for (; t < 5.0; t += 1.0 / 120) {
        const OrloSpring::State s = spring.at(start, t);
        // Going above zero means passing the target. The margin of 0.01 keeps tiny numerical
        // remainders from counting as an overshoot.
        crossed = crossed || s.displacement > 0.01;
        if (OrloSpring::settled(s))
            break;
    }
    QVERIFY2(t < 2.5, qPrintable(QString::number(t))); // at rest well within a few responses
    QCOMPARE(crossed, overshoots);
    // The speed is the slope of the position.
    const double h = 1e-5;
    // A central difference around 0.1 s, independent of the formula used for the velocity. The bar
    // reads position and speed from the same state, so they must agree when a moving spring is
    // given a new target.
    const double slope =
        (spring.at(start, 0.1 + h).displacement - spring.at(start, 0.1 - h).displacement) / (2 * h);
    // The tolerance grows with the speed: a slope of 500 may be off by 0.5, while one near zero
    // may be off by 0.001.
    QVERIFY(qAbs(slope - spring.at(start, 0.1).velocity) < 1e-3 * qMax(1.0, qAbs(slope)));
}

// Time is moved by hand through advance, so the test does not depend on a frame clock. The value
// goes from 50 towards 150, is turned round to 0 on the way, and at last jumps to 75.
void tst_OrloLiquidSelectors::springValueJumpsFirstAndWhenNotAnimated() {
    OrloSpringValue v;
    v.setAnimated(true);
    v.setTo(50); // the first value is taken at once
    // There is no earlier position to come from, so the first target is taken at once even with
    // animation on.
    QCOMPARE(v.value(), 50.0);
    QVERIFY(!v.running());
    v.setTo(150);
    QVERIFY(v.running());
    v.advance(0.05);
    const double midway = v.value();
    QVERIFY(midway > 50 && midway < 150);
    v.setTo(0); // retargeted mid-way: it goes on from where it is
    // A new target must not move the value by itself; a jump here would be seen as a flicker when
    // the user taps twice quickly.
    QCOMPARE(v.value(), midway);
    v.advance(3.0);
    // The floating-point comparison leaves no room around zero, so a settled spring has to land on
    // the target itself and not merely close to it.
    QCOMPARE(v.value(), 0.0);
    QVERIFY(!v.running());
    v.setAnimated(false);
    v.setTo(75);
    QCOMPARE(v.value(), 75.0);
    QVERIFY(!v.running());
}

void tst_OrloLiquidSelectors::segmentBarTaps() {
    ViewDriver d;
    QVERIFY2(d.loadSource(kFollowingSegmentBar, {{"options", kThree}, {"selectedId", "a"}}),
             qPrintable(d.errors()));
    QQuickItem *droplet = d.find(QStringLiteral("liquidDroplet"));
    QVERIFY(droplet && droplet->isVisible());
    const double width = d.find(QStringLiteral("bar"))->width();
    // No waiting here: the first position is taken without a slide, so the droplet is already in
    // place.
    QCOMPARE(droplet->x(), OrloSelectorStyle::segmentX(width, 3, 0));

    QVERIFY(d.click(QStringLiteral("segment_a"))); // already selected
    QCOMPARE(d.view()->property("picks").toList().size(), 0);
    QCOMPARE(d.haptics().selections, 0);

    // The tap passes through select to the wrapper, which records the id and writes it to
    // selectedId, and that change moves the droplet.
    QVERIFY(d.click(QStringLiteral("segment_c")));
    QCOMPARE(d.view()->property("picks").toStringList(), QStringList{"c"});
    QCOMPARE(d.haptics().selections, 1);
    QVERIFY(d.haptics().impacts.isEmpty());
    // It slides: not there at once, there once the spring is at rest.
    const double target = OrloSelectorStyle::segmentX(width, 3, 2);
    // Must be read before the wait below. It is the check that tells a slide from a jump, since
    // both end at the same target.
    QVERIFY(droplet->x() < target);
    QTRY_COMPARE_WITH_TIMEOUT(droplet->x(), target, 3000);
    // The plain text colour, and not the call-to-action one, shows that this bar draws an untinted
    // lens unless told otherwise.
    QCOMPARE(d.find(QStringLiteral("segmentTitle_c"))->property("color").value<QColor>(),
             OrloPalette::lightPalette().textPrimary);
    QCOMPARE(d.find(QStringLiteral("segmentTitle_a"))->property("color").value<QColor>(),
             OrloPalette::lightPalette().textMuted);
}

// First the selected id matches no option, then the caller holds on to its own id. In both parts
// picks are reported, yet the highlight obeys selectedId and not the tap.
void tst_OrloLiquidSelectors::segmentBarUnknownIdAndCallerThatDoesNotFollow() {
    ViewDriver d;
    QVERIFY2(
        d.loadSource(kFollowingSegmentBar, {{"options", kThree}, {"selectedId", "nope"}, {"follow", false}}),
        qPrintable(d.errors()));
    QQuickItem *droplet = d.find(QStringLiteral("liquidDroplet"));
    // An unknown id hides the droplet instead of placing it over the first segment, and the loop
    // below finds no label in the selected colour.
    QVERIFY(!droplet->isVisible());
    for (const char *id : {"a", "b", "c"}) {
        QCOMPARE(
            d.find(QStringLiteral("segmentTitle_") + QLatin1String(id))->property("color").value<QColor>(),
            OrloPalette::lightPalette().textMuted);
    }
    QVERIFY(d.click(QStringLiteral("segment_a")));
    QCOMPARE(d.view()->property("picks").toStringList(), QStringList{"a"});
    QVERIFY(!droplet->isVisible()); // the caller kept its id

    // A caller that does not take the pick leaves the highlight where it was.
    d.view()->setProperty("selectedId", QStringLiteral("b"));
    d.settle();
    // Taken after settle and without waiting for a slide, because a change from outside the bar is
    // placed at once.
    const double atB = droplet->x();
    QVERIFY(d.click(QStringLiteral("segment_c")));
    // Gives a slide that should not happen time to show; checking right after the click could miss
    // it.
    d.wait(300);
    QCOMPARE(droplet->x(), atB);
    QCOMPARE(d.view()->property("picks").toStringList(), (QStringList{"a", "c"}));
}

// Covers the two changes that must not slide: the first placement of a new bar and a selection set
// by the caller. Both positions are therefore compared directly, without a retrying check.
void tst_OrloLiquidSelectors::newBarPlacesTheDropletInPlace() {
    ViewDriver d;
    QVERIFY2(d.loadSource(kFollowingSegmentBar, {{"options", kThree}, {"selectedId", "c"}}),
             qPrintable(d.errors()));
    QQuickItem *droplet = d.find(QStringLiteral("liquidDroplet"));
    QCOMPARE(droplet->x(), OrloSelectorStyle::segmentX(d.find(QStringLiteral("bar"))->width(), 3, 2));
    // A change of selection that no tap started does not slide either.
    d.view()->setProperty("selectedId", QStringLiteral("a"));
    d.settle();
    // The start padding, which is where the segment at index 0 begins.
    QCOMPARE(droplet->x(), 3.5);
}

// In a bar 240 wide each of the three segments gets (240 - 7 - 8) / 3 = 75. The titles are chosen
// for the three outcomes in that space: full size, reduced size, and smallest size with the end
// cut off.
void tst_OrloLiquidSelectors::segmentTitlesShrinkThenElide() {
    ViewDriver d;
    const QVariantList options{
        QVariantMap{{"id", "short"}, {"title", "Auto"}},
        QVariantMap{{"id", "slightly"}, {"title", "Conversations"}},
        QVariantMap{{"id", "long"}, {"title", "A title far too long for one segment"}}};
    QVERIFY2(d.loadSource(kFollowingSegmentBar, {{"options", options}, {"selectedId", "short"}}, {240, 0}),
             qPrintable(d.errors()));
    // Fonts carry their size in points, so it is turned back into pixels at 96 dpi before
    // comparing: 9.15 points give 12.2.
    auto pixelSize = [&](const char *id) {
        const QFont f =
            d.find(QStringLiteral("segmentTitle_") + QLatin1String(id))->property("font").value<QFont>();
        return f.pointSizeF() * 96.0 / 72.0; // layout size
    };
    auto truncated = [&](const char *id) {
        return d.find(QStringLiteral("segmentTitle_") + QLatin1String(id))->property("truncated").toBool();
    };
    QVERIFY(qAbs(pixelSize("short") - 12.2) < 0.01);
    QVERIFY(!truncated("short"));
    const double slight = pixelSize("slightly");
    // Strictly between the limits, so this title must shrink by as much as it needs and not drop
    // straight to the minimum.
    QVERIFY2(slight < 12.2 && slight > 12.2 * 0.78, qPrintable(QString::number(slight)));
    // 12.2 * 0.78 is about 9.52, the smallest size; only from there on may the text be elided.
    QVERIFY(qAbs(pixelSize("long") - 12.2 * 0.78) < 0.01);
    QVERIFY(truncated("long"));
}

void tst_OrloLiquidSelectors::chipBarTapsAndSlides() {
    ViewDriver d;
    const QVariantList options{QVariantMap{{"id", "ALL"}, {"title", "All"}},
                               QVariantMap{{"id", "web"}, {"title", "website"}, {"icon", "folder.fill"}},
                               QVariantMap{{"id", "out"}, {"title", "Outside projects"}, {"icon", "tray"}}};
    QVERIFY2(d.loadSource(kFollowingChipBar, {{"options", options}, {"selectedId", "ALL"}}),
             qPrintable(d.errors()));
    QQuickItem *droplet = d.find(QStringLiteral("chipDroplet"));
    QQuickItem *all = d.find(QStringLiteral("chip_ALL"));
    // Chips are as wide as their content, so the droplet must take the width of the selected chip
    // and not an equal share of the bar.
    QCOMPARE(droplet->width(), all->width());
    QVERIFY(d.click(QStringLiteral("chip_ALL")));
    QCOMPARE(d.haptics().selections, 0);
    QVERIFY(d.click(QStringLiteral("chip_web")));
    QCOMPARE(d.view()->property("picks").toStringList(), QStringList{"web"});
    QCOMPARE(d.haptics().selections, 1);
    QQuickItem *web = d.find(QStringLiteral("chip_web"));
    // At rest the droplet's x is 3.5 more than the chip's own x, because the two are not measured
    // from the same origin.
    QTRY_COMPARE_WITH_TIMEOUT(droplet->x(), web->x() + 3.5, 3000);
    // Compared once the position has come to rest, since the droplet also has to change width
    // between two chips of different length.
    QCOMPARE(droplet->width(), web->width());
    // The chip highlight is always the tinted droplet.
    QCOMPARE(d.find(QStringLiteral("chipTitle_web"))->property("color").value<QColor>(),
             OrloPalette::lightPalette().primaryCtaText());
}

// Chips differ from segments here: with too little room the titles keep their size and the row
// becomes scrollable.
void tst_OrloLiquidSelectors::chipTitlesNeverShrinkAndIconsTakeNoRoomWhenAbsent() {
    ViewDriver d;
    QVariantList options;
    for (int i = 0; i < 8; ++i) {
        // The first chip has no usable icon value, the second an empty name, and the others a real
        // symbol, so both ways of having no icon are covered.
        options.append(QVariantMap{{"id", QStringLiteral("p%1").arg(i)},
                                   {"title", QStringLiteral("A rather long project name %1").arg(i)},
                                   {"icon", i == 0 ? QVariant() : QVariant(i == 1 ? "" : "folder.fill")}});
    }
    QVERIFY2(d.loadSource(kFollowingChipBar, {{"options", options}, {"selectedId", "p0"}}, {330, 0}),
             qPrintable(d.errors()));
    for (int i = 0; i < 8; ++i) {
        QQuickItem *title = d.find(QStringLiteral("chipTitle_p%1").arg(i));
        const double px = title->property("font").value<QFont>().pointSizeF() * 96.0 / 72.0;
        // The chip title size of 11.8 must hold for all eight chips, although their total width is
        // far beyond the 330 of the bar.
        QVERIFY(qAbs(px - 11.8) < 0.01);
        QVERIFY(!title->property("truncated").toBool());
    }
    // The row scrolls instead.
    QQuickItem *scroller = d.find(QStringLiteral("chipScroller"));
    // Shows that the room was indeed too small; otherwise the size checks above would pass without
    // testing anything.
    QVERIFY(scroller->property("contentWidth").toDouble() > scroller->width());
    // No symbol, or an empty one: the title alone, without a gap.
    for (const char *id : {"p0", "p1"}) {
        QVERIFY(!d.find(QStringLiteral("chipIcon_") + QLatin1String(id))->isVisible());
        QQuickItem *chip = d.find(QStringLiteral("chip_") + QLatin1String(id));
        QQuickItem *title = d.find(QStringLiteral("chipTitle_") + QLatin1String(id));
        // 22 is the whole horizontal padding of a chip. If an absent icon still kept its width or
        // its spacing, the chip would be wider than that.
        QCOMPARE(chip->width(), title->width() + 22);
    }
    // The counterpart to the two hidden icons: a chip with a symbol does show it, so the checks
    // above cannot pass merely because icons are not drawn.
    QVERIFY(d.find(QStringLiteral("chipIcon_p2"))->isVisible());
}

void tst_OrloLiquidSelectors::chipRevealX_data() {
    // A view 200 wide over content 600 wide, padding 0 (as the language bar): margin 24 either side.
    QTest::addColumn<double>("contentX");
    QTest::addColumn<double>("viewport");
    QTest::addColumn<double>("content");
    QTest::addColumn<double>("chipX");
    QTest::addColumn<double>("chipWidth");
    QTest::addColumn<double>("padding");
    QTest::addColumn<double>("target");
    // The chip spans 50 to 110. With the margin of 24 it needs 26 to 134, which lies inside 0 to
    // 200, so the position is kept.
    QTest::newRow("in view stays") << 0.0 << 200.0 << 600.0 << 50.0 << 60.0 << 0.0 << 0.0;
    QTest::newRow("in view, scrolled, stays") << 100.0 << 200.0 << 600.0 << 150.0 << 60.0 << 0.0 << 100.0;
    // The chip ends at 360 and wants 24 beyond that, so the view must end at 384 and start at 384
    // - 200 = 184.
    QTest::newRow("past the right edge") << 0.0 << 200.0 << 600.0 << 300.0 << 60.0 << 0.0 << 184.0;
    QTest::newRow("partly past the right edge") << 0.0 << 200.0 << 600.0 << 150.0 << 60.0 << 0.0 << 34.0;
    // The chip lies before the view, so the view starts one margin ahead of it: 100 - 24 = 76.
    QTest::newRow("left of the view") << 300.0 << 200.0 << 600.0 << 100.0 << 60.0 << 0.0 << 76.0;
    // 3.5 - 24 would be negative and is raised to 0, the start of the row.
    QTest::newRow("first chip goes back to 0") << 300.0 << 200.0 << 600.0 << 3.5 << 60.0 << 0.0 << 0.0;
    // 540 + 56 + 24 - 200 is 420, but the furthest position is 600 - 200 = 400.
    QTest::newRow("last chip stops at the end") << 0.0 << 200.0 << 600.0 << 540.0 << 56.0 << 0.0 << 400.0;
    // The padding is added to the margin, 24 + 16 = 40, so the target is 300 + 60 + 40 - 200 =
    // 200.
    QTest::newRow("padding widens the margin") << 0.0 << 200.0 << 600.0 << 300.0 << 60.0 << 16.0 << 200.0;
    // The chip and both margins need 228, more than the view has. Its middle, 290, is put in the
    // middle of the view: 290 - 100 = 190.
    QTest::newRow("wider than the view: centred") << 0.0 << 200.0 << 600.0 << 200.0 << 180.0 << 0.0 << 190.0;
    // With content narrower than the view the furthest position is 0, so an old offset of 40 is
    // dropped.
    QTest::newRow("content fits: nothing to scroll") << 40.0 << 400.0 << 300.0 << 250.0 << 40.0 << 0.0 << 0.0;
    QTest::newRow("no view yet") << 0.0 << 0.0 << 600.0 << 300.0 << 60.0 << 0.0 << 0.0;
    // A chip without a width has not been laid out yet, so the current position is kept instead of
    // moving to a place that means nothing.
    QTest::newRow("no chip width") << 10.0 << 200.0 << 600.0 << 300.0 << 0.0 << 0.0 << 10.0;
    // NaN is treated in the same way as a missing width: the row stays where it is.
    QTest::newRow("not a number") << 0.0 << 200.0 << 600.0 << std::nan("") << 60.0 << 0.0 << 0.0;
    // The old position is limited to 400 first. From there the chip at 450 to 490 is in view with
    // its margins, so nothing more is added.
    QTest::newRow("scrolled beyond the end is clamped")
        << 900.0 << 200.0 << 600.0 << 450.0 << 40.0 << 0.0 << 400.0;
}

void tst_OrloLiquidSelectors::chipRevealX() {
    QFETCH(double, contentX);
    QFETCH(double, viewport);
    QFETCH(double, content);
    QFETCH(double, chipX);
    QFETCH(double, chipWidth);
    QFETCH(double, padding);
    QFETCH(double, target);
    QCOMPARE(OrloSelectorStyle::chipRevealX(contentX, viewport, content, chipX, chipWidth, padding), target);
}

// A bar narrower than its chips: the selected chip is in view when the bar appears, when the caller
// moves the selection, and after a tap on a chip half out of view (the row slides along).
void tst_OrloLiquidSelectors::chipBarKeepsTheSelectedChipInView() {
    ViewDriver d;
    QVariantList options;
    for (const char *name :
         {"Tự động", "English", "Tiếng Việt", "Français", "Deutsch", "日本語", "한국어", "中文"})
        options.append(QVariantMap{{"id", QString::fromUtf8(name)}, {"title", QString::fromUtf8(name)}});
    const QString last = QString::fromUtf8("中文");
    QVERIFY2(d.loadSource(kFollowingChipBar, {{"options", options}, {"selectedId", last}}, {220, 0}),
             qPrintable(d.errors()));
    QQuickItem *scroller = d.find(QStringLiteral("chipScroller"));
    // With content more than twice as wide as the view, the first and last chips cannot both be
    // visible, so the checks below can tell the two ends apart.
    QVERIFY(scroller->property("contentWidth").toDouble() > 2 * scroller->width());
    // Maps the chip's left edge into the scroller's coordinates, which already includes the
    // current scroll offset. Half a pixel of slack at both edges absorbs rounding.
    const auto inView = [&](const QString &id) {
        QQuickItem *chip = d.find(QStringLiteral("chip_") + id);
        const QPointF left = chip->mapToItem(scroller, QPointF(0, 0));
        return left.x() >= -0.5 && left.x() + chip->width() <= scroller->width() + 0.5;
    };
    // Retried, because the chips need their widths from layout before the row can be moved to the
    // last one.
    QTRY_VERIFY(inView(last));
    QVERIFY(!inView(QString::fromUtf8("Tự động")));

    // The caller moves the selection back to the start: in place at once.
    d.view()->setProperty("selectedId", QString::fromUtf8("Tự động"));
    QTRY_VERIFY(inView(QString::fromUtf8("Tự động")));
    // Must be the very start of the row, not just a position at which the chip is visible: the
    // margin before the first chip is cut off at 0.
    QCOMPARE(scroller->property("contentX").toDouble(), 0.0);

    // A tap on the chip cut by the right edge selects it and slides it fully into view.
    QString cut;
    // Looks for the chip whose left edge is inside the view and whose right edge is outside. Which
    // one that is depends on the font, so it is searched for and not named.
    for (const QVariant &o : options) {
        const QString id = o.toMap().value("id").toString();
        QQuickItem *chip = d.find(QStringLiteral("chip_") + id);
        const double x = chip->mapToItem(scroller, QPointF(0, 0)).x();
        if (x < scroller->width() && x + chip->width() > scroller->width()) {
            cut = id;
            break;
        }
    }
    // If a chip happened to end exactly at the edge there would be nothing to tap, and the test
    // stops here instead of tapping some other chip.
    QVERIFY(!cut.isEmpty());
    QQuickItem *cutChip = d.find(QStringLiteral("chip_") + cut);
    // Aims 4 pixels in from the chip's left edge, because its middle may lie outside the scroller.
    const QPointF visiblePart = cutChip->mapToScene(QPointF(4, cutChip->height() / 2));
    d.clickAt(visiblePart);
    // Just this tap is recorded: the selection change made by the caller earlier did not go
    // through select.
    QCOMPARE(d.view()->property("picks").toStringList(), QStringList{cut});
    // The row slides after a tap, so the chip comes into view over several frames and the check
    // has to be retried.
    QTRY_VERIFY(inView(cut));
    // Also waits for the row to come to rest, so the view is not torn down in the middle of a
    // movement.
    QTRY_VERIFY(!scroller->property("moving").toBool());
}

QTEST_MAIN(tst_OrloLiquidSelectors)
#include "tst_OrloLiquidSelectors.moc"
