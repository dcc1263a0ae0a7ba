/*
 * Reduces the headless screen to masks of one colour and compares them; textsAlone paints over the
 * screen, so a mask of the game's own picture must be taken before calling it.
 */
#include "screen_text.h"

#include "platform.h"

void clearScreen()
{
    platform::setBlend(platform::Blend::alpha);
    platform::setAlpha(1.0);
    platform::setColor(0, 0, 0);
    platform::fillRect(0, 0, 800, 600);
}

std::vector<bool> pixelsOf(uint32_t argb)
{
    const std::vector<uint32_t> screen = platform::headless::readScreen();
    std::vector<bool> mask(screen.size());
    for (size_t i = 0; i < screen.size(); ++i) mask[i] = screen[i] == argb;
    return mask;
}

std::vector<bool> textsAlone(const std::vector<ScreenText>& texts, int red, int green, int blue)
{
    clearScreen();
    // clearScreen leaves the rotation as earlier drawing set it.
    platform::setRotation(0);
    platform::setColor(red, green, blue);
    for (const ScreenText& text : texts) {
        platform::setScale(text.scale, text.scale);
        platform::drawText(text.text, text.x, text.y);
    }
    // Each channel must stay within 0 to 255 or it spills into its neighbour; 255, 128, 0 gives
    // 0xFFFF8000.
    return pixelsOf(0xFF000000u | red << 16 | green << 8 | blue);
}

std::string difference(const std::vector<bool>& drawn, const std::vector<bool>& expected)
{
    int count = 0;
    std::string first;
    // expected must be at least as long as drawn.
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] == expected[i]) continue;
        // Pixels run row by row, so index 1605 reads as "5, 2".
        if (count++ == 0)
            first = std::to_string(i % 800) + ", " + std::to_string(i / 800) + (drawn[i] ? " lit" : " unlit");
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ, first at (" + first + ")";
}
