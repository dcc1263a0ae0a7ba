// The frame timer on the real clock: the period between returns of
// waitTimer, which should be 16 ms on average with no drift. Needs a display
// (run under Xvfb); without one the benchmark reports that and skips.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform.h"

static void FrameTimerPeriod(benchmark::State& state)
{
    if (!platform::start(platform::Driver::window)) {
        state.SkipWithError(platform::lastError().c_str());
        return;
    }
    platform::FrameTimer timer = platform::createTimer(60);
    platform::waitTimer(timer);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        platform::waitTimer(timer);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    platform::stop();
}
BENCHMARK(FrameTimerPeriod)->UseManualTime()->Iterations(250)->Unit(benchmark::kMillisecond);
