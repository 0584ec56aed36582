// The nine input bands of one 1024-frame microphone block, computed on the audio thread for every
// block. Reference, measured in the same iterations: handing the same block to the recognizer (the
// copy the tap makes anyway). "ratio" is bands / hand-over; "budget" is the share of the block's own
// duration (1024 frames at 48 kHz) that one computation takes, lower is better.

#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloSpeechRecognitionRequest.h"
#include "store/conversation/OrloVoiceController.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SpectrumBands_VsHandOver(benchmark::State &state) {
    const OrloAudioBuffer block = OrloFakeAudioInput::tone(440, 0.2, 1024, 48000);
    constexpr int kRounds = 2000;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            OrloSpeechRecognitionRequest request;
            request.append(block);
            benchmark::DoNotOptimize(request.appendedBlockCount());
        }
        const double handOver = secondsSince(t0);

        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            auto bands = OrloVoiceController::computeSpectrumBands(block);
            benchmark::DoNotOptimize(bands);
        }
        const double bands = secondsSince(t0);

        state.SetIterationTime(bands / kRounds);
        state.counters["bands_us"] = bands / kRounds * 1e6;
        state.counters["handover_us"] = handOver / kRounds * 1e6;
        state.counters["ratio"] = bands / handOver;
        state.counters["budget"] = (bands / kRounds) / (1024.0 / 48000.0);
    }
}

} // namespace

BENCHMARK(BM_SpectrumBands_VsHandOver)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

BENCHMARK_MAIN();
