// The drawing of a frame on the headless driver, where the platform draws
// every pixel itself: the star background alone, the title screen's whole
// frame, and the drawing of a flight frame (background, planets, flames,
// lander, HUD) at zoom 2 over a planet that fills most of the window. The
// argument is the planet: 3 is drawn unscaled (scale 0.5 x 2), 2 and 0 at
// 0.9 and 0.7, smoothed.
#include <benchmark/benchmark.h>

#include "flight/ship.h"
#include "game/game.h"
#include "game/states.h"
#include "platform.h"
#include "presentation/hud.h"
#include "presentation/render.h"
#include "support.h"
#include "world/planets.h"

namespace {

// The headless game after its first frame, in a scratch directory.
Game& startedGame()
{
    static Game game;
    static const bool started = [] {
        enterScratchDirectory();
        startHeadlessGame(game);
        runFrame(game);
        return true;
    }();
    (void)started;
    return game;
}

void BM_StarBackground(benchmark::State& state)
{
    const Game& game = startedGame();
    for (auto _ : state) drawBackground(game);
}
BENCHMARK(BM_StarBackground)->Unit(benchmark::kMillisecond);

// Frames on the title screen: stars, the ten dimmed planets, the menu.
void BM_TitleFrame(benchmark::State& state)
{
    Game& game = startedGame();
    game.gameState = stateTitle;
    for (auto _ : state) runFrame(game);
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);

void BM_FlightFrameOverPlanet(benchmark::State& state)
{
    Game& game = startedGame();
    const TPl& p = planets[state.range(0)];
    // Just above the planet's top, turned, with all three jets firing.
    ship = TSh{};
    ship.x = static_cast<float>(p.x);
    ship.y = static_cast<float>(p.y - 512 * p.s - 20);
    ship.a = 300.0f;
    game.gameState = stateFlight;
    game.viewX = ship.x;
    game.viewY = ship.y;
    game.viewZoom = 2.0f;
    game.viewBlend = 0.0f;
    game.leftJet = game.mainJet = game.rightJet = 1;
    game.targetPlanet = state.range(0);
    for (auto _ : state) {
        drawBackground(game);
        drawWorld(game);
        drawHud(game);
    }
}
BENCHMARK(BM_FlightFrameOverPlanet)->Arg(3)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
