#include "flight/pilot.h"

#include <algorithm>

#include "flight/ship.h"
#include "maths.h"
#include "platform.h"
#include "world/planets.h"

namespace {

constexpr int farAway = 65535;       // no gap or score reaches this
constexpr float flightZoomBase = 0.4f;
constexpr float flightZoomReach = 208.0f;
constexpr int flightZoomSoftening = 130;
constexpr double navigationMargin = 64.0;  // within this of a surface the gap is 0

}  // namespace

void flightBlock(Game& game)
{
    if (game.gameState != stateFlight) {
        game.mainJet = game.leftJet = game.rightJet = 0;
        return;
    }

    // Each key is polled once, so every sub-step of the frame flies the same
    // controls however long the frame was.
    const int left = platform::keyDown(platform::keyLeft) ? 1 : 0;
    const int right = platform::keyDown(platform::keyRight) ? 1 : 0;
    const int up = platform::keyDown(platform::keyUp) ? 1 : 0;

    // Up alone fires both steering jets as well; they cancel in the turn.
    game.mainJet = up;
    game.leftJet = (left == 1 || (up == 1 && left + right == 0)) ? 1 : 0;
    game.rightJet = (right == 1 || (up == 1 && left + right == 0)) ? 1 : 0;

    // The clock starts with the first Up of the flight and then never stops.
    if (game.runTime > 0 || up == 1) game.runTime = game.runTime + game.frameElapsed;

    // One more sub-step than milliseconds, with no upper limit: a stall is
    // flown out in full. The loop runs to its end even after the run is
    // decided, and the run end is checked again after every sub-step.
    for (int k = 0; k <= game.frameElapsed; ++k) {
        game.runCost = game.runCost + game.mainJet + game.leftJet + game.rightJet;
        shipStep(game.rightJet, game.mainJet, game.leftJet);
        checkRunEnd(game);
    }
}

void checkRunEnd(Game& game)
{
    if (landedCount == 10) {
        game.gameState = stateToComplete;
        game.transitionStart = game.frameClock;
        game.recordsPending = 1;
    }
    if (lives < 0) {
        game.gameState = stateToFailed;
        game.transitionStart = game.frameClock;
    }
}

void navigate(Game& game)
{
    // Not in the frame whose sub-steps ended the flight: that frame's view
    // zooms out from the zoom of the flight.
    if (game.gameState != stateFlight) return;

    game.transitionZoom = 2.0f;
    game.nearestGap = farAway;
    int bestScore = farAway;
    game.targetPlanet = noPlanet;
    for (int i = 0; i < planetCount; ++i) {
        const TPl& p = planets[i];
        const double distance = platform::vectorLength(static_cast<float>(p.x - static_cast<double>(ship.x)),
                                                       static_cast<float>(p.y - static_cast<double>(ship.y)));
        const double gap = std::max(distance - 512.0 * static_cast<double>(p.s) - navigationMargin, 0.0);
        // Every gap of farAway or more behaves alike below; capping keeps the
        // truncation defined for a lander lost far outside the band.
        const int planetGap = static_cast<int>(std::min(gap, 2.0 * farAway));
        const int targetScore = planetGap + farAway * p.c;
        if (planetGap < game.nearestGap) game.nearestGap = planetGap;
        if (targetScore < bestScore) {
            game.targetPlanet = i;
            bestScore = targetScore;
        }
    }
    game.viewZoom = static_cast<float>(flightZoomBase + flightZoomReach / static_cast<double>(game.nearestGap + flightZoomSoftening));
}
