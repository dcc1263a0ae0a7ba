// The game's icon: the lander image standing nose up, averaged down to each
// size.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform.h"
#include "support.h"
#include "world/icon.h"
#include "world/images.h"

namespace {

uint32_t at(const std::vector<uint32_t>& pixels, int size, int x, int y)
{
    return pixels[static_cast<size_t>(y) * size + x];
}

}  // namespace

TEST(Icon, AtFullSizeIsTheLanderStandingNoseUp)
{
    const platform::Image ship = createImages().ship;
    const std::vector<uint32_t> icon = iconPicture(ship, 256);
    struct Case {
        const char* what;
        int x, y;
        uint32_t argb;
    };
    const Case cases[] = {
        {"nose tip, top middle", 127, 0, 0xFFF8F8F8u},
        {"window, below the nose", 127, 29, 0xFF3F3FB2u},
        {"middle nozzle, near the bottom", 127, 225, 0xFF7F7F7Fu},
        {"hull edge, bottom left", 0, 207, 0xFF608080u},
        {"below the nozzles, transparent", 0, 255, 0x00000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(at(icon, 256, c.x, c.y), c.argb) << c.what;
    // Every pixel: a quarter turn anticlockwise, nothing mirrored or smoothed.
    const platform::Pixmap image = platform::lockImage(ship, 0);
    int differing = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) differing += at(icon, 256, x, y) != platform::readPixel(image, 255 - y, x);
    EXPECT_EQ(differing, 0);
}

TEST(Icon, EachSizeAveragesTheAreaEveryPixelCovers)
{
    // Small fixtures in place of the lander; u runs along the lander from
    // tail to nose, which becomes the icon's upward direction.
    struct Case {
        const char* what;
        std::function<uint32_t(int u, int v)> image;
        std::function<uint32_t(int size, int x, int y)> icon;
    };
    const Case cases[] = {
        {"one opaque colour stays that colour at every size, uneven ones too",
         [](int, int) { return 0xFF336699u; }, [](int, int, int) { return 0xFF336699u; }},
        {"the nose's half above the image's upper half turns into the icon's top left quarter",
         [](int u, int v) { return u >= 128 && v < 128 ? 0xFFFFFFFFu : 0u; },
         [](int size, int x, int y) { return x < size / 2 && y < size / 2 ? 0xFFFFFFFFu : 0u; }},
        {"a line one pixel wide at the nose thins the top row's alpha, never its colour",
         [](int u, int) { return u == 255 ? 0xFFFFFFFFu : 0u; },
         [](int size, int, int y) { return y == 0 ? (uint32_t(std::min(size, 255)) << 24) | 0xFFFFFFu : 0u; }},
    };
    for (const Case& c : cases) {
        const platform::Image image = makeImage(256, 256, c.image);
        for (int size : iconSizes) {
            const std::vector<uint32_t> icon = iconPicture(image, size);
            ASSERT_EQ(icon.size(), static_cast<size_t>(size) * size);
            int differing = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (at(icon, size, x, y) != c.icon(size, x, y) && differing++ == 0) firstX = x, firstY = y;
            EXPECT_EQ(differing, 0) << c.what << ", size " << size << ", first at (" << firstX << ", " << firstY
                                    << "): " << std::hex << (firstX < 0 ? 0 : at(icon, size, firstX, firstY));
        }
    }
}

TEST(Icon, EverySizeKeepsTheLandersCoverageAndColour)
{
    // Summed over the picture, alpha and alpha-weighted colour come out as in
    // the full image, but for each pixel's rounding (half a level at most),
    // so no part of any source pixel is lost or counted twice, also where
    // the icon's pixel edges cut through source pixels (24 and 48).
    const platform::Image ship = createImages().ship;
    const platform::Pixmap image = platform::lockImage(ship, 0);
    auto sums = [](auto pixel, int size) {
        std::vector<double> s(4, 0.0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint32_t p = pixel(x, y);
                const double alpha = p >> 24;
                s[0] += alpha;
                for (int k = 0; k < 3; ++k) s[1 + k] += alpha * ((p >> (16 - 8 * k)) & 0xFF);
            }
        return s;
    };
    const std::vector<double> full = sums([&](int x, int y) { return platform::readPixel(image, x, y); }, 256);
    for (int size : iconSizes) {
        const std::vector<uint32_t> icon = iconPicture(ship, size);
        const std::vector<double> small = sums([&](int x, int y) { return at(icon, size, x, y); }, size);
        const double area = (256.0 / size) * (256.0 / size);
        // Each pixel's alpha is off by at most half a level, its colour by
        // half a level too, at an alpha of at most 255.
        EXPECT_NEAR(small[0] * area, full[0], 0.5 * 256 * 256) << "alpha, size " << size;
        for (int k = 1; k < 4; ++k)
            EXPECT_NEAR(small[k] * area, full[k], (0.5 * 255 + 0.5 * 255) * 256 * 256) << "channel " << k << ", size " << size;
    }
}
