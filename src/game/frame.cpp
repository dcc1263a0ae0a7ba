// Start-up and the frame, step by step in their fixed order.
#include "game/game.h"

#include <cstdint>
#include <memory>

#include "flight/pilot.h"
#include "flight/ship.h"
#include "game/states.h"
#include "presentation/hud.h"
#include "presentation/render.h"
#include "sound/music.h"
#include "world/images.h"
#include "world/planets.h"

std::vector<std::function<void()>> startUpSteps(Game& game)
{
    // The images are made apart from the game, which is made afresh only
    // once they are whole, as it always was.
    auto images = std::make_shared<Images>();
    std::vector<std::function<void()>> steps = {[] {
        platform::setAppTitle("Quorvalindrex");
        startLoadingMusic();
    }};
    for (auto& step : imageSteps(*images)) steps.push_back([images, step = std::move(step)] { step(); });
    steps.push_back([&game, images] {
        loadPlanets();
        ship = TSh{};
        game = Game{};
        game.images = *images;
        game.targetPlanet = planetCount - 1;  // the last planet read from the catalogue
        game.frameTimer = platform::createTimer(frameRate);
        game.frameClock = static_cast<int>(platform::millisecs());
        playMusic();
    });
    return steps;
}

void startUp(Game& game)
{
    for (const auto& step : startUpSteps(game)) step();
}

FrameOutcome gameFrame(Game& game)
{
    // Collisions are registered afresh every frame.
    platform::resetCollisions();

    // One clock reading for the whole frame; readings wrap, so the
    // difference is taken in 32 bits.
    const uint32_t now = platform::millisecs();
    game.frameElapsed = static_cast<int>(now - static_cast<uint32_t>(game.frameClock));
    game.frameClock = static_cast<int>(now);

    // The sky, and the planets in the layer the lander is tested against.
    drawBackground(game);
    registerPlanets(game);

    // Only a press made on a menu screen starts a run: A, which starts one
    // there, is the main engine in flight.
    dropStartPressesOffMenu(game);

    // Escape or the close box, before anything moves.
    if (handleQuit(game) == FrameOutcome::endProgram) return FrameOutcome::endProgram;

    // In flight: keys, jets and the sub-steps, each followed by the
    // run-end check.
    flightBlock(game);

    // The view, after the sub-steps so that it sees the state they left.
    viewFromLander(game);
    if (game.gameState == stateFlight) {
        navigate(game);
    } else if (isTransitionState(game.gameState)) {
        advanceTransition(game);
        viewInTransition(game);
        // After the view, before the overlays: the first frame of the
        // resting state already draws its overlay.
        endTransitionWhenDue(game);
    } else {
        viewOverview(game);
    }

    // Planets, flames and lander.
    drawWorld(game);

    // The menu screen or the flight overlay; nothing in a transition.
    if (isMenuState(game.gameState)) return menuFrame(game);
    if (game.gameState == stateFlight) drawHud(game);
    return FrameOutcome::keepRunning;
}
