// The view, the world drawing and the planets' collision registration.
#pragma once

#include "world/game_values.h"

// The overview: the fixed view of the menu screens.
constexpr float overviewX = 7200.0f;
constexpr float overviewY = 1800.0f;
constexpr float overviewZoom = 0.05f;

// The window point where the view centre is shown.
constexpr double viewCentreX = 400.0;
constexpr double viewCentreY = 275.0;

void drawBackground(const Game& game);
void registerPlanets(const Game& game);

// The view, one of these after the other as the state asks: every frame
// starts on the lander; flight keeps it there at the navigation's zoom, a
// transition moves it by viewBlend towards the overview, and the menu
// screens show the overview itself.
void viewFromLander(Game& game);
void viewInTransition(Game& game);
void viewOverview(Game& game);

void drawWorld(const Game& game);
