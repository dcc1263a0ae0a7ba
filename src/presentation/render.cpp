/*
 * Turns world positions into window positions and draws the stars, planets, flames and lander. The
 * view functions write the view point and zoom into Game, and drawWorld reads them back, so the
 * view has to be settled before drawing. Collision registration stays in world units and does not
 * depend on the view.
 */
#include "presentation/render.h"

#include <cmath>

#include "flight/ship.h"
#include "maths.h"
#include "platform.h"
#include "world/draw_state.h"
#include "world/planets.h"
#include "world/random.h"

namespace {

constexpr int planetLayer = 1;
constexpr double flameDistance = 30.0;  // world units behind the lander's centre
constexpr double sideFlameAngle = 9.0;

// Uses the alpha, scale and rotation set by the caller. The offset is taken from the view centre,
// opposite to the angle: at angle 0 and zoom 0.5 the flame sits 15 pixels to the left of it.
void drawFlame(const Game& game, double angle)
{
    using platform::cosDeg;
    using platform::sinDeg;
    const int frame = randomInt(0, 2);
    const double zoom = game.viewZoom;
    platform::drawImage(game.images.flame, viewCentreX - flameDistance * zoom * cosDeg(angle),
                        viewCentreY - flameDistance * zoom * sinDeg(angle), frame);
}

}  // namespace

void drawBackground(const Game& game)
{
    platform::setBlend(platform::Blend::alpha);
    setDrawState(1.0f, 255, 255, 255, 1.0f, 0);
    platform::drawImage(game.images.stars, 0, 0, 0);
}

void registerPlanets(const Game& game)
{
    for (const TPl& p : planets) {
        platform::setScale(p.s, p.s);
        platform::collideImage(game.images.planet, p.x, p.y, 0, 0, planetLayer);
    }
}

// Leaves viewZoom as it was.
void viewFromLander(Game& game)
{
    game.viewX = ship.x;
    game.viewY = ship.y;
}

// The zoom between the lander close-up and the overview: the zoom moves
// first, the view point mostly at the end.
void viewInTransition(Game& game)
{
    const double blend = game.viewBlend;
    const double zoom = game.transitionZoom;
    // The square root makes the zoom lead: at blend 0.25 it is already halfway to the overview.
    game.viewZoom = static_cast<float>(zoom - (zoom - static_cast<double>(overviewZoom)) * std::pow(blend, 0.5));
    const double x = ship.x;
    const double y = ship.y;
    // The 20th power holds the view on the lander: at blend 0.9 it has covered only about 12
    // percent of the way. Starting from the ship, not from the last view, keeps repeated calls
    // from adding up.
    game.viewX = static_cast<float>(x + (overviewX - x) * std::pow(blend, 20.0));
    game.viewY = static_cast<float>(y + (overviewY - y) * std::pow(blend, 20.0));
}

void viewOverview(Game& game)
{
    game.viewZoom = overviewZoom;
    game.viewX = overviewX;
    game.viewY = overviewY;
}

void drawWorld(const Game& game)
{
    // Planets fade to about 0.4 of their colour as the blend reaches 1.
    const double dim = 1.0 - static_cast<double>(0.6f) * game.viewBlend;
    const double viewX = game.viewX;
    const double viewY = game.viewY;
    const double zoom = game.viewZoom;
    for (const TPl& p : planets) {
        setDrawState(1.0f, static_cast<int>(p.r * dim), static_cast<int>(p.g * dim), static_cast<int>(p.b * dim),
                     static_cast<float>(p.s * zoom), 0);
        platform::drawImage(game.images.planet, viewCentreX + (p.x - viewX) * zoom, viewCentreY + (p.y - viewY) * zoom,
                            0);
    }
    // In this state neither the flames nor the lander are drawn.
    if (game.gameState == stateToFailed) return;

    const double a = ship.a;
    platform::setBlend(platform::Blend::additive);
    // Scale and rotation set here also serve the lander's picture below.
    setDrawState(0.9f, 255, 255, 255, static_cast<float>(zoom / 8.0), static_cast<int>(a));
    if (game.leftJet == 1) drawFlame(game, a - sideFlameAngle);
    if (game.rightJet == 1) drawFlame(game, a + sideFlameAngle);
    if (game.mainJet == 1) drawFlame(game, a);

    // Ends the additive mode of the flames before the lander, which fades out as the blend nears
    // 1.
    platform::setBlend(platform::Blend::alpha);
    platform::setAlpha(1.0 - game.viewBlend);
    platform::drawImage(game.images.ship, viewCentreX - (viewX - ship.x) * zoom, viewCentreY - (viewY - ship.y) * zoom,
                        0);
}
