// Writes a flight frame with its HUD as a PPM picture, for the README:
//   qv_screenshot hud.ppm && convert hud.ppm docs/hud.png
// The game runs headless on a virtual clock; no window, no record file.
#include <cstdio>

#include "flight/ship.h"
#include "game/game.h"
#include "game/states.h"
#include "platform.h"
#include "world/planets.h"

namespace {

void frame(Game& game)
{
    platform::headless::advanceClock(16);
    gameFrame(game);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s picture.ppm\n", argv[0]);
        return 2;
    }
    if (!platform::start(platform::Driver::headless)) {
        std::fprintf(stderr, "%s\n", platform::lastError().c_str());
        return 1;
    }
    platform::headless::setClock(1000);
    Game game;
    startUp(game);
    if (!platform::openWindow(800, 600)) {
        std::fprintf(stderr, "%s\n", platform::lastError().c_str());
        return 1;
    }

    // Straight into a run, past the title screen (whose first frame would
    // write the record file), and through the zoom onto the lander.
    startRun(game);
    for (int i = 0; i < 200 && game.gameState != stateFlight; ++i) frame(game);

    // Mid-run: three planets done, one life lost, coming in over the big
    // white planet with the main engine braking the descent.
    for (int i = 0; i < 3; ++i) planets[i].c = 1;
    landedCount = 3;
    lives = 1;
    game.runTime = 52340;
    game.runCost = 18765;
    ship.x = 4590.0f;
    ship.y = 200.0f;
    ship.a = 300.0f;
    ship.Sx = 0.12;
    ship.Sy = 0.15;
    ship.Rz = 0.0;
    platform::headless::keyPress(platform::keyUp);
    frame(game);
    frame(game);

    if (!platform::headless::saveScreen(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
