/*
 * Loads the planet catalogue over a table full of junk and compares every row exactly, then pins
 * the rounding of the first scale.
 */
#include <gtest/gtest.h>

#include "world/planets.h"

TEST(Planets, CatalogueLoadsInRowOrderWithSinglePrecisionScales)
{
    // Nonzero filler, so that a zero the loader fails to write shows, such as planet 0's x.
    planets.fill(TPl{9.0f, 9, 9, 9, 9, 9, 9, 1});
    loadPlanets();
    struct Row {
        float s;
        int w, r, g, b, x, y;
    };
    // Scales are written as float divisions by 40 to round as single precision does, which lets
    // them be compared exactly.
    const Row expected[planetCount] = {
        {14.0f / 40.0f, 10, 96, 128, 255, 0, 800},      {8.0f / 40.0f, 5, 210, 240, 180, 1600, 400},
        {18.0f / 40.0f, 8, 255, 230, 128, 3200, 1800},  {0.5f, 10, 255, 255, 255, 4800, 600},
        {9.0f / 40.0f, 4, 180, 100, 120, 6400, 1400},   {12.0f / 40.0f, 7, 160, 140, 120, 8000, 200},
        {13.0f / 40.0f, 6, 160, 190, 220, 9600, 1600},  {10.0f / 40.0f, 3, 220, 250, 150, 11200, 1000},
        {15.0f / 40.0f, 9, 240, 190, 255, 12800, 0},    {11.0f / 40.0f, 8, 112, 255, 136, 14400, 1200},
    };
    for (int i = 0; i < planetCount; ++i) {
        SCOPED_TRACE(i);
        const TPl& p = planets[i];
        EXPECT_EQ(p.s, expected[i].s);
        EXPECT_EQ(p.w, expected[i].w);
        EXPECT_EQ(p.r, expected[i].r);
        EXPECT_EQ(p.g, expected[i].g);
        EXPECT_EQ(p.b, expected[i].b);
        EXPECT_EQ(p.x, expected[i].x);
        EXPECT_EQ(p.y, expected[i].y);
        EXPECT_EQ(p.c, 0);
    }
    // The single-precision quotient, not the decimal.
    EXPECT_EQ(static_cast<double>(planets[0].s), 0.3499999940395355);
    // 14 / 40 as a float falls just below 0.35, so 512 times it is 179.199997 and not 179.2.
    EXPECT_NE(static_cast<double>(planets[0].s), 0.35);
    EXPECT_DOUBLE_EQ(512.0 * planets[0].s, 179.19999694824219);
}
