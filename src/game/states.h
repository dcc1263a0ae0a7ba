// The game states, their transitions and the menu screens.
#pragma once

#include "game/game.h"

// Outside the menu screens the presses that stand for START (Enter, A,
// Start) are dropped unread: only one made on a menu starts a run.
void dropStartPressesOffMenu(const Game& game);

// Escape or a close request: leaves flight, skips a transition to its end,
// or ends the program on a menu screen.
FrameOutcome handleQuit(Game& game);

// The transition clock's first half: viewBlend from the elapsed time.
void advanceTransition(Game& game);
// Its last half, after the view is computed: the resting state follows.
void endTransitionWhenDue(Game& game);

FrameOutcome menuFrame(Game& game);
void startRun(Game& game);
