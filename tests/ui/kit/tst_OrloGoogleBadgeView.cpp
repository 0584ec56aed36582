// The Google badge: a white disc, four quarter arcs meeting at 3, 6, 9 and 12 o'clock, a blue "G".

#include "ui/kit/OrloGoogleBadgeView.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

// Checks the badge twice: first the arc table as plain numbers, then the pixels that paint()
// leaves on an image. Angles follow Qt, with 0 at 3 o'clock and positive values turning
// anticlockwise, so the arcs' negative spans run clockwise. The pixel checks look for the table's
// colours at the middle of each arc.
class tst_OrloGoogleBadgeView : public QObject {
    Q_OBJECT

private slots:
    void arcsTileTheCircleClockwiseFromThreeOClock() {
        const auto arcs = OrloGoogleBadgeView::arcs();
        QCOMPARE(arcs[0].color, QColor(66, 133, 244));
        QCOMPARE(arcs[1].color, QColor(52, 168, 83));
        QCOMPARE(arcs[2].color, QColor(251, 188, 5));
        QCOMPARE(arcs[3].color, QColor(234, 67, 53));
        QCOMPARE(arcs[0].startDegrees, 0.0);
        double total = 0;
        for (size_t i = 0; i < arcs.size(); ++i) {
            QCOMPARE(arcs[i].spanDegrees, -90.0);
            if (i + 1 < arcs.size()) {
                // Each arc starts where the last one ends, at 0, -90, -180 and -270, so there is
                // no gap or overlap.
                QCOMPARE(arcs[i].startDegrees + arcs[i].spanDegrees, arcs[i + 1].startDegrees);
            }
            total += arcs[i].spanDegrees;
        }
        QCOMPARE(total, -360.0);
    }

    void drawsDiscRingAndLetter() {
        OrloGoogleBadgeView badge;
        QCOMPARE(badge.implicitWidth(), 20.0);
        QCOMPARE(badge.implicitHeight(), 20.0);
        badge.setSize(QSizeF(20, 20));
        const int scale = 8;
        QImage image(20 * scale, 20 * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.scale(scale, scale);
            badge.paint(&p);
        }
        auto at = [&](double x, double y) {
            return image.pixelColor(int(x * scale), int(y * scale));
        };
        // Reads a point 7.5 from the centre: 45 degrees gives about 15.3,15.3, which is pixel
        // 122,122 at scale 8.
        auto onRing = [&](double clockwiseDegrees) {
            const double a = clockwiseDegrees * M_PI / 180;
            return at(10 + 7.5 * std::cos(a), 10 + 7.5 * std::sin(a)); // y grows downwards
        };
        QCOMPARE(onRing(45), QColor(66, 133, 244)); // 3 to 6 o'clock
        QCOMPARE(onRing(135), QColor(52, 168, 83)); // 6 to 9
        QCOMPARE(onRing(225), QColor(251, 188, 5)); // 9 to 12
        QCOMPARE(onRing(315), QColor(234, 67, 53)); // 12 to 3
        QCOMPARE(at(10, 0.6), QColor(Qt::white));   // the disc beyond the ring
        QCOMPARE(at(0.3, 0.3).alpha(), 0);          // outside the disc
        // The letter: some blue inside the ring.
        int blue = 0;
        // The box's corners are about 5.7 from the centre, short of the ring at 7.5, because the
        // ring's own blue would pass the same test. White has blue 255 too, but fails on its red.
        for (int y = 6 * scale; y < 14 * scale; ++y) {
            for (int x = 6 * scale; x < 14 * scale; ++x) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > 200 && c.red() < 120;
            }
        }
        QVERIFY(blue > 50);
    }
};

QTEST_MAIN(tst_OrloGoogleBadgeView)
#include "tst_OrloGoogleBadgeView.moc"
