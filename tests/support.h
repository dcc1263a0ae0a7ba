// Test support: the whole game on the headless platform, driven frame by
// frame with a virtual clock and scripted input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/game.h"
#include "platform.h"

// A fresh temporary directory that becomes the working directory for the
// test, so record files never touch the source tree. Test programs remove
// it when the test ends, passed or failed (scratch_listener.cpp).
std::string enterScratchDirectory();

// Leaves the scratch directories for the working directory from before the
// first one and removes them with all they hold. Returns whether they are
// all gone.
bool removeScratchDirectories();

// Starts the headless platform, runs the game's start-up as a new program
// would (the random generator from its first state) and opens the 800 x 600
// off-screen buffer. The virtual clock starts at `clock`.
void startHeadlessGame(Game& game, uint32_t clock = 1000);

// An image of w x h pixels, one frame, whose pixel (u, v) is colour(u, v);
// its handle follows the automatic centring in force.
platform::Image makeImage(int w, int h, const std::function<uint32_t(int, int)>& colour);

// Advances the virtual clock by `elapsed` ms and runs one frame.
FrameOutcome runFrame(Game& game, int elapsed = 16);

// Runs frames of `elapsed` ms until the state is `state` or `maxFrames`
// have run; returns whether the state was reached.
bool runUntilState(Game& game, int state, int maxFrames = 1000, int elapsed = 16);

inline int redOf(uint32_t argb) { return (argb >> 16) & 0xFF; }
inline int greenOf(uint32_t argb) { return (argb >> 8) & 0xFF; }
inline int blueOf(uint32_t argb) { return argb & 0xFF; }
