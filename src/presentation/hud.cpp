#include "presentation/hud.h"

#include "game/game.h"

void drawHud(const Game&) {}
