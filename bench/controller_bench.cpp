// Game controllers: the CPU a frame spends reading its input (every query a
// flight frame makes, each of which first takes SDL's pending events, the
// controllers' among them) with no controller, one and four, at rest or
// with a stick swung and a button pressed or let go on each of them every
// frame; and whether a button pressed before a frame reads its input acts
// in that very frame. The controllers are SDL's virtual ones, on SDL's own
// path, on the headless driver.
#include <benchmark/benchmark.h>

#include <vector>

#include "flight/ship.h"
#include "game/game.h"
#include "platform.h"
#include "support.h"

namespace {

namespace hl = platform::headless;

// The headless game started afresh (no controller from an earlier
// benchmark), past its first frame, in a scratch directory.
Game& freshGame()
{
    static Game game;
    static const bool entered = (enterScratchDirectory(), true);
    (void)entered;
    startHeadlessGame(game);
    runFrame(game);
    return game;
}

// What a flight frame asks of the input, in its order: the START presses it
// drops, Escape and the close box, the three keys.
void readFrameInput()
{
    benchmark::DoNotOptimize(platform::startButtonHits());
    benchmark::DoNotOptimize(platform::keyHits(platform::keyEscape));
    benchmark::DoNotOptimize(platform::closeRequested());
    benchmark::DoNotOptimize(platform::keyDown(platform::keyLeft));
    benchmark::DoNotOptimize(platform::keyDown(platform::keyRight));
    benchmark::DoNotOptimize(platform::keyDown(platform::keyUp));
}

// Arguments: the controllers plugged in; 1 when each moves every frame.
void BM_FrameInputWithControllers(benchmark::State& state)
{
    freshGame();
    const bool moving = state.range(1) != 0;
    std::vector<int> pads;
    for (int i = 0; i < state.range(0); ++i) {
        pads.push_back(hl::plugController());
        if (pads.back() < 0) {
            state.SkipWithError("SDL plugged in no virtual controller");
            return;
        }
    }
    readFrameInput();  // the frame that opens them
    bool swing = false;
    for (auto _ : state) {
        hl::advanceClock(16);
        if (moving) {
            swing = !swing;
            for (const int pad : pads) {
                hl::padAxis(pad, hl::PadAxis::leftX, swing ? 30000 : -30000);
                hl::padButton(pad, hl::PadButton::a, swing);
            }
        }
        readFrameInput();
    }
    state.SetLabel(std::to_string(pads.size()) + (moving ? " moving" : " at rest"));
    platform::stop();
}
BENCHMARK(BM_FrameInputWithControllers)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Whole flight frames, A pressed before every other one and let go before
// the next: `late` counts the frames whose main engine did not follow the
// button (0: each press acts in the frame that reads it).
void BM_PressActsInItsFrame(benchmark::State& state)
{
    Game& game = freshGame();
    const int pad = hl::plugController();
    if (pad < 0) {
        state.SkipWithError("SDL plugged in no virtual controller");
        return;
    }
    hl::mouseClick(240, 516);
    if (!runUntilState(game, stateFlight, 300)) {
        state.SkipWithError("no flight");
        return;
    }
    int late = 0;
    bool down = false;
    for (auto _ : state) {
        // Far from every planet and at rest, so that the run goes on.
        ship.x = 7200.0f;
        ship.y = -5000.0f;
        ship.Sx = ship.Sy = ship.Rz = 0.0;
        down = !down;
        hl::padButton(pad, hl::PadButton::a, down);
        runFrame(game);
        if (game.mainJet != (down ? 1 : 0)) ++late;
    }
    state.counters["late"] = late;
    if (late != 0 || game.gameState != stateFlight) state.SkipWithError("a press did not act in its frame");
    platform::stop();
}
BENCHMARK(BM_PressActsInItsFrame)->Unit(benchmark::kMillisecond);

}  // namespace
