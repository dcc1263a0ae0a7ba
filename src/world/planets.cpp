/*
 * Unpacks the flat catalogue into the shared planet array, one row of six numbers per planet.
 */
#include "world/planets.h"

const int planetData[planetCount * 6] = {
    14, 10, 96,  128, 255, 4,  //
    8,  5,  210, 240, 180, 2,  //
    18, 8,  255, 230, 128, 9,  //
    20, 10, 255, 255, 255, 3,  //
    9,  4,  180, 100, 120, 7,  //
    12, 7,  160, 140, 120, 1,  //
    13, 6,  160, 190, 220, 8,  //
    10, 3,  220, 250, 150, 5,  //
    15, 9,  240, 190, 255, 0,  //
    11, 8,  112, 255, 136, 6,  //
};

std::array<TPl, planetCount> planets;

void loadPlanets()
{
    const int* cursor = planetData;
    for (int i = 0; i < planetCount; ++i) {
        // A fresh record has c at 0, so loading again also clears the landings.
        TPl p;
        p.s = static_cast<float>(*cursor++);
        p.w = *cursor++;
        p.r = *cursor++;
        p.g = *cursor++;
        p.b = *cursor++;
        // Holds the height row until it is scaled below: row 4 becomes 800.
        p.y = *cursor++;
        p.s = p.s / 40.0f;  // a single-precision quotient: 14 / 40 is 0.34999999
        p.x = i * 1600;
        p.y = p.y * 200;
        planets[i] = p;
    }
}
