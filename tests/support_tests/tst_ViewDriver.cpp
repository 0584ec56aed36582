// The view driver on a tiny view: what it hands the view, finding items, taps, long presses, drags,
// typing, pictures and the haptics record.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The palette, lang and store properties are there for the driver to fill. Taps and holds are
// counted in the view and also send different haptics, so a test can tell from either side which
// gesture arrived. The fixed positions matter: the tests below use them for drag distances and
// pixel samples.
const QByteArray kTinyView = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property string lang
    property QtObject store
    property int taps: 0
    property int holds: 0
    property bool storeSeen: !!store && store.uiLang.length > 0
    signal select(string id)
    implicitWidth: 320
    implicitHeight: 260
    Rectangle {
        objectName: "button"
        x: 10; y: 10; width: 100; height: 40
        color: root.palette.accentBlue
        MouseArea {
            anchors.fill: parent
            onClicked: { root.taps++; OrloKit.lightImpact(); root.select("b") }
            onPressAndHold: { root.holds++; OrloKit.mediumImpact() }
        }
    }
    Rectangle {
        objectName: "knob"
        x: 10; y: 80; width: 40; height: 40
        color: root.palette.textPrimary
        DragHandler { yAxis.enabled: false }
    }
    TextInput {
        objectName: "input"
        x: 10; y: 150; width: 250; height: 30
        color: root.palette.textPrimary
    }
    Text { objectName: "hidden"; visible: false; text: "x" }
    Text { objectName: "title"; x: 130; y: 20; text: OrloKit.t("Session", root.lang); color: root.palette.textPrimary }
}
)";

} // namespace

// Every test builds its own driver and loads the view afresh, so counters and haptics start from
// zero.
class tst_ViewDriver : public QObject {
    Q_OBJECT
private slots:
    void handsOverStorePaletteAndLang();
    void tapsAndHolds();
    void dragsAndTypes();
    void picturesShowThePalette();
    void reportsWhatIsWrong();
    void loadsModuleTypesByName();
};

void tst_ViewDriver::handsOverStorePaletteAndLang() {
    // No connection is needed, since the view only reads uiLang from the store. The rig is
    // declared before the driver so that it is destroyed after it.
    StoreRig rig({.connect = false});
    ViewDriver d(&rig.store());
    // Dark mode and language are chosen before loading, so these checks cover what the view is
    // given at load; the change to "en" below covers a view already showing.
    d.setDark(true);
    d.setLang(QStringLiteral("ja"));
    QVERIFY2(d.loadSource(kTinyView), qPrintable(d.errors()));
    QVERIFY(d.view()->property("storeSeen").toBool());
    QCOMPARE(d.view()->property("lang").toString(), QStringLiteral("ja"));
    QVERIFY(d.view()->property("palette").value<OrloPalette>().isDark);
    QCOMPARE(d.find(QStringLiteral("title"))->property("text").toString(), QStringLiteral("セッション"));
    QCOMPARE(d.window()->size(), QSize(320, 260)); // the view's own size

    // Changing the property on the live view must re-run the title's binding, which passes
    // root.lang to OrloKit.t().
    d.setViewProperty("lang", QStringLiteral("en"));
    QCOMPARE(d.find(QStringLiteral("title"))->property("text").toString(), QStringLiteral("Session"));
}

void tst_ViewDriver::tapsAndHolds() {
    ViewDriver d;
    QVERIFY2(d.loadSource(kTinyView), qPrintable(d.errors()));
    // select is declared in QML and has no C++ member to point at, so the spy needs the string
    // form.
    QSignalSpy picked(d.view(), SIGNAL(select(QString)));
    QVERIFY(d.click(QStringLiteral("button")));
    QCOMPARE(d.view()->property("taps").toInt(), 1);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().first().toString(), QStringLiteral("b"));
    QCOMPARE(d.haptics().count(OrloHaptics::Impact::Light), 1);

    // MouseArea emits no clicked after a press-and-hold it has handled, which is why taps stays at
    // 1 while holds goes to 1.
    QVERIFY(d.longPress(QStringLiteral("button")));
    QCOMPARE(d.view()->property("holds").toInt(), 1);
    QCOMPARE(d.view()->property("taps").toInt(), 1); // a hold is not also a tap here
    QCOMPARE(d.haptics().count(OrloHaptics::Impact::Medium), 1);

    // A hidden item and an unknown name are both refused with false, and the unchanged tap count
    // shows that no stray click reached the button.
    QVERIFY(!d.click(QStringLiteral("hidden")));
    QVERIFY(!d.click(QStringLiteral("nothing by this name")));
    QCOMPARE(d.view()->property("taps").toInt(), 1);
}

void tst_ViewDriver::dragsAndTypes() {
    ViewDriver d;
    QVERIFY2(d.loadSource(kTinyView), qPrintable(d.errors()));
    QQuickItem *knob = d.find(QStringLiteral("knob"));
    const QPointF start = ViewDriver::centerOf(knob);
    d.drag(start, start + QPointF(120, 0));
    // The knob starts at x 10 and is dragged 120, so it should end near 130. The 4 px of slack
    // allows for the distance a drag handler waits before it takes over.
    QVERIFY2(qAbs(knob->x() - 130) <= 4, qPrintable(QString::number(knob->x())));
    QCOMPARE(knob->y(), 80.0); // the handler only moves it sideways

    QVERIFY(d.focus(QStringLiteral("input")));
    // Mixes ASCII, Japanese and an emoji that takes two UTF-16 units, so typing must not split a
    // character.
    d.type(QStringLiteral("Hi 日本 😀"));
    QCOMPARE(d.find(QStringLiteral("input"))->property("text").toString(), QStringLiteral("Hi 日本 😀"));
    // One backspace removes the whole emoji: the text goes from 8 UTF-16 units to 6, leaving the
    // space before it.
    d.key(Qt::Key_Backspace);
    QCOMPARE(d.find(QStringLiteral("input"))->property("text").toString(), QStringLiteral("Hi 日本 "));
}

void tst_ViewDriver::picturesShowThePalette() {
    ViewDriver d;
    QVERIFY2(d.loadSource(kTinyView), qPrintable(d.errors()));
    QImage light = d.grab();
    QVERIFY(!light.isNull());
    // The picture is in device pixels while the points are in view units: at a ratio of 2, (300,
    // 250) is read at (600, 500).
    const qreal dpr = light.devicePixelRatio();
    // This point lies inside the 320x260 view but outside all its items, so it shows the page
    // colour behind them; (20, 20) lies inside the button.
    QCOMPARE(light.pixelColor(QPoint(300, 250) * dpr).rgb(), OrloPalette::lightPalette().bgPrimary.rgb());
    QCOMPARE(light.pixelColor(QPoint(20, 20) * dpr).rgb(), OrloPalette::lightPalette().accentBlue.rgb());

    // Swapping the palette on the loaded view must recolour both the button, through its binding,
    // and the page behind it.
    d.setViewProperty("palette", QVariant::fromValue(OrloPalette::darkPalette()));
    QImage dark = d.grab();
    QCOMPARE(dark.pixelColor(QPoint(300, 250) * dpr).rgb(), OrloPalette::darkPalette().bgPrimary.rgb());
    QCOMPARE(dark.pixelColor(QPoint(20, 20) * dpr).rgb(), OrloPalette::darkPalette().accentBlue.rgb());
}

// Three ways a load can fail: an unknown type name, an initial property the view lacks, and a root
// that is not an Item. Errors are cleared in between so that each check sees only its own message.
void tst_ViewDriver::reportsWhatIsWrong() {
    ViewDriver d;
    QVERIFY(!d.load(QStringLiteral("NoSuchOvalinView")));
    QVERIFY(d.errors().contains(QStringLiteral("NoSuchOvalinView")));
    d.clearErrors();
    QVERIFY(!d.loadSource(kTinyView, {{QStringLiteral("noSuchProperty"), 1}}));
    QVERIFY2(d.errors().contains(QStringLiteral("noSuchProperty")), qPrintable(d.errors()));
    d.clearErrors();
    // This QML is valid and creates an object, but a QtObject cannot be placed in a window, so the
    // driver has to refuse it itself.
    QVERIFY(!d.loadSource("import QtQuick\nQtObject {}\n"));
    QVERIFY(d.errors().contains(QStringLiteral("not a visual item")));
}

void tst_ViewDriver::loadsModuleTypesByName() {
    // Any visual type of the module loads by its name; a plain Item has a Controls palette of its own,
    // which the driver leaves alone.
    ViewDriver d;
    QVERIFY2(d.loadSource("import QtQuick\nItem { implicitWidth: 50; implicitHeight: 20 }\n"),
             qPrintable(d.errors()));
    // With no size given, the window takes the root's implicit size.
    QCOMPARE(d.window()->size(), QSize(50, 20));
    // Checked even though the load succeeded, because errors() may hold warnings that did not stop
    // it.
    QVERIFY2(!d.errors().contains(QStringLiteral("palette")), qPrintable(d.errors()));
}

QTEST_MAIN(tst_ViewDriver)
#include "tst_ViewDriver.moc"
