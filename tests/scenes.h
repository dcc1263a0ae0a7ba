// The scenes of the reference pictures: each plays the headless game from a
// fresh start to one picture a player would see. The picture test compares
// them with tests/pictures, and make_pictures writes them there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/game.h"

struct Scene {
    std::string name;  // the picture is tests/pictures/NAME.png
    std::function<void(Game&)> play;
};

const std::vector<Scene>& scenes();

// Starts the headless game in a fresh scratch folder and plays the scene;
// the screen then holds its picture. Stop the platform afterwards.
void playScene(const Scene& scene, Game& game);

// From the title, a run of 83450 ms and 12345 ends on `screen` (complete or
// failed) through its zoom-out, with records of 70000 ms and 9000 in the
// record file, which the run does not beat.
void endRunOn(Game& game, int screen);
