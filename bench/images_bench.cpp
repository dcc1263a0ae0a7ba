// Start-up's image computation against the plain per-pixel formulas.
#include <benchmark/benchmark.h>

#include "image_oracle.h"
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

}  // namespace
