// The chat screen's own painted items: the bubble outline, the turning outline of a reply being spoken,
// the lit span drawn through the glyphs of the text under it, and the line spacing of that text. They
// draw with QPainter, so these checks hold with the software renderer the tests run on.

#include "ViewDriver.h"

#include "ui/chat/OrloActiveSegmentOverlay.h"
#include "ui/chat/OrloActiveTtsBorderView.h"
#include "ui/chat/OrloTimelineItem.h"

#include <QQuickItem>
#include <QtTest>

namespace {

// The box around every pixel that differs between two pictures of the same size.
QRect differences(const QImage &a, const QImage &b) {
    // A null rectangle joined with another gives just the other, so the first difference sets the
    // box. Equal pictures return it still empty, which callers test with isEmpty.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// Most of these tests load a small QML scene through ViewDriver and compare the pixels or
// properties of the real items. Those scenes import the Ovalin module, so the painted types must
// be registered there under the names used.
class tst_OrloChatPainters : public QObject {
    Q_OBJECT
private slots:
    void ringColours_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("agent");
        QTest::addColumn<QStringList>("hex");
        // In each row the first and last colours are the same, so a gradient laid around the ring
        // meets itself without a seam. Keep the pair equal when changing a palette.
        QTest::newRow("light assistant")
            << false << false << QStringList{"#111114", "#c97028", "#b94e67", "#7a4e2d", "#111114"};
        QTest::newRow("light agent") << false << true
                                     << QStringList{"#111114", "#7a4e2d", "#c97028", "#5e5550", "#111114"};
        QTest::newRow("dark assistant")
            << true << false << QStringList{"#faf5f2", "#f5d9bc", "#ee97b0", "#fdba74", "#faf5f2"};
        QTest::newRow("dark agent") << true << true
                                    << QStringList{"#faf5f2", "#e89b5b", "#d4a88c", "#fdba74", "#faf5f2"};
    }
    void ringColours() {
        QFETCH(bool, dark);
        QFETCH(bool, agent);
        QFETCH(QStringList, hex);
        QStringList names;
        for (const QColor &c : OrloActiveTtsBorderView::colors(dark, agent))
            names << c.name();
        QCOMPARE(names, hex);
    }

    void ringTurnsAt78DegreesASecond_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("angle");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("one second") << 1.0 << 78.0;
        // 5 * 78 = 390, and one full turn less is 30.
        QTest::newRow("wraps") << 5.0 << 30.0;
        QTest::newRow("a turn in 4.6 s") << 360.0 / 78.0 << 0.0;
        // A negative time must still give an angle within the turn: -78 + 360 = 282.
        QTest::newRow("before the reference date") << -1.0 << 282.0;
    }
    void ringTurnsAt78DegreesASecond() {
        QFETCH(double, t);
        QFETCH(double, angle);
        const double got = OrloActiveTtsBorderView::angleAt(t);
        // An exact turn can come out just below 360 instead of 0 through rounding. The two are the
        // same direction, so a difference of a full turn either way is accepted.
        QVERIFY2(std::abs(got - angle) < 1e-9 || std::abs(got - angle - 360) < 1e-9 ||
                     std::abs(got - angle + 360) < 1e-9,
                 qPrintable(QString::number(got)));
    }

    void overlayGradientAndSpan() {
        const auto [from, to] = OrloActiveSegmentOverlay::gradientEnds(0);
        // At clock 0 the gradient runs level from -1.05 to 2.05, well past the 0 to 1 of the box
        // on both sides.
        QCOMPARE(from, QPointF(0.5 - 1.55, 0.5));
        QCOMPARE(to, QPointF(0.5 + 1.55, 0.5));
        QStringList dark;
        for (const QColor &c : OrloActiveSegmentOverlay::colors(true))
            dark << c.name();
        QCOMPARE(dark, (QStringList{"#faf5f2", "#f5d9bc", "#fdba74", "#ee97b0"}));

        // "a👍🏽b": offsets inside the emoji round down to its start; an end inside it stops before it.
        const QString text = QStringLiteral("a\U0001F44D\U0001F3FDb");
        // The offsets going in count Unicode scalars, while the result counts UTF-16 units. The
        // scalars are a, thumb, skin tone, b, which start at units 0, 1, 3 and 5. Scalar 2 is
        // inside the emoji and falls back to unit 1, and scalar 3 is unit 5.
        QCOMPARE(OrloActiveSegmentOverlay::litRange(text, 2, 3), (std::pair<qsizetype, qsizetype>{1, 5}));
        QCOMPARE(OrloActiveSegmentOverlay::litRange(text, 0, 2), (std::pair<qsizetype, qsizetype>{0, 1}));
        // An end past the text is cut to its length, 6 units.
        QCOMPARE(OrloActiveSegmentOverlay::litRange(text, 3, 99), (std::pair<qsizetype, qsizetype>{5, 6}));
        // Both ends inside the same character: present, but nothing lit.
        const auto [a, b] = OrloActiveSegmentOverlay::litRange(text, 1, 2);
        QCOMPARE(a, b);
    }

    // The lit span is painted exactly over the glyphs of the text beneath: the pixels it changes lie
    // inside the box of those characters, and nothing else changes.
    void overlaySharesTheTextsLayout() {
        ViewDriver d;
        // The range 21 to 51 is exactly the second sentence: the first one and its space take 21
        // characters, and the second has 30. The clock is stopped at 0 so that the gradient stands
        // still while the pictures are taken.
        const QByteArray qml = R"(
            import QtQuick
            import Ovalin
            Rectangle {
                implicitWidth: 320; implicitHeight: 120; color: "white"
                property alias overlayShown: overlay.visible
                TextEdit {
                    id: body; objectName: "body"
                    x: 10; y: 10; width: 300
                    readOnly: true; textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap
                    font.pixelSize: 15; color: "#111114"
                    text: "First sentence here. Second sentence is spoken now."
                }
                OrloLineSpacing { target: body; spacing: 3 }
                OrloActiveSegmentOverlay {
                    id: overlay; objectName: "overlay"
                    anchors.fill: body; target: body; text: body.text
                    clockRunning: false; clock: 0
                    isDark: false
                    segmentKey: "5_21_51"; rangeLower: 21; rangeUpper: 51
                }
            })";
        QVERIFY2(d.loadSource(qml), qPrintable(d.errors()));
        d.settle();
        // The cast gives null both when the item is missing and when it has another type, so the
        // check below covers the two.
        auto *overlay = qobject_cast<OrloActiveSegmentOverlay *>(d.find(QStringLiteral("overlay")));
        QVERIFY(overlay);
        // Loading the scene does not mean that the overlay has painted. Without this wait both
        // pictures could be the same, and the test would fail for the wrong reason.
        QTRY_VERIFY(overlay->lastPaintedRuns() > 0);
        const QImage lit = d.grab();
        // Only the overlay is hidden, so any pixel that now differs was put there by it.
        d.setViewProperty("overlayShown", false);
        d.settle();
        const QImage plain = d.grab();
        const QRect changed = differences(lit, plain);
        QVERIFY(!changed.isEmpty());

        QQuickItem *body = d.find(QStringLiteral("body"));
        QRectF span;
        for (int i = 21; i < 51; ++i) {
            QRectF r;
            // TextEdit has no public C++ class, so its method is called by name. It returns the
            // thin caret box at a position, which is why the next line widens each by 8 to take in
            // the letter.
            QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, i));
            span |= r.adjusted(0, 0, 8, 0);
        }
        const qreal dpr = lit.devicePixelRatio();
        // Item positions are in logical units and the pictures in device pixels. Without the ratio
        // the boxes would not line up on a high-density screen.
        const QRectF spanPx(body->mapToScene(span.topLeft()) * dpr, span.size() * dpr);
        // Two logical pixels of slack on each side allow for smoothed glyph edges that reach
        // slightly past the caret boxes.
        QVERIFY2(spanPx.adjusted(-2 * dpr, -2 * dpr, 2 * dpr, 2 * dpr).contains(QRectF(changed)),
                 qPrintable(QStringLiteral("changed %1,%2 %3x%4 outside the span")
                                .arg(changed.x())
                                .arg(changed.y())
                                .arg(changed.width())
                                .arg(changed.height())));
        // The first sentence stays as the text view drew it.
        QRectF first;
        QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
        const QPoint firstPx = (body->mapToScene(first.center()) * dpr).toPoint();
        QCOMPARE(lit.pixel(firstPx), plain.pixel(firstPx));
    }

    void lineSpacingOpensTheLines() {
        ViewDriver d;
        const QByteArray qml = R"(
            import QtQuick
            import Ovalin
            Item {
                implicitWidth: 200; implicitHeight: 200
                property alias spaced: spacing.spacing
                TextEdit {
                    id: body; objectName: "body"
                    width: 200; readOnly: true; textFormat: TextEdit.PlainText
                    font.pixelSize: 15
                    text: "one\ntwo\nthree"
                }
                OrloLineSpacing { id: spacing; target: body; spacing: 0 }
            })";
        QVERIFY2(d.loadSource(qml), qPrintable(d.errors()));
        QQuickItem *body = d.find(QStringLiteral("body"));
        // The height at spacing 0 is measured, not assumed, because it depends on the font in use.
        const qreal tight = body->implicitHeight();
        d.setViewProperty("spaced", 3.0);
        // Three lines have two gaps, so at least 3 * 2 = 6 is added. The comparison is a lower
        // bound because spacing after the last line would also be acceptable.
        QTRY_VERIFY(body->implicitHeight() >= tight + 3 * 2);
        // New text keeps the spacing.
        const qreal spaced = body->implicitHeight();
        // The new text also has three lines, so the height must return to the same value. Setting
        // text replaces the document's contents, and the spacing has to be applied to them again.
        body->setProperty("text", QStringLiteral("uno\ndos\ntres"));
        QTRY_COMPARE(body->implicitHeight(), spaced);
    }

    void bubbleShapeFillsAndStrokes() {
        ViewDriver d;
        const QByteArray qml = R"(
            import QtQuick
            import Ovalin
            Rectangle {
                implicitWidth: 120; implicitHeight: 60; color: "white"
                OrloBubbleShape {
                    anchors.fill: parent
                    topLeading: 18; topTrailing: 18; bottomLeading: 18; bottomTrailing: 5
                    fillStart: "#ff0000"; fillEnd: "#0000ff"
                    strokeColor: "black"; strokeWidth: 1
                }
            })";
        QVERIFY2(d.loadSource(qml), qPrintable(d.errors()));
        d.settle();
        const QImage img = d.grab();
        const qreal dpr = img.devicePixelRatio();
        // Takes logical coordinates and reads the device pixel there, so the points below can be
        // given in the scene's own units.
        auto at = [&](qreal x, qreal y) {
            return QColor(img.pixel(QPoint(int(x * dpr), int(y * dpr))));
        };
        QCOMPARE(at(1, 1), QColor(Qt::white));         // outside the round top-left corner
        // With radius 5 this point is about 4.2 from the corner's centre at (115, 55), so it is
        // inside. With the radius of 18 used elsewhere it would be white, which shows that the
        // small radius reached the right corner.
        QVERIFY(at(118, 58) != QColor(Qt::white));     // the small bottom-right corner is filled
        QVERIFY(at(20, 20).red() > at(100, 40).red()); // the gradient runs from red to blue
    }

    void timelinesTickOnlyWhileShown() {
        ViewDriver d;
        const QByteArray qml = R"(
            import QtQuick
            import Ovalin
            Item {
                implicitWidth: 100; implicitHeight: 40
                property alias ringShown: ring.visible
                OrloActiveTtsBorderView { id: ring; objectName: "ring"; anchors.fill: parent }
            })";
        QVERIFY2(d.loadSource(qml), qPrintable(d.errors()));
        auto *ring = qobject_cast<OrloActiveTtsBorderView *>(d.find(QStringLiteral("ring")));
        QVERIFY(ring);
        // An item that is visible from the start must tick without being told to.
        QVERIFY(ring->tickerActive());
        const qreal before = ring->clock();
        // The clock moves only as events are handled, so the check retries until it has advanced.
        QTRY_VERIFY(ring->clock() > before);
        d.setViewProperty("ringShown", false);
        // The ticker must stop as part of being hidden, so this is checked at once, with no
        // waiting.
        QVERIFY(!ring->tickerActive());
        // A stopped clock is the test's to set.
        d.setViewProperty("ringShown", true);
        // The item is visible again here, so it is this switch that holds the ticker still.
        ring->setClockRunning(false);
        QVERIFY(!ring->tickerActive());
        ring->setClock(12.5);
        // The wait gives a ticker that was still running time to overwrite the 12.5 set above.
        ViewDriver::wait(80);
        QCOMPARE(ring->clock(), 12.5);
    }
};

// Items, windows and grabbed pictures need a full GUI application, which this macro creates.
QTEST_MAIN(tst_OrloChatPainters)
#include "tst_OrloChatPainters.moc"
