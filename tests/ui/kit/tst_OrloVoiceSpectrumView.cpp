// The voice spectrum bars: heights as a pure function of levels, weights and the clock; drawing; the
// clock runs only while active and shown.

#include "ui/kit/OrloVoiceSpectrumView.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

// Pins the bar geometry as numbers, then checks the painting and the clock that feed on it. The
// tests call the static barHeights directly and recompute its result: an energy made of a
// travelling sine and the level, floored, capped at 1, scaled to 17 units, weighted and set on a
// base of 5. The painting test then compares pixels with those same heights, and the last test
// watches the clock of a view in a real window.
const QList<qreal> kComposerWeights{0.46, 0.68, 0.88, 1.0, 0.94, 1.0, 0.86, 0.66, 0.44};

// The expected ripple, between 0 and 1. Neighbouring bars are 0.72 radians apart, so the crest
// moves along the row as t grows.
double wave(double t, int i) {
    return 0.5 * std::sin(7.2 * t + 0.72 * i) + 0.5;
}

} // namespace

class tst_OrloVoiceSpectrumView : public QObject {
    Q_OBJECT

private slots:
    // When inactive the clock must not matter, so very different times, one of them huge, have to
    // give the same row.
    void quietRowIsShapedByWeightsAlone() {
        const QList<qreal> zeros(9, 0.0);
        for (double t : {0.0, 0.37, 12.5, 7.0e8}) {
            const auto h = OrloVoiceSpectrumView::barHeights(zeros, false, kComposerWeights, t);
            for (int i = 0; i < 9; ++i) {
                // The floor is 17 * 0.14 = 2.38; the centre bar with weight 1 thus stands 7.38
                // high and the first, with 0.46, about 6.09.
                QCOMPARE(h[size_t(i)], 2.3800000000000003 * kComposerWeights[i] + 5);
            }
        }
        // Weight 1 ranges from 7.38 (quiet) to 22 (energy 1).
        QCOMPARE(OrloVoiceSpectrumView::barHeights(zeros, false, QList<qreal>(9, 1.0), 1)[0], 7.38);
        // Levels above 1 are capped through the energy, so a level of 2 still gives 17 + 5 = 22.
        QCOMPARE(OrloVoiceSpectrumView::barHeights(QList<qreal>(9, 2.0), true, QList<qreal>(9, 1.0), 1)[4],
                 22.0);
    }

    void activeZerosFollowTheWave() {
        const QList<qreal> zeros(9, 0.0);
        for (double t = 0; t < 1.0; t += 0.013) {
            const auto h = OrloVoiceSpectrumView::barHeights(zeros, true, kComposerWeights, t);
            for (int i = 0; i < 9; ++i) {
                const double w = wave(t, i);
                // The floor holds until 0.34 * w passes 0.14, at w of about 0.41. At w = 1 the
                // variable part is 17 * 0.34 = 5.78 before weighting.
                const double expected =
                    (w <= 0.14 / 0.34 ? 2.3800000000000003 : 17 * 0.34 * w) * kComposerWeights[i] + 5;
                QVERIFY(qFuzzyCompare(h[size_t(i)], expected));
            }
        }
    }

    void loudRowStaysInItsBand() {
        const QList<qreal> ones(9, 1.0);
        for (double t = 0; t < 1.0; t += 0.017) {
            const auto h = OrloVoiceSpectrumView::barHeights(ones, true, kComposerWeights, t);
            for (int i = 0; i < 9; ++i) {
                // A full level alone gives energy 0.78, so a bar of weight 1 never drops below
                // 18.26. The wave adds up to 0.34, which the cap at 1 cuts to 22; 1e-9 allows for
                // rounding.
                QVERIFY(h[size_t(i)] >= 17 * 0.78 * kComposerWeights[i] + 5 - 1e-9);
                QVERIFY(h[size_t(i)] <= 17 * kComposerWeights[i] + 5 + 1e-9);
            }
        }
    }

    void missingLevelsAndWeights() {
        const double t = 0.25;
        const auto h = OrloVoiceSpectrumView::barHeights({0.5, 0.5}, true, {2.0, 2.0, 2.0}, t);
        for (int i = 0; i < 9; ++i) {
            // A bar without a level gets 0.117, the same as a level of 0.15, rather than silence.
            const double level = i < 2 ? 0.78 * 0.5 : 0.117;
            const double energy = 0.34 * wave(t, i) + level;
            const double variable = energy <= 0.14 ? 2.38 : 17 * std::min(energy, 1.0);
            const double weight = i < 3 ? 2.0 : 1.0; // a missing weight counts as 1
            QVERIFY2(qFuzzyCompare(h[size_t(i)], variable * weight + 5), qPrintable(QString::number(i)));
        }
        // No weights at all: a plain hump-free row.
        const auto flat = OrloVoiceSpectrumView::barHeights(QList<qreal>(9, 0.0), false, {}, 3);
        for (double v : flat) {
            QCOMPARE(v, 7.38);
        }
    }

    void drawsNineCentredBars() {
        OrloVoiceSpectrumView view;
        QCOMPARE(view.implicitHeight(), 24.0);
        QCOMPARE(view.implicitWidth(), 9 * 2.8 + 8 * 3.0);
        view.setSize(QSizeF(view.implicitWidth(), 24));
        view.setBarColor(QColor(255, 0, 0));
        view.setLevels(QList<qreal>(9, 1.0));
        view.setActive(true);
        // The clock is stopped before it is set, so the painted heights belong to exactly 0.5.
        view.setClockRunning(false);
        view.setClock(0.5);
        // Four pixels to a unit, so the 2.8 wide bars and 3 wide gaps can be sampled well away
        // from their soft edges.
        QImage image(int(view.width() * 4), 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.scale(4, 4);
            view.paint(&p);
        }
        const auto h = OrloVoiceSpectrumView::barHeights(view.levels(), true, {}, 0.5);
        for (int i = 0; i < 9; ++i) {
            // Bars repeat every 2.8 + 3 = 5.8 units and the first is centred at 1.4, which puts
            // its column at pixel 5. Row 48 is the middle of the 24 units.
            const double cx = (i * 5.8 + 1.4) * 4;
            QCOMPARE(image.pixelColor(int(cx), 48).red(), 255);
            // Above the bar's top: empty.
            const int above = int((12 - h[size_t(i)] / 2 - 0.5) * 4);
            QCOMPARE(image.pixelColor(int(cx), above).alpha(), 0);
            // Between bars: empty.
            if (i < 8) {
                QCOMPARE(image.pixelColor(int(cx + 2.9 * 4), 48).alpha(), 0);
            }
        }
    }

    void clockRunsOnlyWhileActiveAndShown() {
        QQuickWindow window;
        window.resize(100, 40);
        // Declared after the window, so it is destroyed first and the window never deletes an item
        // that lives on the stack.
        OrloVoiceSpectrumView view(window.contentItem());
        view.setSize(QSizeF(60, 24));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qreal start = view.clock();
        QTest::qWait(120);
        QCOMPARE(view.clock(), start); // inactive: paused

        view.setActive(true);
        QTRY_VERIFY(view.clock() > 0);
        const qreal running = view.clock();
        QTRY_VERIFY(view.clock() > running);

        view.setVisible(false);
        // Read after hiding, since the clock may still advance up to that call.
        const qreal hidden = view.clock();
        QTest::qWait(120);
        QCOMPARE(view.clock(), hidden);

        view.setVisible(true);
        view.setClockRunning(false);
        view.setClock(42);
        QTest::qWait(120);
        QCOMPARE(view.clock(), 42.0); // a fixed clock stays fixed
    }
};

QTEST_MAIN(tst_OrloVoiceSpectrumView)
#include "tst_OrloVoiceSpectrumView.moc"
