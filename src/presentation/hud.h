// The flight overlay.
#pragma once

struct Game;

void drawHud(const Game& game);
