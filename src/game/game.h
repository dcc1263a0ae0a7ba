// Start-up and the frame.
#pragma once

#include <functional>
#include <vector>

#include "world/game_values.h"

// Start-up from the title on, up to the music: images, planets, lander,
// the loop's start values, the frame timer, the first clock reading.
void startUp(Game& game);

// The same as steps to be run in turn (the browser runs them a few at a
// time, between its own work); `game` must outlive them.
std::vector<std::function<void()>> startUpSteps(Game& game);

enum class FrameOutcome { keepRunning, endProgram };

// One frame, from emptying the collision layers to the overlays. Waiting
// for the timer and showing the picture are the loop's.
FrameOutcome gameFrame(Game& game);
