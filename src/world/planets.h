// The ten planets: a constant catalogue turned into records at start-up.
#pragma once

#include <array>

// A planet. Its disc is imgPlanet drawn at scale `s`, so its surface lies
// 512 * s from its centre.
struct TPl {
    float s = 0;  // scale
    int w = 0;    // gravity class
    int r = 0, g = 0, b = 0;  // tint
    int x = 0, y = 0;         // world centre
    int c = 0;                // 1 once landed on in this run
};

constexpr int planetCount = 10;

// Ten rows of: size, gravity class, red, green, blue, height row.
extern const int planetData[planetCount * 6];

// The index is the planet's identity everywhere.
extern std::array<TPl, planetCount> planets;

void loadPlanets();
