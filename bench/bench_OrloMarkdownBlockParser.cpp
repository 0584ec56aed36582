// Cutting a 64 KiB reply with tables into blocks. "x_grapheme" is the scan's cost as a multiple of one
// walk over the same text by user-perceived characters (QTextBoundaryFinder), the least any scan that
// respects characters must do; "x_hash" is a cached lookup as a multiple of hashing the text once,
// what any cache keyed by the whole text must pay. Both references are measured in the same run.

#include "ui/chat/OrloMarkdownBlockParser.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QTextBoundaryFinder>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Prose paragraphs (some CJK and emoji), a fenced block, and a table every few paragraphs, up to 64 KiB.
const QString &reply() {
    static const QString text = [] {
        QString out;
        int n = 0;
        while (out.size() * 2 < 64 * 1024) {
            ++n;
            out +=
                QStringLiteral("Paragraph %1 explains the change in plain words, with a few details "
                               "about the totals and the notes. 東京の天気は晴れです 👍🏽\n\n")
                    .arg(n);
            if (n % 4 == 0) {
                out += QStringLiteral("| Day | Weather | High | Notes |\n|:--|:-:|--:|---|\n");
                for (int r = 0; r < 6; ++r)
                    out += QStringLiteral("| Day %1 | **Sunny** | %2° | walk<br>swim |\n").arg(r).arg(15 + r);
                out += QStringLiteral("\n");
            }
            if (n % 9 == 0)
                out += QStringLiteral("```\n| not | a table |\n|---|---|\n```\n\n");
        }
        return out;
    }();
    return text;
}

double &graphemeSeconds() {
    static double s = 0;
    return s;
}

double &hashSeconds() {
    static double s = 0;
    return s;
}

void BM_GraphemeWalkReference(benchmark::State &state) {
    const QString &text = reply();
    qsizetype count = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        count = 0;
        while (finder.toNextBoundary() >= 0)
            ++count;
        benchmark::DoNotOptimize(count);
    }
    graphemeSeconds() = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_ScanBlocks(benchmark::State &state) {
    const QString &text = reply();
    qsizetype blocks = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const std::optional<OrloMarkdownBlocks> b = OrloMarkdownBlockParser::scanBlocks(text);
        blocks = b ? b->size() : 0;
        benchmark::DoNotOptimize(blocks);
    }
    const double own = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    if (graphemeSeconds() > 0)
        state.counters["x_grapheme"] = own / graphemeSeconds();
    state.counters["blocks"] = double(blocks);
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_HashReference(benchmark::State &state) {
    const QString &text = reply();
    const auto start = Clock::now();
    for (auto _ : state) {
        size_t h = qHash(text);
        benchmark::DoNotOptimize(h);
    }
    hashSeconds() = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
}

void BM_CachedLookup(benchmark::State &state) {
    const QString &text = reply();
    OrloMarkdownBlockParser::cachedBlocks(text); // the first draw scans; later draws hit the cache
    const auto start = Clock::now();
    for (auto _ : state) {
        const std::optional<OrloMarkdownBlocks> b = OrloMarkdownBlockParser::cachedBlocks(text);
        benchmark::DoNotOptimize(b);
    }
    const double own = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    if (hashSeconds() > 0)
        state.counters["x_hash"] = own / hashSeconds();
}

} // namespace

BENCHMARK(BM_GraphemeWalkReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedLookup)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
