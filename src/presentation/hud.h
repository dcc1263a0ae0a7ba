// The flight overlay.
#pragma once

#include "world/game_values.h"

void drawHud(const Game& game);
