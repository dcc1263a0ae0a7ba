// The start-up images: the pixels the game's look depends on, and the fast
// computation against the plain per-pixel formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "image_oracle.h"
#include "platform.h"
#include "world/images.h"
#include "world/random.h"

namespace {

uint32_t pixelAt(platform::Image image, int x, int y, int frame = 0)
{
    return platform::readPixel(platform::lockImage(image, frame), x, y);
}

std::vector<uint32_t> framePixels(platform::Image image, int frame = 0)
{
    const platform::Pixmap p = platform::lockImage(image, frame);
    return std::vector<uint32_t>(p.pixels, p.pixels + static_cast<size_t>(p.width) * p.height);
}

class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRandom();
        images = createImages();
    }
    Images images;
};

// The index of the first differing pixel, or -1.
long firstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

}  // namespace

TEST(GradientColumn, WritesOnlyInsideTheRowBoundsAndShadesLikeACylinder)
{
    struct Case {
        int start, end;
        std::vector<int> rows;  // rows expected written, in order
    };
    const Case cases[] = {
        {-1, 5, {}},          // start above the image: nothing
        {250, 256, {}},       // end past row 255: nothing, even in a taller image
        {12, 11, {}},         // rows backwards: nothing
        {10, 11, {10, 11}},   // two rows, both end rows
        {0, 255, {}},         // the whole range is accepted (checked below)
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> buffer(3 * 300, 0x12345678u);
        const platform::Pixmap pixmap{buffer.data(), 3, 300};
        writeGradientColumn(pixmap, 1, c.start, c.end, 10, 20, 30, 100, 50, 25);
        int written = 0;
        for (int y = 0; y < 300; ++y) {
            EXPECT_EQ(buffer[y * 3 + 0], 0x12345678u);
            EXPECT_EQ(buffer[y * 3 + 2], 0x12345678u);
            if (buffer[y * 3 + 1] != 0x12345678u) ++written;
        }
        if (c.start == 0 && c.end == 255) {
            EXPECT_EQ(written, 256);
            EXPECT_EQ(buffer[0 * 3 + 1], 0xFF0A141Eu) << "an end row has the base colour";
            EXPECT_EQ(buffer[255 * 3 + 1], 0xFF0A141Eu);
            continue;
        }
        EXPECT_EQ(written, static_cast<int>(c.rows.size())) << c.start << ".." << c.end;
        for (int row : c.rows) EXPECT_EQ(buffer[row * 3 + 1], 0xFF0A141Eu) << "row " << row;
    }
    // An odd run has an exact middle row: base + amplitude.
    std::vector<uint32_t> buffer(300, 0);
    writeGradientColumn(platform::Pixmap{buffer.data(), 1, 300}, 0, 4, 6, 10, 20, 30, 100, 50, 25);
    EXPECT_EQ(buffer[5], 0xFF6E4637u);
}

TEST(PlanetShade, DarkensTowardsTheRim)
{
    EXPECT_EQ(planetShade(246.0f, 512, 512), 246);
    EXPECT_EQ(planetShade(238.0f, 0, 512), 73) << "cos 72 at the rim";
    EXPECT_EQ(planetShade(238.0f, 512, 0), 73);
    EXPECT_EQ(planetShade(238.0f, 1024, 512), 73);
}

TEST_F(ImagesTest, SizesFramesAndHandles)
{
    struct Expect {
        platform::Image image;
        int w, h, frames;
        double hx, hy;
    };
    const Expect table[] = {
        {images.ship, 256, 256, 1, 128, 128}, {images.flame, 256, 128, 3, 128, 64},
        {images.arrow, 64, 64, 1, 32, 32},    {images.planet, 1024, 1024, 1, 512, 512},
        {images.stars, 800, 600, 1, 0, 0},
    };
    for (const Expect& e : table) {
        EXPECT_EQ(platform::imageWidth(e.image), e.w);
        EXPECT_EQ(platform::imageHeight(e.image), e.h);
        EXPECT_EQ(platform::imageFrames(e.image), e.frames);
        EXPECT_EQ(platform::imageHandleX(e.image), e.hx);
        EXPECT_EQ(platform::imageHandleY(e.image), e.hy);
    }
    EXPECT_EQ(imgShip.id, images.ship.id);
    // Created in their order.
    EXPECT_LT(images.ship.id, images.flame.id);
    EXPECT_LT(images.flame.id, images.arrow.id);
    EXPECT_LT(images.arrow.id, images.planet.id);
    EXPECT_LT(images.planet.id, images.stars.id);
}

TEST_F(ImagesTest, NamedPixelsOfLanderArrowAndPlanet)
{
    struct Probe {
        const char* what;
        platform::Image Images::*image;
        int x, y;
        uint32_t argb;
    };
    const Probe probes[] = {
        {"lander centre", &Images::ship, 128, 128, 0xFFFBFBFBu},
        {"window", &Images::ship, 226, 127, 0xFF3F3FB2u},
        {"middle nozzle", &Images::ship, 30, 127, 0xFF7F7F7Fu},
        {"nose", &Images::ship, 255, 127, 0xFFF8F8F8u},
        {"hull edge", &Images::ship, 48, 0, 0xFF608080u},
        {"lander corner", &Images::ship, 0, 0, 0x00000000u},
        {"arrow tip", &Images::arrow, 63, 32, 0xFFFFFFFFu},
        {"shaft end", &Images::arrow, 0, 32, 0xFFFFFFFFu},
        {"shaft edge", &Images::arrow, 0, 16, 0xFF808080u},
        {"head edge", &Images::arrow, 33, 1, 0xFF808080u},
        {"above the head", &Images::arrow, 33, 0, 0x00000000u},
        {"planet centre", &Images::planet, 512, 512, 0xFFF6F4EFu},
        {"planet left rim", &Images::planet, 0, 512, 0xFF46484Bu},
        {"planet top rim", &Images::planet, 512, 0, 0xFF494948u},
        {"planet corner", &Images::planet, 0, 0, 0x00000000u},
        {"planet far corner", &Images::planet, 1023, 1023, 0x00000000u},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixelAt(images.*p.image, p.x, p.y), p.argb) << p.what << std::hex << " got " << pixelAt(images.*p.image, p.x, p.y);

    // Every column of the lander and the arrow got paint: no profile is
    // refused by the row bounds of the gradient helper.
    for (platform::Image image : {images.ship, images.arrow}) {
        const int w = platform::imageWidth(image), h = platform::imageHeight(image);
        for (int x = 0; x < w; ++x) {
            bool painted = false;
            for (int y = 0; y < h && !painted; ++y) painted = pixelAt(image, x, y) >> 24 == 0xFF;
            EXPECT_TRUE(painted) << "column " << x;
        }
    }
}

TEST_F(ImagesTest, StarFieldFollowsTheGeneratorAndLeavesItWhereTheFlamesContinue)
{
    const std::vector<uint32_t> sky = framePixels(images.stars);
    std::set<int> lit;
    for (size_t i = 0; i < sky.size(); ++i)
        if (sky[i] != 0xFF000020u) lit.insert(static_cast<int>(i));
    EXPECT_EQ(lit.size(), 38344u);

    // The stars drew 40001 x (level, row, column), two states per number;
    // the next number continues right after them.
    std::minstd_rand expected(4660);
    expected.discard(40001 * 3 * 2);
    EXPECT_EQ(randomGenerator()(), expected());

    // The first dots, drawn again from the start.
    resetRandom();
    const int first[3][3] = {{7, 127, 555}, {2, 342, 136}, {12, 219, 364}};
    for (const auto& dot : first) {
        EXPECT_EQ(randomInt(0, 16), dot[0]);
        EXPECT_EQ(randomInt(0, 599), dot[1]);
        EXPECT_EQ(randomInt(0, 799), dot[2]);
    }
    EXPECT_EQ(sky[127 * 800 + 555] >> 24, 0xFFu);
}

TEST_F(ImagesTest, EveryPixelEqualsThePlainFormulas)
{
    const OracleImages oracle = computeOracleImages();
    EXPECT_EQ(firstDifference(framePixels(images.ship), oracle.ship), -1);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(firstDifference(framePixels(images.flame, f), oracle.flame[f]), -1) << f;
    EXPECT_EQ(firstDifference(framePixels(images.arrow), oracle.arrow), -1);
    EXPECT_EQ(firstDifference(framePixels(images.planet), oracle.planet), -1);
    EXPECT_EQ(firstDifference(framePixels(images.stars), oracle.stars), -1);
}

TEST_F(ImagesTest, FlameFramesTaperDifferently)
{
    // Full height (h = 0) only over the columns where v lies near 90;
    // orange at the edge rows; the first column empty in every frame and the
    // last one empty where v has passed 180.
    struct Expect {
        int firstFull, lastFull;
        bool lastColumnEmpty;
    };
    const Expect frames[3] = {{170, 190, true}, {159, 180, true}, {143, 167, false}};
    for (int f = 0; f < 3; ++f) {
        const Expect& e = frames[f];
        for (int a = 0; a < 256; ++a) {
            const bool full = a >= e.firstFull && a <= e.lastFull;
            EXPECT_EQ(pixelAt(images.flame, a, 0, f) == 0xFFFF8000u, full) << "frame " << f << " column " << a;
            EXPECT_EQ(pixelAt(images.flame, a, 127, f) == 0xFFFF8000u, full) << "frame " << f << " column " << a;
        }
        bool firstEmpty = true, lastEmpty = true;
        for (int y = 0; y < 128; ++y) {
            firstEmpty = firstEmpty && pixelAt(images.flame, 0, y, f) == 0;
            lastEmpty = lastEmpty && pixelAt(images.flame, 255, y, f) == 0;
        }
        EXPECT_TRUE(firstEmpty) << f;
        EXPECT_EQ(lastEmpty, e.lastColumnEmpty) << f;
    }
}
