// The studio's attach render: a 2048 x 1536 picture, turned, cropped and overlaid with 40 marks, at
// 1600 px. The counter "x_scaled" is its cost as a multiple of a smooth QImage::scaled of the same
// picture to 1600 x 1200, measured in the same run. Wall time: Qt spreads a smooth scale over worker
// threads, which the calling thread's processor time would not count.

#include "ui/media/OrloBitmapHelper.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

QImage picture() {
    QImage image(2048, 1536, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 2048, 1536);
    g.setColorAt(0, QColor("#2F80ED"));
    g.setColorAt(1, QColor("#F2C94C"));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 160, 220, 180));
        p.drawEllipse(QPointF((i * 211) % 2048, (i * 157) % 1536), 40 + i % 90, 40 + i % 70);
    }
    return image;
}

// Ten of each kind: pen strokes of 30 samples, arrows, rectangles and ellipses.
QList<StudioMarkupItem> marks() {
    const QList<QColor> colors{QColor(244, 63, 94), QColor(250, 204, 21), QColor(34, 197, 94),
                               QColor(56, 189, 248), QColor(Qt::white)};
    QList<StudioMarkupItem> items;
    for (int i = 0; i < 40; ++i) {
        StudioMarkupItem item;
        item.tool = QList<StudioMarkupTool>{StudioMarkupTool::pen, StudioMarkupTool::arrow,
                                            StudioMarkupTool::rect, StudioMarkupTool::circle}[i % 4];
        item.uiColor = colors[i % colors.size()];
        const double x = 0.1 + 0.02 * (i % 20), y = 0.1 + 0.035 * (i / 2 % 20);
        if (item.tool == StudioMarkupTool::pen) {
            for (int k = 0; k < 30; ++k)
                item.points.append(QPointF(x + 0.01 * k, y + 0.03 * std::sin(k / 3.0)));
        } else {
            item.points = {QPointF(x, y), QPointF(x + 0.25, y + 0.12)};
        }
        items.append(item);
    }
    return items;
}

double &scaledSecondsPerIteration() {
    static double s = 0;
    return s;
}

void BM_SmoothScaledReference(benchmark::State &state) {
    const QImage src = picture();
    const auto start = Clock::now();
    for (auto _ : state) {
        QImage out = src.scaled(1600, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
    scaledSecondsPerIteration() =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
}

void BM_RenderCroppedAndAnnotated(benchmark::State &state) {
    const QImage src = picture();
    const QList<StudioMarkupItem> items = marks();
    // A quarter turn and a crop that still needs shrinking to fit 1600 px.
    const QRectF crop(0.02, 0.01, 0.96, 0.97);
    QSize size;
    const auto start = Clock::now();
    for (auto _ : state) {
        const std::optional<QImage> out =
            OrloBitmapHelper::renderCroppedAndAnnotatedImage(src, 90, crop, items, 1600);
        size = out->size();
        benchmark::DoNotOptimize(out->constBits());
    }
    const double own = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    if (scaledSecondsPerIteration() > 0)
        state.counters["x_scaled"] = own / scaledSecondsPerIteration();
    state.counters["out_w"] = size.width();
    state.counters["out_h"] = size.height();
}

} // namespace

BENCHMARK(BM_SmoothScaledReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderCroppedAndAnnotated)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
