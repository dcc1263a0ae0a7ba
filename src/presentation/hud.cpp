/*
 * Draws the flight overlay in one pass from the game values, the ship and the planet table, and
 * changes none of them. Colour, alpha, scale and rotation are drawing state that carries over from
 * one helper to the next, so the helpers depend on the order in which drawHud calls them. Panels
 * and labels go down first, then the figures and pictures on top of them, and last the arrows
 * around the lander.
 */
#include "presentation/hud.h"

#include <cmath>
#include <string>

#include "flight/ship.h"
#include "maths.h"
#include "platform.h"
#include "presentation/render.h"
#include "presentation/text.h"
#include "world/draw_state.h"
#include "world/planets.h"

namespace {

// In flight the view centre is the lander's picture; the pointers ring it.
constexpr double landerX = viewCentreX;
constexpr double landerY = viewCentreY;
// In pixels: around a centre at y 275 the ring runs from y 30 to y 520.
constexpr double pointerRadius = 245.0;

// A 0 / 0 has no direction; the caller's length or speed is 0 then, so any
// fixed angle will do, and the conversion to whole degrees stays defined.
double settled(double degrees) { return std::isnan(degrees) ? 0.0 : degrees; }

void drawPanels()
{
    setDrawState(0.5f, 164, 204, 255, 1.0f, 0);
    platform::fillRect(8, 511, 200, 80);
    platform::fillRect(216, 551, 180, 40);
    platform::fillRect(404, 551, 180, 40);
    platform::fillRect(592, 511, 200, 80);

    // The panels are half transparent; the labels, and the figures drawn after them, need full
    // alpha again.
    platform::setAlpha(1.0);
    platform::drawText("NEXT PLANET", 7, 500);
    platform::drawText("TIME", 215, 540);
    platform::drawText("COST", 553, 540);
    platform::drawText("LIVES", 752, 500);
}

void drawNextPlanetText(const Game& game)
{
    platform::setColor(128, 255, 192);
    std::string distance = "-";
    std::string gravity = "-";
    // Without a target there is no valid index into planets, so both figures stay a dash.
    if (game.targetPlanet != noPlanet) {
        const TPl& p = planets[game.targetPlanet];
        const double length = platform::vectorLength(static_cast<float>(static_cast<double>(p.x) - ship.x),
                                                     static_cast<float>(static_cast<double>(p.y) - ship.y));
        distance = std::to_string(static_cast<int>(length)) + "KM";
        gravity = std::to_string(p.w) + "G";
    }
    platform::drawText("DISTANCE:", 88, 517);
    platform::drawText(rightJustify(distance, 14), 88, 530);
    platform::drawText("GRAVITY:", 88, 551);
    platform::drawText(rightJustify(gravity, 14), 88, 564);
}

// Sets only the scale: the colour comes from drawNextPlanetText and the full alpha from
// drawPanels, so it has to run after both.
void drawRunFigures(const Game& game)
{
    platform::setScale(2, 2);
    platform::drawText(formatTime(game.runTime), 224, 558);
    platform::drawText(rightJustify(std::to_string(game.runCost) + "$", 10), 412, 558);
}

void drawNextPlanetPicture(const Game& game)
{
    if (game.targetPlanet == noPlanet) return;
    const TPl& p = planets[game.targetPlanet];
    setDrawState(1.0f, p.r, p.g, p.b, p.s / 8, 0);
    platform::drawImage(game.images.planet, 48, 551, 0);
}

void drawLives(const Game& game)
{
    setDrawState(1.0f, 255, 255, 255, 0.25f, -45);
    // The first ship stands at x 661 and the next at 741; with no lives left the loop draws
    // nothing.
    for (int i = 1; i <= lives; ++i) platform::drawImage(game.images.ship, 80 * i + 581, 542, 0);
}

void drawPlanetPointers(const Game& game)
{
    for (int i = 0; i < planetCount; ++i) {
        const TPl& p = planets[i];
        // The horizontal offset is whole units, the vertical one is not.
        const int dx = static_cast<int>(static_cast<double>(p.x) - ship.x);
        const double dy = static_cast<double>(p.y) - ship.y;
        // The arctangent covers only the right half circle, so a planet to the left gets 180
        // degrees more. With dx -100 and dy 100 it gives -45, corrected to 135: down and to the
        // left, as y grows downwards.
        const double direction = settled(platform::atanDeg(dy / dx) + (dx < 0 ? 180.0 : 0.0));
        const int length = static_cast<int>(platform::vectorLength(static_cast<float>(dx), static_cast<float>(dy)));

        setDrawState(0.5f, 192, 192, 192, 0.3f, static_cast<int>(direction));
        if (p.c != 0) platform::setColor(128, 255, 128);
        // Must follow setDrawState, which has just set the scale to 0.3.
        if (i == game.targetPlanet) platform::setScale(0.6f, 0.6f);
        // A near planet gets no pointer; the length is already cut to whole units, so pointers
        // begin at 301.
        if (length > 300)
            platform::drawImage(game.images.arrow, landerX + pointerRadius * platform::cosDeg(direction),
                                landerY + pointerRadius * platform::sinDeg(direction), 0);
    }
}

void drawVelocityArrow(const Game& game)
{
    // Taking 180 away instead of adding it gives the same direction, a full turn apart.
    const double direction = settled(platform::atanDeg(ship.Sy / ship.Sx) - (ship.Sx < 0 ? 180.0 : 0.0));
    // The arrow grows more solid with speed: alpha 0.3 at rest, 0.5 at speed 0.2.
    setDrawState(static_cast<float>(0.3f + ship.S), 164, 204, 255, 0.4f, static_cast<int>(direction));
    if (ship.S > 0.38f) platform::setColor(255, 0, 0);
    platform::drawImage(game.images.arrow, landerX, landerY - 75, 0);
}

}  // namespace

void drawHud(const Game& game)
{
    // No helper sets a blend mode itself, and the see-through panels and arrows need this one.
    platform::setBlend(platform::Blend::alpha);
    drawPanels();
    drawNextPlanetText(game);
    drawRunFigures(game);
    drawNextPlanetPicture(game);
    drawLives(game);
    drawPlanetPointers(game);
    drawVelocityArrow(game);
}
