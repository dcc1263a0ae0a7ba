// The game states, their transitions and the menu screens.
#pragma once

#include "game/game.h"

// Escape or a close request: leaves flight, skips a transition to its end,
// or ends the program on a menu screen.
FrameOutcome handleQuit(Game& game);

// The transition clock's first half: viewBlend from the elapsed time.
void advanceTransition(Game& game);
// Its last half, after the view is computed: the resting state follows.
void endTransitionWhenDue(Game& game);

FrameOutcome menuFrame(Game& game);
void startRun(Game& game);
