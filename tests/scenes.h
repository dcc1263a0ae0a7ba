// The scenes of the reference pictures: each plays the headless game from a
// fresh start to one picture a player would see. The picture test compares
// them with tests/pictures, and make_pictures writes them there.
#pragma once

#include <cstdint>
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

// The record file's bytes for 70000 ms and a cost of 9000: records that
// endRunOn's run does not beat.
extern const std::vector<uint8_t> unbeatenRecords;

// From the title, a run of 83450 ms and 12345 ends on `screen` (complete or
// failed) through its zoom-out, with unbeatenRecords in the record file.
void endRunOn(Game& game, int screen);
