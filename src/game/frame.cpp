// Start-up and the frame, step by step in their fixed order.
#include "flight/pilot.h"
#include "flight/ship.h"
#include "game/game.h"
#include "game/states.h"
#include "presentation/hud.h"
#include "presentation/render.h"
#include "sound/music.h"
#include "world/planets.h"

void startUp(Game& game)
{
    platform::setAppTitle("Quorvalindrex");
    startLoadingMusic();
    Images images = createImages();
    loadPlanets();
    ship = TSh{};
    game = Game{};
    game.images = images;
    game.targetPlanet = planetCount - 1;  // the last planet read from the catalogue
    game.frameTimer = platform::createTimer(60);
    game.frameClock = static_cast<int>(platform::millisecs());
    playMusic();
}

FrameOutcome gameFrame(Game& game)
{
    platform::resetCollisions();

    const uint32_t now = platform::millisecs();
    game.frameElapsed = static_cast<int>(now - static_cast<uint32_t>(game.frameClock));
    game.frameClock = static_cast<int>(now);

    drawBackground(game);
    registerPlanets(game);

    if (handleQuit(game) == FrameOutcome::endProgram) return FrameOutcome::endProgram;

    flightBlock(game);
    updateView(game);
    drawWorld(game);

    if (isMenuState(game.gameState)) return menuFrame(game);
    if (game.gameState == stateFlight) drawHud(game);
    return FrameOutcome::keepRunning;
}
