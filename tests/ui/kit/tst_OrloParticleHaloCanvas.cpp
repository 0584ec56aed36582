// The particle halo: the seeded particle table built once, colours and brightness by state word,
// geometry, frames as a pure function of the clock, drawing, and no frames while hidden.

#include "ui/kit/OrloParticleHaloCanvas.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <thread>

namespace {

using Halo = OrloParticleHaloCanvas;

// QColor equality looks at the colour spec as well as the channels, so the expected values are
// built as opaque RGB colours that can be compared directly.
QColor rgb(int r, int g, int b) {
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

// Compares field by field, so a field added to Frame must be added here too, or the clock test
// will not notice that it differs.
bool sameFrame(const Halo::Frame &a, const Halo::Frame &b) {
    return a.empty == b.empty && a.rect == b.rect && a.radius == b.radius && a.colors == b.colors &&
           a.glowOpacity == b.glowOpacity && a.glowWidth == b.glowWidth && a.rimFrom == b.rimFrom &&
           a.rimTo == b.rimTo && a.rimWidth == b.rimWidth && a.dots == b.dots;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot ending in _data fills the rows
// for the slot of the same name. Apart from the static particle table, each slot makes its own
// frames, images or window.
class tst_OrloParticleHaloCanvas : public QObject {
    Q_OBJECT

private slots:
    // First, so that the table is still unbuilt: several first uses at once get one table.
    void tableBuiltOnceUnderConcurrentFirstUse() {
        // Sized before any thread starts, so each thread writes to its own element and the vector
        // never reallocates under them; no lock is needed.
        std::vector<const QList<OrloParticleSpec> *> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] { seen[i] = &Halo::particles(); });
        }
        // Joining makes every write to seen visible here before the pointers are read.
        for (auto &t : threads) {
            t.join();
        }
        // Equal addresses show that the threads shared one table; equal contents below show that a
        // fresh build gives the same values again.
        for (const auto *p : seen) {
            QCOMPARE(p, &Halo::particles());
        }
        QCOMPARE(Halo::particles(), Halo::buildParticles());
    }

    void seededTable() {
        const QList<OrloParticleSpec> &table = Halo::particles();
        QCOMPARE(table.size(), 150);
        const OrloParticleSpec &first = table.first();
        // The expected numbers are given to six decimals, hence the 1e-6 tolerance. They pin the
        // seeded sequence: a change that shifts the values of the first entry fails here even if
        // the ranges below still hold.
        QVERIFY(std::abs(first.dotRadius - 0.573196) < 1e-6);
        QVERIFY(std::abs(first.u - 0.759124) < 1e-6);
        QVERIFY(std::abs(first.radOff - 9.426329) < 1e-6);
        QVERIFY(std::abs(first.gain - 0.932594) < 1e-6);
        QCOMPARE(first.paletteIndex, 1);
        int large = 0;
        for (const OrloParticleSpec &p : table) {
            // The comparison adds 0 or 1, so this counts the dots with a radius of at least 0.95.
            large += p.dotRadius >= 0.95;
            QVERIFY(p.u >= 0 && p.u < 1);
            QVERIFY(p.radOff >= -12 && p.radOff < 18);
            QVERIFY(p.gain >= 0.45 && p.gain < 1);
            QVERIFY(p.wx1 >= 0.22 && p.wx1 < 0.48 && p.wx2 >= 0.48 && p.wx2 < 0.84);
            QVERIFY(p.wy1 >= 0.2 && p.wy1 < 0.45 && p.wy2 >= 0.44 && p.wy2 < 0.79);
            QVERIFY(p.ax1 >= 1.4 && p.ax1 < 3.8 && p.ay2 >= 0.6 && p.ay2 < 1.7);
            QVERIFY(p.phLum >= 0 && p.phLum < 6.283185307179586);
            QVERIFY(p.paletteIndex >= 0 && p.paletteIndex <= 3);
        }
        QCOMPARE(large, 23);
    }

    void frameRect_data() {
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        // A canvas is drawn only when wider than 32 and taller than 24; these two rows sit exactly
        // on the limits, and 33x25 is just past both.
        QTest::newRow("32x100") << QSizeF(32, 100) << false << QRectF() << 0.0;
        QTest::newRow("100x24") << QSizeF(100, 24) << false << QRectF() << 0.0;
        // Insetting by 10 a side would leave 13x5, but each side is held to at least 24, so the
        // rectangle ends at 34, beyond the canvas. The radius is half the shorter side up to 29:
        // 12 here, 15 for a height of 30, and 29 for a height of 80.
        QTest::newRow("33x25") << QSizeF(33, 25) << true << QRectF(10, 10, 24, 24) << 12.0;
        QTest::newRow("200x100") << QSizeF(200, 100) << true << QRectF(10, 10, 180, 80) << 29.0;
        QTest::newRow("200x50") << QSizeF(200, 50) << true << QRectF(10, 10, 180, 30) << 15.0;
        QTest::newRow("144x144") << QSizeF(144, 144) << true << QRectF(10, 10, 124, 124) << 29.0;
    }
    void frameRect() {
        QFETCH(QSizeF, canvas);
        QFETCH(bool, drawn);
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        QRectF r;
        double rad = 0;
        QCOMPARE(Halo::frameRect(canvas, &r, &rad), drawn);
        const Halo::Frame f = Halo::frame(canvas, "idle", true, 0.5, 10);
        // The frame must make the same decision as frameRect for the same canvas. When nothing is
        // drawn, the rectangle and radius are not checked.
        QCOMPARE(f.empty, !drawn);
        if (drawn) {
            QCOMPARE(r, rect);
            QCOMPARE(rad, radius);
            QCOMPARE(f.rect, rect);
        }
    }

    void coloursAndBrightnessByState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("intensity");
        QTest::addColumn<QColor>("colour0");
        QTest::addColumn<QColor>("colour3");
        QTest::addColumn<double>("brightness");
        QTest::newRow("Listening dark")
            << "Listening" << true << 0.5 << rgb(238, 151, 176) << rgb(229, 115, 132) << 0.5;
        QTest::newRow("awake light") << "awake" << false << 1.0 << rgb(201, 52, 78) << rgb(17, 17, 20)
                                     << 0.58;
        // The state word is matched without regard to case but is not trimmed: the leading space
        // makes it an unknown word, which gets the idle colours and 0.24 instead of listening's
        // 0.58.
        QTest::newRow("blank listening")
            << " listening" << true << 1.0 << rgb(253, 186, 116) << rgb(212, 168, 140) << 0.24;
        QTest::newRow("THINKING dark")
            << "THINKING" << true << 0.0 << rgb(253, 186, 116) << rgb(212, 168, 140) << 0.36;
        QTest::newRow("processing light")
            << "processing" << false << 1.0 << rgb(201, 112, 40) << rgb(17, 17, 20) << 0.5;
        // Colour and brightness are chosen separately: speaking shares idle's light colours but
        // has a brightness of its own.
        QTest::newRow("speaking: idle colours")
            << "speaking" << false << 0.5 << rgb(201, 112, 40) << rgb(185, 78, 103) << 0.43;
        QTest::newRow("committed") << "committed" << true << 1.0 << rgb(253, 186, 116) << rgb(212, 168, 140)
                                   << 0.4;
        QTest::newRow("idle light") << "idle" << false << 1.0 << rgb(201, 112, 40) << rgb(185, 78, 103)
                                    << 0.2;
        // Listening goes from 0.42 at intensity 0 to 0.58 at 1, with 0.5 halfway, so -1 must give
        // the low end and 5 the high end.
        QTest::newRow("intensity clamped low")
            << "listening" << true << -1.0 << rgb(238, 151, 176) << rgb(229, 115, 132) << 0.42;
        QTest::newRow("intensity clamped high")
            << "listening" << true << 5.0 << rgb(238, 151, 176) << rgb(229, 115, 132) << 0.58;
    }
    void coloursAndBrightnessByState() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        QFETCH(double, intensity);
        QFETCH(QColor, colour0);
        QFETCH(QColor, colour3);
        QFETCH(double, brightness);
        const auto colours = Halo::stateColors(state, dark);
        QCOMPARE(colours[0], colour0);
        QCOMPARE(colours[3], colour3);
        // The comparison is relative, which suits computed doubles; it would not work for an
        // expected brightness of zero.
        QVERIFY(qFuzzyCompare(Halo::baseBrightness(state, dark, intensity), brightness));
    }

    void outlineWalk() {
        const QRectF rect(10, 10, 180, 80);
        const double r = 29;
        // Lengths of the pieces of the outline: 122 for each horizontal edge, 22 for each vertical
        // one and about 45.55 for each quarter circle. Distances below are sums of these, walked
        // clockwise from the left end of the top edge.
        const double sh = 180 - 58, sv = 80 - 58, q = r * M_PI / 2;
        auto near = [](QPointF a, QPointF b) {
            return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-9;
        };
        auto p = Halo::outlinePoint(rect, r, 0);
        QVERIFY(near(p.point, QPointF(39, 10)));
        QVERIFY(near(p.normal, QPointF(0, -1)));
        p = Halo::outlinePoint(rect, r, sh + q / 2); // halfway round the top-right corner
        QVERIFY(near(p.normal, QPointF(std::cos(-M_PI / 4), std::sin(-M_PI / 4))));
        QVERIFY(near(p.point, QPointF(161, 39) + r * p.normal));
        // Halfway down the right edge: y is 10 + 29 + 11 = 50.
        p = Halo::outlinePoint(rect, r, sh + q + sv / 2);
        QVERIFY(near(p.point, QPointF(190, 50)));
        QVERIFY(near(p.normal, QPointF(1, 0)));
        // One unit into the bottom-left corner. An arc of length 1 turns the normal by 1/r radians
        // past straight down.
        p = Halo::outlinePoint(rect, r, 2 * sh + 2 * q + sv + 1);
        QVERIFY(near(p.point, QPointF(10 + r, 90 - r) +
                                  r * QPointF(std::cos(M_PI / 2 + 1 / r), std::sin(M_PI / 2 + 1 / r))));
        // Two units up the left edge from (10, 61), which shows that the walk runs upwards there.
        p = Halo::outlinePoint(rect, r, 2 * sh + 3 * q + sv + 2);
        QVERIFY(near(p.point, QPointF(10, 90 - r - 2)));
        QVERIFY(near(p.normal, QPointF(-1, 0)));
        p = Halo::outlinePoint(rect, r, 2 * sh + 4 * q + 2 * sv - 1e-9); // the end meets the start
        QVERIFY(std::hypot(p.point.x() - 39, p.point.y() - 10) < 1e-6);
    }

    void framesArePureFunctionsOfTheClock() {
        const QSizeF size(144, 144);
        QVERIFY(sameFrame(Halo::frame(size, "thinking", true, 0.6, 1234.5),
                          Halo::frame(size, "thinking", true, 0.6, 1234.5)));
        QVERIFY(!sameFrame(Halo::frame(size, "thinking", true, 0.6, 1234.5),
                           Halo::frame(size, "thinking", true, 0.6, 1235.5)));
        // Intensity is clamped at every use.
        QVERIFY(sameFrame(Halo::frame(size, "listening", false, -1, 77),
                          Halo::frame(size, "listening", false, 0, 77)));
        QVERIFY(sameFrame(Halo::frame(size, "listening", false, 5, 77),
                          Halo::frame(size, "listening", false, 1, 77)));

        const Halo::Frame f = Halo::frame(size, "listening", true, 1, 500);
        QCOMPARE(f.glowOpacity, 0.16 + 0.14);
        QCOMPARE(f.glowWidth, 16.0);
        QCOMPARE(f.rimWidth, 1.9);
        // The rim turns at 42 + 36c degrees a second around the centre.
        const double a = std::fmod(500 * 78.0, 360.0) * M_PI / 180;
        // At intensity 1 the rate is 78 degrees a second, so 500 s gives 39000 degrees, or 120
        // after whole turns. That puts rimFrom.x at 72 - 0.24 * 124 = 42.24; rimTo lies on the
        // opposite side of the centre, hence the minus sign.
        QVERIFY(std::abs(f.rimFrom.x() - (72 + 0.48 * 124 * std::cos(a))) < 1e-9);
        QVERIFY(std::abs(f.rimTo.y() - (72 - 0.65 * 124 * std::sin(a))) < 1e-9);
        QVERIFY(!f.dots.isEmpty());
        QVERIFY(f.dots.size() <= 150);
    }

    void dotsStayNearTheOutlineAndDim() {
        const QSizeF size(144, 144);
        QRectF rect;
        double r = 0;
        QVERIFY(Halo::frameRect(size, &rect, &r));
        for (double t = 0; t < 40; t += 3.7) {
            const Halo::Frame f = Halo::frame(size, "listening", true, 1, t);
            for (const Halo::Dot &d : f.dots) {
                // Clamping to the rectangle shrunk by r finds the nearest corner centre or inner
                // edge; the distance from there less r is the signed distance to the outline,
                // positive outside. A dot at (72, 5) clamps to (72, 39), giving 34 - 29 = 5.
                const double cx = std::clamp(d.center.x(), rect.left() + r, rect.right() - r);
                const double cy = std::clamp(d.center.y(), rect.top() + r, rect.bottom() - r);
                const double dist = std::hypot(d.center.x() - cx, d.center.y() - cy) - r;
                QVERIFY(dist > -11 && dist < 18);
                // The upper bound is listening's base brightness at intensity 1, so the per-dot
                // factors may only dim a dot.
                QVERIFY(d.alpha > 0.015 && d.alpha <= 0.58);
                QVERIFY(d.colorIndex >= 0 && d.colorIndex <= 3);
            }
        }
    }

    void drawsSomethingAndNothingWhenTiny() {
        Halo::Frame f = Halo::frame(QSizeF(144, 144), "speaking", false, 0.8, 100);
        QImage image(144, 144, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it must be cleared before counting painted
        // pixels.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&image);
            Halo::paintFrame(&p, f);
        }
        int painted = 0;
        for (int y = 0; y < 144; ++y) {
            for (int x = 0; x < 144; ++x) {
                painted += qAlpha(image.pixel(x, y)) > 0;
            }
        }
        QVERIFY(painted > 1000);
        // The middle stays clear; the rim line is drawn.
        QCOMPARE(qAlpha(image.pixel(72, 72)), 0);
        // The point (72, 10) is the middle of the top edge of the frame rectangle.
        QVERIFY(qAlpha(image.pixel(72, 10)) > 0);

        QImage tiny(32, 100, QImage::Format_ARGB32_Premultiplied);
        tiny.fill(Qt::transparent);
        {
            QPainter p(&tiny);
            // A width of 32 gives an empty frame, and painting that must leave every pixel as it
            // was.
            Halo::paintFrame(&p, Halo::frame(QSizeF(32, 100), "idle", true, 1, 1));
        }
        QCOMPARE(tiny, [] {
            QImage blank(32, 100, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            return blank;
        }());
    }

    void noFramesWhileHidden() {
        QQuickWindow window;
        window.resize(160, 160);
        // Declared after the window, so it is destroyed before the window whose content item it
        // was given.
        Halo halo(window.contentItem());
        halo.setSize(QSizeF(144, 144));
        halo.setState(QStringLiteral("listening"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(halo.clock() > 0);
        const qreal running = halo.clock();
        // A second wait shows that the clock keeps advancing, not just that it left zero once.
        QTRY_VERIFY(halo.clock() > running);

        halo.setVisible(false);
        const qreal hidden = halo.clock();
        // Long enough for several frames, so a clock still ticking while hidden would have moved.
        QTest::qWait(150);
        QCOMPARE(halo.clock(), hidden);
        halo.setVisible(true);
        QTRY_VERIFY(halo.clock() > hidden);

        // The item is visible again, so only this switch can hold the clock. It is stopped before
        // the value is set; a running clock would move on from 3.
        halo.setClockRunning(false);
        halo.setClock(3);
        QTest::qWait(100);
        QCOMPARE(halo.clock(), 3.0);
    }
};

// Creates the application object that the window in the last test needs, then runs the slots.
QTEST_MAIN(tst_OrloParticleHaloCanvas)
#include "tst_OrloParticleHaloCanvas.moc"
