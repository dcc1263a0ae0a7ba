// The collision layers on small fixtures: where a registered frame is solid,
// which layers a test sees, and that it collides where it is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "maths.h"
#include "platform.h"
#include "support.h"

namespace {

using platform::collideImage;
using platform::Image;

class Collision : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::start(platform::Driver::headless)) << platform::lastError();
        ASSERT_TRUE(platform::openWindow(800, 600)) << platform::lastError();
        platform::resetCollisions();
        platform::setAutoMidHandle(false);
        probe = solidImage(1, 1, 0xFFFFFFFFu);
    }
    void TearDown() override { platform::stop(); }

    static Image solidImage(int w, int h, uint32_t argb)
    {
        return makeImage(w, h, [=](int, int) { return argb; });
    }

    static void place(double scale, double rotation)
    {
        platform::setScale(scale, scale);
        platform::setRotation(rotation);
    }

    // Whether window pixel (x, y) is solid in the layers of `mask`: a 1 x 1
    // solid frame with its handle at its corner covers exactly that pixel.
    bool solidAt(int x, int y, uint32_t mask = 1) const
    {
        place(1, 0);
        return collideImage(probe, x, y, 0, mask, 0);
    }

    Image probe;
};

}  // namespace

TEST_F(Collision, SquaresOverlapWhenTheyShareAPixel)
{
    const Image square = solidImage(10, 10, 0xFF808080u);  // handle at the corner
    place(1, 0);
    collideImage(square, 0, 0, 0, 0, 1);
    struct Case {
        int x, y;
        bool overlaps;
    };
    const Case cases[] = {
        {9, 0, true},     // one shared column
        {10, 0, false},   // side by side, touching edges only
        {11, 0, false},   // one pixel apart
        {-9, 0, true},    {-10, 0, false},  //
        {9, 9, true},     // corner pixel shared
        {10, 9, false},   {9, 10, false},   //
        {0, -10, false},  {0, -9, true},
    };
    for (const Case& c : cases) {
        place(1, 0);
        EXPECT_EQ(collideImage(square, c.x, c.y, 0, 1, 0), c.overlaps) << c.x << ", " << c.y;
    }
}

TEST_F(Collision, APixelIsSolidFromAlpha128)
{
    struct Case {
        uint32_t argb;
        bool solid;
    };
    const Case cases[] = {{0x00FFFFFFu, false}, {0x7FFFFFFFu, false}, {0x80000000u, true}, {0xFF000000u, true}};
    for (const Case& c : cases) {
        platform::resetCollisions();
        // A solid bar with the pixel under test at its middle.
        const Image bar = makeImage(3, 1, [&](int u, int) { return u == 1 ? c.argb : 0xFFFFFFFFu; });
        place(1, 0);
        collideImage(bar, 50, 50, 0, 0, 1);
        EXPECT_TRUE(solidAt(50, 50));
        EXPECT_EQ(solidAt(51, 50), c.solid) << std::hex << c.argb;
        EXPECT_TRUE(solidAt(52, 50));
        // And as the tested image, against a solid registration.
        platform::resetCollisions();
        place(1, 0);
        collideImage(probe, 51, 50, 0, 0, 1);
        EXPECT_EQ(collideImage(bar, 50, 50, 0, 1, 0), c.solid) << std::hex << c.argb;
    }
}

TEST_F(Collision, TestMaskChoosesLayersAndWriteMaskWhereItGoes)
{
    const Image square = solidImage(4, 4, 0xFFFFFFFFu);
    place(1, 0);
    collideImage(square, 10, 10, 0, 0, 1, 5);        // layer 1, tag 5
    collideImage(square, 12, 12, 0, 0, 2, 7);        // layer 2, tag 7
    collideImage(square, 11, 11, 0, 0, 1 | 4, 9);    // layers 1 and 3, tag 9

    struct Case {
        uint32_t testMask;
        std::vector<int> tags;
    };
    const Case cases[] = {{1, {5, 9}}, {2, {7}}, {3, {5, 7, 9}}, {4, {9}}, {8, {}}, {0, {}}};
    for (const Case& c : cases) {
        std::vector<int> tags{42};
        place(1, 0);
        EXPECT_EQ(collideImage(square, 11, 11, 0, c.testMask, 0, 0, &tags), !c.tags.empty());
        EXPECT_EQ(tags, c.tags) << "test mask " << c.testMask;
        // Asked only whether, the answer is the same.
        EXPECT_EQ(collideImage(square, 11, 11, 0, c.testMask, 0), !c.tags.empty());
    }

    // A registration is tested before it is written: it does not meet itself,
    // and writing into no layer leaves the layers as they were.
    std::vector<int> tags;
    place(1, 0);
    EXPECT_FALSE(collideImage(square, 30, 30, 0, 1, 1, 11, &tags));
    EXPECT_TRUE(tags.empty());
    EXPECT_TRUE(solidAt(31, 31, 1));
    EXPECT_FALSE(solidAt(31, 31, 2));

    platform::resetCollisions();
    for (uint32_t mask : {1u, 2u, 4u, 0xFFFFFFFFu}) EXPECT_FALSE(solidAt(11, 11, mask)) << mask;
}

TEST_F(Collision, ScaledAboutTheHandle)
{
    platform::setAutoMidHandle(true);
    const Image square = solidImage(8, 8, 0xFFFFFFFFu);  // handle (4, 4)
    struct Case {
        double scale;
        int first, last;  // solid columns (and rows) about the position 100
    };
    const Case cases[] = {{1, 96, 103}, {2, 92, 107}, {0.5, 98, 101}, {0.125, 99, 99}};
    for (const Case& c : cases) {
        platform::resetCollisions();
        place(c.scale, 0);
        collideImage(square, 100, 100, 0, 0, 1);
        for (int px = 80; px < 120; ++px) {
            const bool inside = px >= c.first && px <= c.last;
            EXPECT_EQ(solidAt(px, c.first), inside) << "scale " << c.scale << " column " << px;
            EXPECT_EQ(solidAt(c.first, px), inside) << "scale " << c.scale << " row " << px;
        }
    }
}

TEST_F(Collision, RotatedClockwiseAboutTheHandle)
{
    // A 20 x 2 bar whose handle is at its left end: rotation turns where the
    // bar points, +x towards +y for a positive angle.
    const Image bar = solidImage(20, 2, 0xFFFFFFFFu);
    struct Case {
        double rotation;
        int tipX, tipY;    // solid: near the far end
        int awayX, awayY;  // not solid: where the bar would point the other way round
    };
    const Case cases[] = {
        {0, 117, 100, 83, 100},  {90, 99, 117, 99, 83},   {-90, 100, 83, 100, 117},
        {180, 83, 99, 117, 100}, {45, 112, 112, 112, 88}, {-45, 112, 88, 112, 112},
        {450, 99, 117, 99, 83},  // a full turn more is the same
    };
    for (const Case& c : cases) {
        platform::resetCollisions();
        place(1, c.rotation);
        collideImage(bar, 100, 100, 0, 0, 1);
        EXPECT_TRUE(solidAt(c.tipX, c.tipY)) << c.rotation;
        EXPECT_FALSE(solidAt(c.awayX, c.awayY)) << c.rotation;
        // Both ways round: the rotated bar as the tested image.
        platform::resetCollisions();
        place(1, 0);
        collideImage(probe, c.tipX, c.tipY, 0, 0, 1);
        place(1, c.rotation);
        EXPECT_TRUE(collideImage(bar, 100, 100, 0, 1, 0)) << c.rotation;
    }
    // Two rotated bars crossing, and the same bars just apart.
    platform::resetCollisions();
    place(1, 30);
    collideImage(bar, 100, 100, 0, 0, 1);
    place(1, 120);
    EXPECT_TRUE(collideImage(bar, 110, 90, 0, 1, 0));
    EXPECT_FALSE(collideImage(bar, 130, 90, 0, 1, 0));
}

TEST_F(Collision, CollidesWhereTheRendererDraws)
{
    // An opaque 80 x 40 frame with a notch, so that a wrong turn or mirror
    // shows; drawn white on black and registered with the same state.
    platform::setAutoMidHandle(true);
    const Image shape = makeImage(80, 40, [](int u, int v) {
        const bool notch = u >= 60 && v < 15;
        return notch ? 0u : 0xFFFFFFFFu;
    });
    platform::setColor(0, 0, 0);
    platform::setAlpha(1);
    platform::fillRect(0, 0, 800, 600);
    platform::setColor(255, 255, 255);

    struct Case {
        double scale, rotation;
    };
    for (const Case c : {Case{0.5, 30}, Case{1.5, -70}, Case{1, 0}}) {
        platform::resetCollisions();
        platform::setColor(0, 0, 0);
        place(1, 0);
        platform::fillRect(0, 0, 800, 600);
        platform::setColor(255, 255, 255);
        place(c.scale, c.rotation);
        platform::drawImage(shape, 400, 300, 0);
        collideImage(shape, 400, 300, 0, 0, 1);

        // Drawn: at least half covered. Every pixel where drawing and
        // collision disagree must lie on the edge of the collision shape
        // (the smoothed edge of a drawing may shrink by up to half a pixel),
        // and the two shapes must have the same centre of area.
        int drawnCount = 0, solidCount = 0, offEdge = 0;
        double drawnX = 0, drawnY = 0, solidX = 0, solidY = 0;
        std::vector<char> solid(200 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) solid[y * 200 + x] = solidAt(300 + x, 200 + y);
        auto solidNear = [&](int x, int y, bool want) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    const bool s = nx >= 0 && ny >= 0 && nx < 200 && ny < 200 && solid[ny * 200 + nx];
                    if (s == want) return true;
                }
            return false;
        };
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool drawn = (platform::headless::screenPixel(300 + x, 200 + y) & 0xFF) >= 128;
                const bool s = solid[y * 200 + x];
                drawnCount += drawn;
                solidCount += s;
                drawnX += drawn * x;
                drawnY += drawn * y;
                solidX += s * x;
                solidY += s * y;
                if (drawn != s && !(solidNear(x, y, true) && solidNear(x, y, false))) ++offEdge;
            }
        EXPECT_EQ(offEdge, 0) << "scale " << c.scale << " rotation " << c.rotation;
        ASSERT_GT(solidCount, 0);
        ASSERT_GT(drawnCount, 0);
        EXPECT_NEAR(drawnX / drawnCount, solidX / solidCount, 0.25) << "scale " << c.scale << " rotation " << c.rotation;
        EXPECT_NEAR(drawnY / drawnCount, solidY / solidCount, 0.25) << "scale " << c.scale << " rotation " << c.rotation;
        EXPECT_NEAR(drawnCount, solidCount, solidCount * 0.1) << "scale " << c.scale << " rotation " << c.rotation;
    }
}

TEST_F(Collision, SkippingPixelsNeverChangesTheAnswer)
{
    // Speckled frames placed at random, against a search of every window
    // pixel with the mapping from the pixel's centre back into each image.
    platform::setAutoMidHandle(true);
    std::mt19937 random(1234);
    auto speckled = [&](int w, int h) {
        std::vector<uint32_t> alpha(static_cast<size_t>(w) * h);
        for (uint32_t& a : alpha) a = random() % 100 < 25 ? 0xFFu : random() % 128;
        const Image img = makeImage(w, h, [&](int u, int v) { return alpha[v * w + u] << 24; });
        return img;
    };
    const Image a = speckled(12, 9);
    const Image b = speckled(7, 13);

    struct Pose {
        int x, y;
        double scale, rotation;
    };
    auto solidIn = [](Image img, const Pose& p, int px, int py) {
        const double c = platform::cosDeg(p.rotation), s = platform::sinDeg(p.rotation);
        const double qx = px + 0.5 - p.x, qy = py + 0.5 - p.y;
        const double u = std::floor(platform::imageHandleX(img) + s / p.scale * qy + c / p.scale * qx);
        const double v = std::floor(platform::imageHandleY(img) + c / p.scale * qy + -s / p.scale * qx);
        if (u < 0 || v < 0 || u >= platform::imageWidth(img) || v >= platform::imageHeight(img)) return false;
        const uint32_t pixel = platform::readPixel(platform::lockImage(img, 0), int(u), int(v));
        return (pixel >> 24) >= 128;
    };
    std::uniform_int_distribution<int> offset(-14, 14);
    std::uniform_real_distribution<double> scale(0.3, 3.0);
    std::uniform_int_distribution<int> degrees(-400, 400);
    int overlapping = 0;
    for (int round = 0; round < 400; ++round) {
        const Pose pa{0, 0, scale(random), round % 4 == 0 ? 0.0 : double(degrees(random))};
        const Pose pb{offset(random), offset(random), scale(random), round % 3 == 0 ? 0.0 : degrees(random) + 0.25};
        bool expected = false;
        for (int py = -60; py <= 60 && !expected; ++py)
            for (int px = -60; px <= 60 && !expected; ++px)
                expected = solidIn(a, pa, px, py) && solidIn(b, pb, px, py);
        overlapping += expected;

        platform::resetCollisions();
        place(pa.scale, pa.rotation);
        collideImage(a, pa.x, pa.y, 0, 0, 1);
        place(pb.scale, pb.rotation);
        ASSERT_EQ(collideImage(b, pb.x, pb.y, 0, 1, 0), expected)
            << "round " << round << ": b at " << pb.x << ", " << pb.y << " scale " << pb.scale << " rotation "
            << pb.rotation << "; a scale " << pa.scale << " rotation " << pa.rotation;
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(overlapping, 40);
    EXPECT_LT(overlapping, 360);
}

// A frame painted anew after it has been tested collides as it is now
// drawn, both as the registration and as the tested image: a mask kept
// from its first test would go on colliding where nothing is drawn any
// more. Two frames, so that painting one is seen to change that one alone.
TEST_F(Collision, AFramePaintedAnewCollidesAsItIsNowDrawn)
{
    const Image image = platform::createImage(6, 6, 2);  // handle at the corner, placed at (100, 100)
    using Paint = std::function<bool(int, int)>;  // which pixels of the frame are solid
    const Paint leftHalf = [](int u, int) { return u < 3; };
    const Paint rightHalf = [](int u, int) { return u >= 3; };
    const Paint all = [](int, int) { return true; };
    const Paint none = [](int, int) { return false; };
    const Paint farCorner = [](int u, int v) { return u == 5 && v == 5; };
    auto paint = [&](int frame, const Paint& solid) {
        const platform::Pixmap pixmap = platform::lockImage(image, frame);
        // Not solid just below the threshold, so that only alpha decides.
        for (int v = 0; v < 6; ++v)
            for (int u = 0; u < 6; ++u) platform::writePixel(pixmap, u, v, solid(u, v) ? 0x80FFFFFFu : 0x7FFFFFFFu);
        platform::unlockImage(image, frame);
    };
    struct Step {
        const char* what;
        int frame;  // painted anew
        Paint paint;
        Paint frame0, frame1;  // solid afterwards
    };
    const Step steps[] = {
        {"frame 1 left empty", 1, none, leftHalf, none},
        {"frame 0 from its left half to its right", 0, rightHalf, rightHalf, none},
        {"frame 1 from empty to full", 1, all, rightHalf, all},
        {"frame 0 emptied", 0, none, none, all},
        {"frame 0 down to its far corner", 0, farCorner, farCorner, all},
        {"frame 1 from full to its left half", 1, leftHalf, farCorner, leftHalf},
    };
    paint(0, leftHalf);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        paint(s.frame, s.paint);
        for (int frame : {0, 1}) {
            const Paint& solid = frame == 0 ? s.frame0 : s.frame1;
            // Registered, then probed at each pixel about it.
            platform::resetCollisions();
            place(1, 0);
            collideImage(image, 100, 100, frame, 0, 1);
            for (int py = 98; py < 108; ++py)
                for (int px = 98; px < 108; ++px) {
                    const bool inside = px >= 100 && py >= 100 && px < 106 && py < 106;
                    const bool expected = inside && solid(px - 100, py - 100);
                    EXPECT_EQ(solidAt(px, py), expected) << "registered frame " << frame << " at " << px << ", " << py;
                    // And tested against the probe registered there.
                    platform::resetCollisions();
                    collideImage(probe, px, py, 0, 0, 1);
                    EXPECT_EQ(collideImage(image, 100, 100, frame, 1, 0), expected)
                        << "tested frame " << frame << " at " << px << ", " << py;
                    platform::resetCollisions();
                    collideImage(image, 100, 100, frame, 0, 1);
                }
        }
    }
}
