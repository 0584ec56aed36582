#pragma once

// The main() of the benchmarks that draw on a private X server: the server first, then the
// application object the benchmark needs, then Google Benchmark.

#include "OrloBenchDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdio>

template <typename App>
int orloBenchMainOnDisplay(int argc, char **argv, OrloBenchDisplay &display, const char *without) {
    if (!display.ok()) {
        std::fprintf(stderr, "no private X server (%s): %s\n", qPrintable(display.reason()), without);
    }
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
