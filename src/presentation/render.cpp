#include "presentation/render.h"

#include "game/game.h"
#include "platform.h"

void setDrawState(float alpha, int red, int green, int blue, float scale, int rotation)
{
    platform::setAlpha(alpha);
    platform::setColor(red, green, blue);
    platform::setScale(scale, scale);
    platform::setRotation(rotation);
}

void drawBackground(const Game&) {}
void registerPlanets(const Game&) {}
void updateView(Game&) {}
void drawWorld(const Game&) {}
