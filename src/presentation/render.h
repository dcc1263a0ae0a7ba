// The view, the world drawing and the planets' collision registration.
#pragma once

struct Game;

// The overview: the fixed view of the menu screens.
constexpr float overviewX = 7200.0f;
constexpr float overviewY = 1800.0f;
constexpr float overviewZoom = 0.05f;

// The window point where the view centre is shown.
constexpr double viewCentreX = 400.0;
constexpr double viewCentreY = 275.0;

void setDrawState(float alpha, int red, int green, int blue, float scale, int rotation);

void drawBackground(const Game& game);
void registerPlanets(const Game& game);
void updateView(Game& game);
void drawWorld(const Game& game);
