#include "scenes.h"

#include <cstdio>
#include <stdexcept>

#include "flight/ship.h"
#include "game/states.h"
#include "platform.h"
#include "support.h"
#include "world/planets.h"

namespace {

void frames(Game& game, int count)
{
    for (int i = 0; i < count; ++i) runFrame(game);
}

void expect(bool holds, const char* what)
{
    if (!holds) throw std::runtime_error(std::string("the scene did not come out as planned: ") + what);
}

void writeUnbeatenRecords()
{
    FILE* file = std::fopen("hs.dat", "wb");
    expect(file != nullptr && std::fwrite(unbeatenRecords.data(), 1, unbeatenRecords.size(), file) == 8 &&
               std::fclose(file) == 0,
           "records written");
}

}  // namespace

const std::vector<uint8_t> unbeatenRecords{0x70, 0x11, 0x01, 0x00, 0x28, 0x23, 0x00, 0x00};

void endRunOn(Game& game, int screen)
{
    writeUnbeatenRecords();
    runFrame(game);
    game.gameState = screen + 4;
    game.transitionStart = game.frameClock;
    game.recordsPending = screen == stateComplete ? 1 : 0;
    game.runTime = 83450;
    game.runCost = 12345;
    expect(runUntilState(game, screen, 200), "the end-of-run screen");
}

namespace {

// Mid-run over the big white planet: three planets done, one life lost,
// Up held (the main engine and both steering jets fire), braking the
// descent.
void flyOverPlanet3(Game& game)
{
    runFrame(game);
    platform::headless::mouseClick(240, 516);
    runFrame(game);
    platform::headless::mouseMove(0, 0);
    expect(runUntilState(game, stateFlight, 200), "flight");
    for (int i = 0; i < 3; ++i) planets[i].c = 1;
    landedCount = 3;
    lives = 1;
    game.runTime = 52340;
    game.runCost = 18765;
    ship.x = 4590.0f;
    ship.y = 200.0f;
    ship.a = 300.7f;  // drawn turned by 300 degrees, its whole part
    ship.Sx = 0.12;
    ship.Sy = 0.15;
    ship.Rz = 0.0;
    platform::headless::keyPress(platform::keyUp);
    frames(game, 2);
    expect(game.mainJet == 1 && game.leftJet == 1 && game.rightJet == 1, "all three jets");
}

// From that flight, Escape zooms out towards the title.
void zoomOutFromPlanet3(Game& game, int milliseconds)
{
    flyOverPlanet3(game);
    platform::headless::keyRelease(platform::keyUp);
    platform::headless::keyPress(platform::keyEscape);
    platform::headless::keyRelease(platform::keyEscape);
    runFrame(game);
    expect(game.gameState == stateToTitle, "the zoom-out");
    const int started = game.transitionStart;
    while (game.frameClock - started < milliseconds) runFrame(game);
}

}  // namespace

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all{
        // The first frame: the title with the default records, nothing lit.
        {"title", [](Game& game) { runFrame(game); }},
        // The run's own result beside the records it did not beat; START lit.
        {"complete",
         [](Game& game) {
             endRunOn(game, stateComplete);
             platform::headless::mouseMove(300, 530);
             runFrame(game);
         }},
        // QUIT lit.
        {"failed",
         [](Game& game) {
             endRunOn(game, stateFailed);
             platform::headless::mouseMove(470, 500);
             runFrame(game);
         }},
        {"flight", flyOverPlanet3},
        // Halfway: the zoom well on its way out, the lander half faded, the
        // view point still close to it.
        {"zoom-middle", [](Game& game) { zoomOutFromPlanet3(game, 1000); }},
        // The last frame of the zoom, 2 to 16 ms past its two seconds: the
        // title again, the planets a level brighter than on the first frame.
        {"zoom-end",
         [](Game& game) {
             zoomOutFromPlanet3(game, 2001);
             expect(game.gameState == stateTitle, "the title after the zoom");
         }},
    };
    return all;
}

void playScene(const Scene& scene, Game& game)
{
    enterScratchDirectory();
    startHeadlessGame(game);
    scene.play(game);
}
