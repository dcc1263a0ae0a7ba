// The flight block of the frame: keys, jets, run clock, sub-steps with the
// run's end, and the navigation pass that picks the next planet and the
// zoom.
#pragma once

#include "world/game_values.h"

void flightBlock(Game& game);

// After every flight sub-step: ten landings complete the run, lives below
// zero fail it.
void checkRunEnd(Game& game);

void navigate(Game& game);
