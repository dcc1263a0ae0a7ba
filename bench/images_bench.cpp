// Start-up's image computation against the plain per-pixel formulas.
#include <benchmark/benchmark.h>

#include "image_oracle.h"
#include "world/icon.h"
#include "world/images.h"
#include "world/random.h"

namespace {

void BM_ImagesAtStartUp(benchmark::State& state)
{
    const Images images = createImages();  // made once; painted anew each time
    for (auto _ : state) {
        resetRandom();
        paintImages(images);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ImagesAtStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImagesPlainFormulas(benchmark::State& state)
{
    for (auto _ : state) {
        OracleImages oracle = computeOracleImages();
        benchmark::DoNotOptimize(oracle.planet.data());
    }
}
BENCHMARK(BM_ImagesPlainFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's icon in every size, made on start-up right after the window
// opens.
void BM_WindowIcons(benchmark::State& state)
{
    const Images images = createImages();
    for (auto _ : state) {
        std::vector<platform::Icon> icons = gameIcons(images.ship);
        benchmark::DoNotOptimize(icons.data());
    }
}
BENCHMARK(BM_WindowIcons)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
