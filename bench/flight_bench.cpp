// The physics sub-step in free flight and at rest, and a whole flight frame
// after a stall, each against collision layer 1 as a frame leaves it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

#include "flight/pilot.h"
#include "flight/ship.h"
#include "game/game.h"
#include "platform.h"
#include "presentation/render.h"
#include "world/draw_state.h"
#include "world/planets.h"

namespace {

// The headless game once per process, with the planets registered.
Game& flightGame()
{
    static Game game;
    static bool started = false;
    if (!started) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!platform::start(platform::Driver::headless)) throw std::runtime_error(platform::lastError());
        startUp(game);
        started = true;
    }
    platform::resetCollisions();
    setDrawState(1.0f, 255, 255, 255, 1.0f, 0);
    registerPlanets(game);
    for (TPl& p : planets) p.c = 0;
    lives = 2;
    landedCount = 0;
    return game;
}

// Upright on top of planet 3 and settled: landed, resting on the surface.
void restOnPlanet3()
{
    ship = TSh{};
    ship.x = 4800.0f;
    ship.y = 600.0f - 256 - 15;
    ship.a = 270.0f;
    for (int k = 0; k < 5000; ++k) shipStep(0, 0, 0);
    if (planets[3].c != 1) throw std::runtime_error("the lander did not land on planet 3");
}

void BM_SubStepFreeFlight(benchmark::State& state)
{
    flightGame();
    ship = TSh{};
    ship.x = 7200.0f;
    ship.y = -5000.0f;
    for (auto _ : state) shipStep(0, 0, 0);
    benchmark::DoNotOptimize(ship);
}
BENCHMARK(BM_SubStepFreeFlight)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SubStepResting(benchmark::State& state)
{
    flightGame();
    restOnPlanet3();
    for (auto _ : state) shipStep(0, 0, 0);
    benchmark::DoNotOptimize(ship);
    // How many of the resting sub-steps touch the surface and are pushed out.
    int contacts = 0;
    for (int k = 0; k < 100000; ++k) {
        const float y = ship.y;
        shipStep(0, 0, 0);
        if (ship.y < y) ++contacts;
    }
    state.counters["contactShare"] = contacts / 100000.0;
    if (lives != 2 || landedCount != 1) state.SkipWithError("the resting lander crashed or landed again");
}
BENCHMARK(BM_SubStepResting)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A sub-step with a contact: the start pose, pushed out of planet 0 by a
// few steps and landed.
void BM_SubStepTouchdown(benchmark::State& state)
{
    flightGame();
    for (auto _ : state) {
        ship = TSh{};
        ship.x = 0.0f;
        ship.y = 606.0f;
        ship.a = 270.0f;
        planets[0].c = 0;
        shipStep(0, 0, 0);
    }
    if (planets[0].c != 1) state.SkipWithError("no landing on planet 0");
}
BENCHMARK(BM_SubStepTouchdown)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The frame after the frame loop stalled for five seconds: 5001 sub-steps.
void BM_FrameAfterStallResting(benchmark::State& state)
{
    Game& game = flightGame();
    restOnPlanet3();
    game.gameState = stateFlight;
    game.frameElapsed = 5000;
    for (auto _ : state) flightBlock(game);
    if (game.gameState != stateFlight || lives != 2) state.SkipWithError("the flight ended");
}
BENCHMARK(BM_FrameAfterStallResting)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
