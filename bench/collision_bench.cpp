// One collision test of the lander against the ten planets, as a physics
// sub-step makes it: imgShip at scale 0.125 and a whole-degree rotation,
// tested against layer 1 where the planets are registered as each frame
// does (imgPlanet at the planet's scale, unrotated).
#include <benchmark/benchmark.h>

#include "platform.h"
#include "world/images.h"
#include "world/planets.h"

namespace {

const Images& gameImages()
{
    static const Images images = [] {
        loadPlanets();
        return createImages();
    }();
    return images;
}

void registerPlanets()
{
    platform::resetCollisions();
    platform::setScale(1, 1);
    platform::setRotation(0);
    for (const TPl& p : planets) {
        platform::setScale(p.s, p.s);
        platform::setRotation(0);
        platform::collideImage(gameImages().planet, p.x, p.y, 0, 0, 1);
    }
}

bool landerHits(int x, int y, int rotation)
{
    platform::setScale(0.125, 0.125);
    platform::setRotation(rotation);
    return platform::collideImage(imgShip, x, y, 0, 1, 0);
}

// The lander above the largest planet, lowered until it first touches.
int firstTouchingY(int rotation)
{
    const TPl& p = planets[3];
    int y = p.y - 400;
    while (!landerHits(p.x, y, rotation)) ++y;
    return y;
}

void checkedLoop(benchmark::State& state, int x, int y, int rotation, bool expected)
{
    if (landerHits(x, y, rotation) != expected) {
        state.SkipWithError("the fixture does not give the expected answer");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(landerHits(x, y, rotation));
}

// Out in the open between planets 0 and 1: every box misses.
void BM_LanderRejectedByBoxes(benchmark::State& state)
{
    gameImages();
    registerPlanets();
    const int rotation = static_cast<int>(state.range(0));
    checkedLoop(state, 800, planets[0].y, rotation, false);
}

// Resting on the rim: the first touching position from above.
void BM_LanderTouchingRim(benchmark::State& state)
{
    gameImages();
    registerPlanets();
    const int rotation = static_cast<int>(state.range(0));
    checkedLoop(state, planets[3].x, firstTouchingY(rotation), rotation, true);
}

// One pixel short of touching: the boxes overlap and every row is searched.
void BM_LanderJustAboveRim(benchmark::State& state)
{
    gameImages();
    registerPlanets();
    const int rotation = static_cast<int>(state.range(0));
    checkedLoop(state, planets[3].x, firstTouchingY(rotation) - 1, rotation, false);
}

// Inside a planet's box near its corner, well off the disc.
void BM_LanderInBoxCorner(benchmark::State& state)
{
    gameImages();
    registerPlanets();
    const int rotation = static_cast<int>(state.range(0));
    const TPl& p = planets[3];
    const int offset = static_cast<int>(512 * p.s * 0.8f);
    checkedLoop(state, p.x + offset, p.y + offset, rotation, false);
}

// A frame's registration of the ten planets, after emptying the layers.
void BM_RegisterTenPlanets(benchmark::State& state)
{
    gameImages();
    for (auto _ : state) registerPlanets();
}

#define ROTATIONS ->Arg(0)->Arg(37)->Arg(90)->Arg(135)->Arg(270)
BENCHMARK(BM_LanderRejectedByBoxes) ROTATIONS;
BENCHMARK(BM_LanderTouchingRim) ROTATIONS;
BENCHMARK(BM_LanderJustAboveRim) ROTATIONS;
BENCHMARK(BM_LanderInBoxCorner) ROTATIONS;
BENCHMARK(BM_RegisterTenPlanets);

}  // namespace
