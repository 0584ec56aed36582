// One 144 x 144 halo frame (computing it and painting glow, rim and particles). The counter
// "x_discs" is its cost as a multiple of painting the halo's 150 discs alone, measured in the same run.

#include "ui/kit/OrloParticleHaloCanvas.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double &discSecondsPerIteration() {
    static double s = 0;
    return s;
}

void BM_PaintDiscsReference(benchmark::State &state) {
    QImage image(144, 144, QImage::Format_ARGB32_Premultiplied);
    const QList<OrloParticleSpec> &table = OrloParticleHaloCanvas::particles();
    QList<QPointF> centres;
    // The centres are worked out before the clock starts, so the reference times painting only.
    // The 124-wide rectangle leaves 10 on each side of the 144 image.
    for (int i = 0; i < table.size(); ++i) {
        centres.append(
            OrloParticleHaloCanvas::outlinePoint(QRectF(10, 10, 124, 124), 29, table[i].u * 400).point);
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        // Clearing the image and setting up a painter are timed here and in the halo's loop alike.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < table.size(); ++i) {
            // Set anew for each disc although the colour is constant, so the reference includes a
            // brush change per disc.
            p.setBrush(QColor(253, 186, 116, 90));
            p.drawEllipse(centres[i], table[i].dotRadius, table[i].dotRadius);
        }
    }
    discSecondsPerIteration() =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
}

void BM_HaloFrame(benchmark::State &state) {
    QImage image(144, 144, QImage::Format_ARGB32_Premultiplied);
    // Must stay a double: at this size a float moves in steps of 64 and would swallow the 1/30
    // added per pass.
    double t = 7.0e8;
    qsizetype dots = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        const OrloParticleHaloCanvas::Frame f =
            OrloParticleHaloCanvas::frame(QSizeF(144, 144), QStringLiteral("listening"), true, 0.7, t);
        OrloParticleHaloCanvas::paintFrame(&p, f);
        dots = f.dots.size();
        // Moves the time on, so successive passes compute different frames; "dots_drawn" reports
        // only the last one.
        t += 1.0 / 30;
    }
    const double own = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    // Zero when a filter left the reference out; the counter is then omitted.
    if (discSecondsPerIteration() > 0) {
        state.counters["x_discs"] = own / discSecondsPerIteration();
    }
    state.counters["dots_drawn"] = double(dots);
}

} // namespace

// Must be registered before the halo, which divides by its result.
BENCHMARK(BM_PaintDiscsReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HaloFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
