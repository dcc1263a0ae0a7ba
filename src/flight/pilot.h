// The flight block of the frame: keys, jets, run clock, sub-steps, and the
// navigation pass that picks the next planet and the zoom.
#pragma once

struct Game;

void flightBlock(Game& game);
void navigate(Game& game);
