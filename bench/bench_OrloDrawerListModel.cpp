// Re-deriving the drawer's rows for 2,000 conversations, the list unchanged and with one row changed.
// The counter "x_copy" is the cost as a multiple of copying the same list element by element,
// measured in the same run.

#include "ui/kit/OrloDrawerListModel.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A mix of projects, pins, stars, unread and running conversations with previews and times.
QList<OrloConversation> conversations() {
    // Built once on the first call; later calls return a QList sharing the same storage, so
    // fetching the input costs no element copies.
    static const QList<OrloConversation> list = [] {
        QList<OrloConversation> out;
        for (int i = 0; i < 2000; ++i) {
            OrloConversation c;
            c.cid = QStringLiteral("conv-%1").arg(i);
            c.title = QStringLiteral("Conversation about item %1").arg(i);
            c.preview = QStringLiteral("The last reply mentioned the totals table of item %1.").arg(i);
            c.updatedAt = 1.7e9 + i * 60;
            // The remainders overlap on purpose of the mix: item 0 has no workspace and is pinned,
            // starred, unread and running at once, while item 5 is only in project-5.
            c.workspace = i % 3 == 0 ? QString() : QStringLiteral("project-%1").arg(i % 7);
            c.pinned = i % 50 == 0;
            c.starred = i % 11 == 0;
            c.unread = i % 13 == 0 ? 2 : 0;
            c.running = i % 97 == 0;
            out.append(c);
        }
        return out;
    }();
    return list;
}

// Zero means that the reference benchmark has not run yet in this process.
double &copySecondsPerIteration() {
    static double s = 0;
    return s;
}

void BM_CopyListReference(benchmark::State &state) {
    const QList<OrloConversation> list = conversations();
    const auto start = Clock::now();
    for (auto _ : state) {
        // The iterator range forces a copy of each element; copying the QList itself would only
        // share its storage.
        QList<OrloConversation> copy(list.cbegin(), list.cend());
        benchmark::DoNotOptimize(copy);
    }
    // The library may call this function several times with growing iteration counts; each call
    // overwrites the figure, so the last one stays.
    copySecondsPerIteration() =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    state.SetItemsProcessed(state.iterations() * 2000);
}

void rederive(benchmark::State &state, bool changeOne) {
    QList<OrloConversation> list = conversations();
    OrloDrawerListModel model;
    // The first fill happens before the clock starts, so the loop measures refreshes of an already
    // filled model.
    model.refreshFrom(list, QStringLiteral("conv-5"));
    const QString titles[2] = {QStringLiteral("First title"), QStringLiteral("Second title")};
    int flip = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (changeOne) {
            // flip goes 1, 0, 1, so the title differs from the previous pass each time. The first
            // write detaches this list from the shared static one, which keeps its titles.
            list[1000].title = titles[flip ^= 1];
        }
        model.refreshFrom(list, QStringLiteral("conv-5"));
        benchmark::DoNotOptimize(model.rowCount());
    }
    const double own = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    // Without a reference time, as when a filter leaves that benchmark out, the counter is omitted
    // instead of dividing by zero.
    if (copySecondsPerIteration() > 0) {
        state.counters["x_copy"] = own / copySecondsPerIteration();
    }
    state.counters["rows"] = model.rowCount();
    state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_RederiveUnchanged(benchmark::State &state) {
    rederive(state, false);
}

void BM_RederiveOneRowChanged(benchmark::State &state) {
    rederive(state, true);
}

} // namespace

// Benchmarks run in registration order, so the reference comes first to give the other two their
// divisor.
BENCHMARK(BM_CopyListReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RederiveUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RederiveOneRowChanged)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
