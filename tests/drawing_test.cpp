// How the headless driver draws, pixel by pixel: images at their float
// positions and sizes, smoothed the way a GPU smooths them, blended and
// rounded to 8 bits; rectangles at float positions; and every pixel an
// image covers at an integer position is a pixel it collides on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform.h"
#include "support.h"

namespace {

using platform::Image;

constexpr uint32_t black = 0xFF000000u;
constexpr uint32_t white = 0xFFFFFFFFu;

// The first and last column (or row) of `line` that is not black, in
// [from, to]; {-1, -1} when none is.
std::pair<int, int> litRange(int from, int to, const std::function<uint32_t(int)>& line)
{
    std::pair<int, int> range{-1, -1};
    for (int i = from; i <= to; ++i)
        if (line(i) != black) {
            if (range.first < 0) range.first = i;
            range.second = i;
        }
    return range;
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::start(platform::Driver::headless)) << platform::lastError();
        ASSERT_TRUE(platform::openWindow(800, 600)) << platform::lastError();
        platform::setAutoMidHandle(false);
        paintOver(black);
    }
    void TearDown() override { platform::stop(); }


    // The whole screen in one opaque colour, and the draw state back to
    // plain: alpha blending, white, opaque, unscaled, unturned.
    static void paintOver(uint32_t argb)
    {
        plain();
        platform::setColor(redOf(argb), greenOf(argb), blueOf(argb));
        platform::fillRect(0, 0, 800, 600);
        platform::setColor(255, 255, 255);
    }
    static void plain()
    {
        platform::setBlend(platform::Blend::alpha);
        platform::setColor(255, 255, 255);
        platform::setAlpha(1.0);
        platform::setScale(1, 1);
        platform::setRotation(0);
    }

};

using platform::headless::screenPixel;

// The white rectangle of columns firstColumn..lastColumn and rows
// firstRow..lastRow is what is lit along its middle row and column, and
// its corners are white to the edge.
void expectLitRectangle(int firstColumn, int lastColumn, int firstRow, int lastRow)
{
    const int midRow = (firstRow + lastRow) / 2, midColumn = (firstColumn + lastColumn) / 2;
    EXPECT_EQ(litRange(0, 799, [&](int x) { return screenPixel(x, midRow); }),
              std::make_pair(firstColumn, lastColumn));
    EXPECT_EQ(litRange(0, 599, [&](int y) { return screenPixel(midColumn, y); }),
              std::make_pair(firstRow, lastRow));
    EXPECT_EQ(screenPixel(firstColumn, firstRow), white);
    EXPECT_EQ(screenPixel(lastColumn, lastRow), white);
}

}  // namespace

// A pixel is lit when its centre lies in the image: on the left and top
// edges included, on the right and bottom edges not. Whole-pixel truncation
// of the position or size would light other columns in every case here.
TEST_F(Drawing, ImagesLandAtTheirFloatPositionAndSize)
{
    const Image square = makeImage(20, 20, [](int, int) { return white; });
    struct Case {
        double x, y, scale;
        int firstColumn, lastColumn, firstRow, lastRow;
    } cases[] = {
        {100.9, 50.0, 1.0, 101, 120, 50, 69},   // not 100..119
        {-5.9, 50.0, 1.0, 0, 13, 50, 69},       // the columns left of 0 are lost, not 5 of them
        {0.0, 50.0, 1.049, 0, 20, 50, 70},      // 20.98 wide: 21 centres, not 20
        {100.5, 50.5, 1.0, 100, 119, 50, 69},   // edges through pixel centres
        {300.25, 200.75, 0.5, 300, 309, 201, 210},
        {700.0, 580.0, 2.0, 700, 739, 580, 599},  // clipped by the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.x) + ", " + std::to_string(c.y) + " scale " + std::to_string(c.scale));
        paintOver(black);
        platform::setScale(c.scale, c.scale);
        platform::drawImage(square, c.x, c.y, 0);
        // An opaque image stays opaque to its very edge: the samples there
        // are clamped to the edge texels, not mixed with what lies outside.
        expectLitRectangle(c.firstColumn, c.lastColumn, c.firstRow, c.lastRow);
    }
}

// Two texels, black and white, stretched to 8 x 4 pixels: each pixel centre
// maps to u = (x + 0.5) / 4 and is sampled half a texel lower, between the
// texel centres at 0.5 and 1.5, clamped at the ends.
TEST_F(Drawing, StretchedImagesBlendBetweenTexelCentres)
{
    const Image ramp = makeImage(2, 1, [](int u, int) { return u == 0 ? black : white; });
    platform::setScale(4, 4);
    platform::drawImage(ramp, 10, 10, 0);
    const int expected[8] = {0, 0, 32, 96, 159, 223, 255, 255};  // 255 * {.125, .375, .625, .875}
    for (int x = 0; x < 8; ++x)
        for (int y = 10; y < 14; ++y) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const uint32_t pixel = screenPixel(10 + x, y);
            EXPECT_EQ(redOf(pixel), expected[x]);
            EXPECT_EQ(greenOf(pixel), expected[x]);
            EXPECT_EQ(blueOf(pixel), expected[x]);
        }
    EXPECT_EQ(screenPixel(18, 11), black);
}

// Colours stay straight while smoothing, as a GPU smooths them: half-way
// between an opaque red texel and a transparent blue one the sample is
// (127.5, 0, 127.5) at alpha 0.5, which over white gives (191, 128, 191).
// Premultiplied smoothing would give (255, 128, 128), and so would a
// drawing that took the transparent texel for nothing at all.
TEST_F(Drawing, SmoothingMixesStraightColours)
{
    paintOver(white);
    const Image edge = makeImage(2, 1, [](int u, int) { return u == 0 ? 0xFFFF0000u : 0x000000FFu; });
    platform::drawImage(edge, 100.5, 100, 0);  // pixel 101's centre lies on the texels' boundary
    const uint32_t middle = screenPixel(101, 100);
    EXPECT_EQ(redOf(middle), 191);
    EXPECT_EQ(greenOf(middle), 128);
    EXPECT_EQ(blueOf(middle), 191);
    EXPECT_EQ(screenPixel(100, 100), 0xFFFF0000u);
    EXPECT_EQ(screenPixel(102, 100), white);
}

// The colour multiplies each channel by value / 255, the alpha (as the byte
// round(alpha * 255)) the texel's alpha; then the blend, rounded to 8 bits.
TEST_F(Drawing, ColourAlphaAndBlendModes)
{
    const uint32_t background = 0xFF0A1464u;  // (10, 20, 100)
    const Image texel = makeImage(1, 1, [](int, int) { return 0xC0C86432u; });  // (200, 100, 50), alpha 192
    struct Case {
        const char* what;
        platform::Blend blend;
        int red, green, blue;
        double alpha;
        int draws;
        int expected[3];
    } cases[] = {
        // a = 192/255: 200a + 10(1 - a) = 153.06, 100a + 20(1 - a) = 80.24, 50a + 100(1 - a) = 62.35
        {"alpha blend", platform::Blend::alpha, 255, 255, 255, 1.0, 1, {153, 80, 62}},
        // colour (255, 128, 0), alpha byte 128: a = 192/255 * 128/255 = 0.3779
        // (200, 50.2, 0)a + (10, 20, 100)(1 - a) = (81.80, 31.41, 62.21)
        {"painted", platform::Blend::alpha, 255, 128, 0, 0.5, 1, {82, 31, 62}},
        // 200a + 10 = 160.59, 100a + 20 = 95.29, 50a + 100 = 137.65
        {"additive", platform::Blend::additive, 255, 255, 255, 1.0, 1, {161, 95, 138}},
        // the sums saturate: blue reaches 252 after four draws, 290 after five
        {"additive, saturated", platform::Blend::additive, 255, 255, 255, 1.0, 5, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paintOver(background);
        platform::setBlend(c.blend);
        platform::setColor(c.red, c.green, c.blue);
        platform::setAlpha(c.alpha);
        for (int i = 0; i < c.draws; ++i) platform::drawImage(texel, 50, 60, 0);
        const uint32_t pixel = screenPixel(50, 60);
        EXPECT_EQ(redOf(pixel), c.expected[0]);
        EXPECT_EQ(greenOf(pixel), c.expected[1]);
        EXPECT_EQ(blueOf(pixel), c.expected[2]);
        EXPECT_EQ(pixel >> 24, 0xFFu) << "the screen stays opaque";
        EXPECT_EQ(screenPixel(51, 60), background);
        EXPECT_EQ(screenPixel(50, 61), background);
    }
}

// Drawn plainly, unscaled and at a whole-pixel position, an image puts its
// own texels on the screen, as it does turned by a whole turn: smoothing
// between texel centres that the pixel centres hit exactly changes nothing.
// The star background is drawn this way in every frame, fully opaque; here
// one texel in four is transparent (in a colour of its own), and leaves the
// screen as it was.
TEST_F(Drawing, PlainUnscaledImagesShowTheirTexels)
{
    std::mt19937 random(7);
    std::vector<uint32_t> texels(37 * 23);
    for (uint32_t& t : texels) t = (random() % 4 == 0 ? 0u : 0xFF000000u) | (random() & 0xFFFFFFu);
    const auto texel = [&](int u, int v) { return texels[v * 37 + u]; };
    platform::setAutoMidHandle(true);  // handle at (18, 11)
    const Image picture = makeImage(37, 23, texel);
    struct Case {
        double rotation;
        int x, y;
    } cases[] = {{0, 123, 45}, {360, 300, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rotation " + std::to_string(c.rotation) + " at " + std::to_string(c.x));
        paintOver(black);
        platform::setRotation(c.rotation);
        platform::drawImage(picture, c.x, c.y, 0);
        int wrong = 0;
        for (int v = 0; v < 23; ++v)
            for (int u = 0; u < 37; ++u) {
                const uint32_t shown = (texel(u, v) >> 24) == 0 ? black : texel(u, v);
                wrong += screenPixel(c.x - 18 + u, c.y - 11 + v) != shown;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(screenPixel(c.x - 19, c.y), black);
        EXPECT_EQ(screenPixel(c.x + 19, c.y), black);
        EXPECT_EQ(screenPixel(c.x, c.y - 12), black);
        EXPECT_EQ(screenPixel(c.x, c.y + 12), black);
    }
}

// At an integer position the pixels an image covers are the pixels it
// collides on, whatever the scale and rotation: an opaque frame is drawn
// white over black and compared with its registration, pixel by pixel.
TEST_F(Drawing, CoversExactlyThePixelsItCollidesOn)
{
    const Image probe = makeImage(1, 1, [](int, int) { return white; });
    platform::setAutoMidHandle(true);
    const Image block = makeImage(50, 30, [](int, int) { return white; });
    struct Case {
        double scale, rotation;
    } cases[] = {{1, 0}, {0.37, 0}, {1.6, 23}, {0.8, -135}, {2, 90}, {1, 45}, {0.125, 291}};
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " rotation " + std::to_string(c.rotation));
        paintOver(black);
        platform::resetCollisions();
        platform::setScale(c.scale, c.scale);
        platform::setRotation(c.rotation);
        platform::drawImage(block, 400, 300, 0);
        platform::collideImage(block, 400, 300, 0, 0, 1);
        plain();
        int drawn = 0, differing = 0;
        for (int y = 230; y < 370; ++y)
            for (int x = 330; x < 470; ++x) {
                const bool lit = screenPixel(x, y) != black;
                drawn += lit;
                differing += lit != platform::collideImage(probe, x, y, 0, 1, 0);
            }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(differing, 0);
    }
}

// Rectangles, like images, light the pixels whose centres they hold.
TEST_F(Drawing, RectanglesFillThePixelCentresTheyHold)
{
    struct Case {
        double x, y, width, height;
        int firstColumn, lastColumn, firstRow, lastRow;
    } cases[] = {
        {8, 511, 200, 80, 8, 207, 511, 590},
        {10.5, 20.5, 5, 3, 10, 14, 20, 22},
        {30.2, 40.7, 5.6, 2.6, 30, 35, 41, 42},
        {-3.7, 597.2, 10, 10, 0, 5, 597, 599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        paintOver(black);
        platform::fillRect(c.x, c.y, c.width, c.height);
        expectLitRectangle(c.firstColumn, c.lastColumn, c.firstRow, c.lastRow);
    }
}
