// Texts on the headless screen, compared as the pixels they light.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenText {
    std::string text;
    int x, y;
    float scale;
};

// Paints the whole screen opaque black.
void clearScreen();

// The pixels of one exact colour, as a 800 x 600 mask.
std::vector<bool> pixelsOf(uint32_t argb);

// What the given texts light when drawn alone, opaque, in one colour.
std::vector<bool> textsAlone(const std::vector<ScreenText>& texts, int red, int green, int blue);

// Empty when the masks agree, else how many pixels differ and where the
// first one is.
std::string difference(const std::vector<bool>& drawn, const std::vector<bool>& expected);
