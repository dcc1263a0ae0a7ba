// The flight overlay, read back as pixels from headless frames. Every case
// draws the overlay alone over a black screen, so whatever is not black was
// drawn by it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "flight/ship.h"
#include "maths.h"
#include "platform.h"
#include "game/states.h"
#include "presentation/hud.h"
#include "presentation/text.h"
#include "screen_text.h"
#include "support.h"
#include "world/planets.h"

namespace {

// Compared as a whole word, alpha byte included, so a pixel counts as lit as soon as one channel
// differs from this.
constexpr uint32_t black = 0xFF000000u;
// The tests also hand this colour to textsAlone as the three numbers 164, 204, 255; change both
// together or the masks no longer match.
constexpr uint32_t labelColour = 0xFFA4CCFFu;  // (164, 204, 255), opaque
constexpr uint32_t figureColour = 0xFF80FFC0u;  // (128, 255, 192), opaque

// The right and bottom edges are excluded: {8, 511, 200, 80} holds columns 8 to 207 and rows 511
// to 590.
struct Rect {
    int x, y, width, height;
    bool holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The four panels never overlap: each is 8 columns from the next, and all of them end at row 590.
const Rect nextPlanetPanel{8, 511, 200, 80};
const Rect timePanel{216, 551, 180, 40};
const Rect costPanel{404, 551, 180, 40};
const Rect livesPanel{592, 511, 200, 80};

// Each channel must be within the tolerance on its own, the limit included; the alpha byte is not
// looked at.
bool near(uint32_t argb, int red, int green, int blue, int tolerance)
{
    return std::abs(redOf(argb) - red) <= tolerance && std::abs(greenOf(argb) - green) <= tolerance &&
           std::abs(blueOf(argb) - blue) <= tolerance;
}

std::string rgb(uint32_t argb)
{
    return "(" + std::to_string(redOf(argb)) + ", " + std::to_string(greenOf(argb)) + ", " +
           std::to_string(blueOf(argb)) + ")";
}

// The mask is one row of 800 after another, and the index is not checked, so the area must lie on
// the screen. The result is -1 when nothing in it is lit.
int lastLitColumn(const std::vector<bool>& mask, const Rect& area)
{
    int last = -1;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (mask[y * 800 + x] && x > last) last = x;
    return last;
}

// How many pixels are lit on the line across `direction` through the point
// `along` pixels from (x, y) in that direction. An arrow is wider at its head
// than at its shaft, so this tells which way it points.
int widthAcross(double x, double y, double direction, double along)
{
    // Bearings are in degrees with y growing downwards, so 90 points down the screen. A negative
    // `along` moves to the tail side.
    const double cx = x + along * platform::cosDeg(direction);
    const double cy = y + along * platform::sinDeg(direction);
    int lit = 0;
    int lastX = -1, lastY = -1;
    // Quarter-pixel steps cannot jump over a pixel. They hit the same one several times in a row,
    // and as the line is straight it never comes back to an earlier pixel, so remembering the last
    // one is enough to count each once.
    for (double t = -40; t <= 40; t += 0.25) {
        // (-sin, cos) is the direction turned by a quarter: for bearing 0 the line runs straight
        // down the screen, 40 pixels to either side of the centre.
        const int px = static_cast<int>(std::lround(cx - t * platform::sinDeg(direction)));
        const int py = static_cast<int>(std::lround(cy + t * platform::cosDeg(direction)));
        if ((px == lastX && py == lastY) || px < 0 || py < 0 || px >= 800 || py >= 600) continue;
        lastX = px;
        lastY = py;
        if (platform::headless::screenPixel(px, py) != black) ++lit;
    }
    return lit;
}

// Lit pixels in the square of half-side `half` about (x, y).
int litAround(double x, double y, int half)
{
    // The square is 2 * half + 1 pixels wide and is not clipped, so callers must keep it on the
    // screen. For the topmost pointer, at y = 275 - 245 = 30, a half of 30 just reaches row 0.
    int lit = 0;
    for (int py = static_cast<int>(y) - half; py <= static_cast<int>(y) + half; ++py)
        for (int px = static_cast<int>(x) - half; px <= static_cast<int>(x) + half; ++px)
            if (platform::headless::screenPixel(px, py) != black) ++lit;
    return lit;
}

// A test changes `game`, the ship, the lives or the planets, calls drawOverBlack() and reads the
// pixels back. `game` is new for each test, but the ship, lives and planets are globals that
// outlive the fixture, so SetUp gives the first two fresh values.
class Hud : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to come first, so that the values set below win over whatever the start leaves
        // behind.
        startHeadlessGame(game);
        game.gameState = stateFlight;
        // A lander at rest on top of planet 0, aiming for planet 1.
        ship = TSh{};
        ship.x = 0.0f;
        ship.y = 606.0f;
        ship.a = 270.0f;
        lives = 2;
        game.targetPlanet = 1;
        game.runTime = 0;
        game.runCost = 0;
    }
    void TearDown() override { platform::stop(); }

    // Clearing matters in tests that draw several cases: the half-transparent panels would
    // otherwise blend with the previous picture. No game frame is run, so the overlay shows
    // exactly the state the test has set, and nothing derived from it is brought up to date.
    void drawOverBlack()
    {
        clearScreen();
        drawHud(game);
    }

    Game game;
};

TEST_F(Hud, PanelsFillTheirRectanglesAndNothingElse)
{
    drawOverBlack();
    // Half of (164, 204, 255) over black, in a corner no text reaches.
    const uint32_t panel = platform::headless::screenPixel(390, 588);
    // The loops below look for exactly this colour, so a wrong sample must end the test here: a
    // black one would match the empty screen. The tolerance of 1 allows for 127.5 being rounded
    // either way.
    ASSERT_TRUE(near(panel, 82, 102, 127, 1)) << rgb(panel);

    const std::vector<Rect> rects{nextPlanetPanel, timePanel, costPanel, livesPanel};
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // Text, arrows and pictures have other colours and are passed over; only a spill of
            // the panel colour itself is caught.
            if (platform::headless::screenPixel(x, y) != panel) continue;
            bool inside = false;
            for (const Rect& r : rects) inside = inside || r.holds(x, y);
            // An assertion that ends the test, as a misplaced panel would otherwise report
            // thousands of pixels.
            ASSERT_TRUE(inside) << "panel colour outside every panel at " << x << ", " << y;
        }
    // Each corner is panel, or a label drawn over it.
    for (const Rect& r : rects)
        for (int x : {r.x, r.x + r.width - 1})
            for (int y : {r.y, r.y + r.height - 1}) {
                // The scan above only rules out panels that are too large or misplaced; the
                // corners show that each one reaches its full size.
                const uint32_t pixel = platform::headless::screenPixel(x, y);
                EXPECT_TRUE(pixel == panel || pixel == labelColour) << x << ", " << y << ": " << rgb(pixel);
            }
}

TEST_F(Hud, LabelsStandAboveThePanels)
{
    drawOverBlack();
    const std::vector<bool> drawn = pixelsOf(labelColour);
    // Each label starts 11 rows above its panel's top: 500 against 511, and 540 against 551. The
    // masks must agree both ways, so a stray pixel in the label colour fails just as a missing one
    // does.
    const std::vector<bool> expected =
        textsAlone({{"NEXT PLANET", 7, 500, 1}, {"TIME", 215, 540, 1}, {"COST", 553, 540, 1}, {"LIVES", 752, 500, 1}},
                   164, 204, 255);
    EXPECT_EQ(difference(drawn, expected), "");
}

// The green figures: distance and gravity of the next planet, time and cost.
struct FiguresCase {
    const char* name;
    int target;
    float shipX, shipY;
    // The time is in milliseconds and is cut, not rounded, to hundredths: 59999 gives 0:59.99.
    // Minutes run on past the hour, so 3600000 gives 60:00.00.
    int runTime, runCost;
    // Distance, gravity and cost are padded with spaces to their whole field, 14 characters for
    // the first two and 10 for the cost. The time has no padding.
    std::string distance, gravity, time, cost;
};

TEST_F(Hud, FiguresAreWrittenFlushRightInTheirFields)
{
    // The cost field has room for nine digits before the "$", so 999999999 just fits and
    // 1234567890 keeps its last nine.
    const FiguresCase cases[] = {
        // 299.5 across and 400 down: 499.7 units, truncated.
        {"fractional distance", 3, 4500.5f, 200.0f, 83450, 0, "         499KM", "           10G", "1:23.45",
         "        0$"},
        {"on planet 0", 0, 0.0f, 606.0f, 0, 12345, "         194KM", "           10G", "0:00.00", "    12345$"},
        {"far behind the band", 9, -50000.0f, 1200.0f, 3600000, 999999999, "       64400KM", "            8G",
         "60:00.00", "999999999$"},
        {"ten digits lose the first", 7, 11200.0f, 1000.0f, 1050, 1234567890, "           0KM", "            3G",
         "0:01.05", "234567890$"},
        {"no next planet", noPlanet, 90000.0f, 0.0f, 59999, 7, "             -", "             -", "0:59.99",
         "        7$"},
    };
    // Where the "$" glyph ends when its cell is the field's last one.
    const int dollarEnd = lastLitColumn(textsAlone({{"$", 556, 558, 2}}, 128, 255, 192), costPanel);
    // The cost field starts at 412 and its cells are 16 wide, so the tenth covers 412 + 9 * 16 =
    // 556 to 571. These two checks keep a blank reference, which would give -1, from being
    // compared with.
    ASSERT_GT(dollarEnd, 556);
    ASSERT_LT(dollarEnd, 572);

    for (const FiguresCase& c : cases) {
        SCOPED_TRACE(c.name);
        game.targetPlanet = c.target;
        ship.x = c.shipX;
        ship.y = c.shipY;
        game.runTime = c.runTime;
        game.runCost = c.runCost;
        drawOverBlack();
        const std::vector<bool> drawn = pixelsOf(figureColour);
        // Limited to the cost panel because the other figures share the colour. It checks the
        // right edge separately from the padded strings below.
        const int costEnd = lastLitColumn(drawn, costPanel);
        // The two captions are drawn in the green of the figures, so they must be in the expected
        // mask too.
        const std::vector<bool> expected = textsAlone({{"DISTANCE:", 88, 517, 1},
                                                       {c.distance, 88, 530, 1},
                                                       {"GRAVITY:", 88, 551, 1},
                                                       {c.gravity, 88, 564, 1},
                                                       {c.time, 224, 558, 2},
                                                       {c.cost, 412, 558, 2}},
                                                      128, 255, 192);
        EXPECT_EQ(difference(drawn, expected), "");
        EXPECT_EQ(costEnd, dollarEnd);
    }
}

struct PictureCase {
    int target;
    // For example, s = 0.5 gives 32, 0.35 gives 22.4 and 0.3 gives 19.2.
    double radius;  // 512 * s / 8
};

TEST_F(Hud, PictureShowsTheNextPlanetInItsTintAndSize)
{
    const PictureCase cases[] = {{3, 32.0}, {0, 22.4}, {5, 19.2}};
    for (const PictureCase& c : cases) {
        SCOPED_TRACE("planet " + std::to_string(c.target));
        game.targetPlanet = c.target;
        drawOverBlack();
        // Taken from the time panel, where no text reaches, and used as the background colour of
        // the planet's panel as well.
        const uint32_t panel = platform::headless::screenPixel(390, 588);
        const TPl& p = planets[c.target];
        // The disc's centre is nearly white (246, 244, 239), tinted.
        const uint32_t centre = platform::headless::screenPixel(48, 551);
        // The products are divided as integers and so round down; the tolerance takes in that and
        // the smoothing of the shrunken picture.
        EXPECT_TRUE(near(centre, 246 * p.r / 255, 244 * p.g / 255, 239 * p.b / 255, 12)) << rgb(centre);
        for (int side : {-1, 1}) {
            // For radius 32 the inner points lie 22 pixels from the centre and the outer ones 34,
            // at columns 14 and 82, still left of the text at 88. The outer points clear the edge
            // by at least 1.6 pixels in every case, even after truncation.
            const int inside = 48 + side * static_cast<int>(c.radius * 0.7);
            const int outside = 48 + side * static_cast<int>(c.radius + 2);
            EXPECT_NE(platform::headless::screenPixel(inside, 551), panel) << inside;
            // `inside` is a column; taking 48 off leaves the signed offset, which is used here as
            // a row offset from 551.
            EXPECT_NE(platform::headless::screenPixel(48, 551 + inside - 48), panel) << inside;
            EXPECT_EQ(platform::headless::screenPixel(outside, 551), panel) << outside;
            EXPECT_EQ(platform::headless::screenPixel(48, 551 + outside - 48), panel) << outside;
        }
    }
}

TEST_F(Hud, WithoutNextPlanetThePictureIsLeftEmpty)
{
    // Set by hand, since drawing alone does not choose the next planet; the ship is moved past the
    // band to fit.
    game.targetPlanet = noPlanet;
    ship.x = 90000.0f;
    drawOverBlack();
    const uint32_t panel = platform::headless::screenPixel(390, 588);
    // The area ends before the text at column 88 and starts two pixels inside the panel, away from
    // the corner where the label may overlap it.
    for (int y = 513; y < 590; ++y)
        for (int x = 10; x < 86; ++x)
            ASSERT_EQ(platform::headless::screenPixel(x, y), panel) << x << ", " << y;
}

TEST_F(Hud, OneSmallLanderPerRemainingLife)
{
    struct Case {
        int lives;
        bool first, second;
    };
    // Life n has its lander at column 581 + 80 * n, so 661 is the first and 741 the second. Zero
    // and a negative count must both draw none.
    for (const Case& c : {Case{2, true, true}, Case{1, true, false}, Case{0, false, false}, Case{-1, false, false}}) {
        SCOPED_TRACE("lives " + std::to_string(c.lives));
        lives = c.lives;
        drawOverBlack();
        // The lander's middle is nearly white; the panel under it is not.
        const auto lit = [](int x) { return redOf(platform::headless::screenPixel(x, 542)) > 200; };
        EXPECT_EQ(lit(661), c.first);
        EXPECT_EQ(lit(741), c.second);
        // One step left of the first lander. The COST label is close by, but its red of 164 stays
        // below the threshold of 200.
        EXPECT_FALSE(lit(581)) << "no lander for a life numbered 0";
        // Nothing else lit in the panel below the label: the icons' spread.
        int bright = 0;
        // The label's red of 164 would pass this lower threshold, which is why the scan starts at
        // row 516, beneath it.
        for (int y = 516; y < 591; ++y)
            for (int x = 592; x < 792; ++x) bright += redOf(platform::headless::screenPixel(x, y)) > 150;
        // With lives left the landers themselves are bright, so only an empty panel has a count to
        // expect.
        if (c.lives <= 0) {
            EXPECT_EQ(bright, 0);
        }
    }
}

// Planets placed at known bearings around a lander at the origin.
struct PointerPlanet {
    // Offsets from the lander, which the test puts at the origin; the bearing must agree with
    // them, as (0, 1000) does with 90.
    int x, y;
    double bearing;
    int landed;
};

TEST_F(Hud, PlanetPointersRingTheLanderAndPointAtThePlanets)
{
    const PointerPlanet placed[planetCount] = {
        {1000, 0, 0, 0},       {0, 1000, 90, 0},     {-1000, 0, 180, 0},    {0, -1000, 270, 0},
        {707, 707, 45, 1},     {-707, 707, 135, 0},  {-707, -707, 225, 1},  {707, -707, 315, 0},
        {278, 115, 22.5, 0},   // 300.85 units: truncated to 300, no pointer
        {-278, -116, 202.5, 0},  // 301.2 units: a pointer
    };
    for (int i = 0; i < planetCount; ++i) {
        planets[i].x = placed[i].x;
        planets[i].y = placed[i].y;
        planets[i].c = placed[i].landed;
    }
    ship.x = 0.0f;
    ship.y = 0.0f;
    game.targetPlanet = 2;
    drawOverBlack();

    int smallSize = 0, smallCount = 0;
    for (int i = 0; i < planetCount; ++i) {
        SCOPED_TRACE("planet " + std::to_string(i));
        // The pointers stand on a circle of radius 245 about (400, 275), each at its planet's
        // bearing.
        const double x = 400 + 245 * platform::cosDeg(placed[i].bearing);
        const double y = 275 + 245 * platform::sinDeg(placed[i].bearing);
        const uint32_t middle = platform::headless::screenPixel(static_cast<int>(x), static_cast<int>(y));
        // Planet 8 is skipped after this check, so its empty spot does not pull down the mean size
        // of the small pointers.
        if (i == 8) {
            EXPECT_EQ(litAround(x, y, 20), 0) << "a planet 300 units away gets no pointer";
            continue;
        }
        // Half-transparent over black: grey 192 gives about 96, green (128, 255, 128) about (64, 127, 64).
        if (placed[i].landed)
            EXPECT_TRUE(near(middle, 64, 127, 64, 8)) << rgb(middle);
        else
            EXPECT_TRUE(near(middle, 96, 96, 96, 8)) << rgb(middle);

        const double scale = i == game.targetPlanet ? 0.6 : 0.3;
        const double along = 7 * scale;  // image columns 25 and 39: shaft and head
        // The extra pixel keeps a mere rounding difference between the two lines from passing as a
        // head.
        EXPECT_GT(widthAcross(x, y, placed[i].bearing, along), widthAcross(x, y, placed[i].bearing, -along) + 1)
            << "the head is on the side away from the lander";

        // For the lowest pointer, at y = 520, the square ends at row 550, right above the panels
        // that start at 551. Neighbouring pointers are far enough apart to stay out of each
        // other's squares.
        const int size = litAround(x, y, 30);
        if (i != game.targetPlanet) {
            smallSize += size;
            ++smallCount;
        }
    }
    // The mean of eight pointers, all but the target and planet 8, evens out how the pixel count
    // varies with the angle.
    const double meanSmall = static_cast<double>(smallSize) / smallCount;
    const int targetSize = litAround(400 + 245 * platform::cosDeg(180), 275, 30);
    // Twice the scale, four times the area.
    EXPECT_GT(targetSize, 3.0 * meanSmall);
    // The bounds lie on both sides of the factor of four, because edge pixels make the small
    // arrows' area inexact.
    EXPECT_LT(targetSize, 5.0 * meanSmall);
}

TEST_F(Hud, VelocityArrowTurnsMoreOpaqueWithSpeedAndRedAboveTheLimit)
{
    struct Case {
        double speed;
        int red, green, blue;  // at the arrow's middle, over black
    };
    const double limit = 0.38f;  // the single-precision limit, widened
    // The alpha is 0.3 plus the speed, at most 1: speed 0.2 gives 0.5 * (164, 204, 255) = (82,
    // 102, 127.5). The limit itself is still blue and the very next double is red, which pins the
    // comparison to "greater than".
    const Case cases[] = {
        {0.0, 49, 61, 77},                                   // alpha 0.3
        {0.2, 82, 102, 128},                                 // alpha 0.5
        {limit, 111, 139, 173},                              // alpha 0.68, still blue
        {std::nextafter(limit, 1.0), 173, 0, 0},             // just above: red
        {0.7, 255, 0, 0},                                    // fully opaque
        {3.0, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        ship.Sx = c.speed;
        ship.Sy = 0.0;
        // Set together with Sx and Sy, as nothing recomputes it before the overlay is drawn.
        ship.S = c.speed;
        drawOverBlack();
        const uint32_t middle = platform::headless::screenPixel(400, 200);
        EXPECT_TRUE(near(middle, c.red, c.green, c.blue, 3)) << rgb(middle);
    }
}

TEST_F(Hud, VelocityArrowPointsAlongTheVelocity)
{
    struct Case {
        double Sx, Sy, bearing;
    };
    // The last bearing is 180 + atan(0.1 / 0.2) = 206.57. Opposite and diagonal pairs would show
    // up a swapped axis or a lost sign.
    const Case cases[] = {{0.1, 0.0, 0}, {-0.1, 0.0, 180}, {0.0, 0.1, 90}, {0.0, -0.1, 270},
                          {0.1, -0.1, 315}, {-0.1, 0.1, 135}, {-0.2, -0.1, 206.57}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Sx) + ", " + std::to_string(c.Sy));
        ship.Sx = c.Sx;
        ship.Sy = c.Sy;
        ship.S = std::hypot(c.Sx, c.Sy);
        drawOverBlack();
        // Three pixels ahead of the arrow's middle must be wider than three behind, by more than
        // one pixel of rounding.
        EXPECT_GT(widthAcross(400, 200, c.bearing, 3), widthAcross(400, 200, c.bearing, -3) + 1);
    }
}

TEST_F(Hud, StandingStillDrawsTheVelocityArrowWithoutFailing)
{
    ship.Sx = 0.0;
    ship.Sy = 0.0;
    ship.S = 0.0;
    drawOverBlack();
    // A zero velocity has no direction, so only the colour is checked: the lowest alpha, 0.3 *
    // (164, 204, 255).
    EXPECT_TRUE(near(platform::headless::screenPixel(400, 200), 49, 61, 77, 3));
}

TEST_F(Hud, WholeFramesDrawItInFlightOnly)
{
    enterScratchDirectory();
    const std::vector<bool> labels =
        textsAlone({{"NEXT PLANET", 7, 500, 1}, {"TIME", 215, 540, 1}, {"COST", 553, 540, 1}, {"LIVES", 752, 500, 1}},
                   164, 204, 255);
    // Label-coloured pixels elsewhere in the frame are ignored, since only the labels' own places
    // are counted. A blank reference would answer "all", because 0 == 0 is tested first, and so
    // fail the checks that expect "none".
    const auto labelsShown = [&] {
        const std::vector<bool> drawn = pixelsOf(labelColour);
        int shown = 0, all = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            all += labels[i];
            shown += labels[i] && drawn[i];
        }
        return shown == all ? "all" : shown == 0 ? "none" : "some";
    };

    startRun(game);
    // The first frame of a run only leads into flight, so it must not show the overlay yet.
    runFrame(game);
    ASSERT_EQ(game.gameState, stateToFlight);
    EXPECT_STREQ(labelsShown(), "none");

    ASSERT_TRUE(runUntilState(game, stateFlight));
    EXPECT_STREQ(labelsShown(), "all");

    // The key is pressed before the frame that is to see it. That same frame leaves flight and
    // must already be without the overlay.
    platform::headless::keyPress(platform::keyEscape);
    runFrame(game);
    ASSERT_EQ(game.gameState, stateToTitle);
    EXPECT_STREQ(labelsShown(), "none");
}

TEST_F(Hud, FarOutOfTheBandAWholeFrameShowsDashesForTheNextPlanet)
{
    enterScratchDirectory();
    startRun(game);
    ASSERT_TRUE(runUntilState(game, stateFlight));
    ship.x = 100000.0f;  // 85600 units beyond the last planet
    ship.y = 0.0f;
    // Here a whole frame has to find out by itself that no planet is next; the target is not set
    // by hand.
    runFrame(game);
    // The overlay is drawn in flight only, so the comparison below means nothing if the frame has
    // left it.
    ASSERT_EQ(game.gameState, stateFlight);
    ASSERT_EQ(game.targetPlanet, noPlanet);

    std::vector<bool> drawn = pixelsOf(figureColour);
    const std::vector<bool> expected =
        textsAlone({{"             -", 88, 530, 1}, {"             -", 88, 564, 1}}, 128, 255, 192);
    // Only the two value lines of the panel; the labels are checked elsewhere.
    const Rect lines[] = {{88, 530, 112, 16}, {88, 564, 112, 16}};
    // Outside the two lines the expected value is copied over the drawn one, so captions, time and
    // cost cannot cause a difference. Index i is column i % 800 of row i / 800.
    for (int i = 0; i < 800 * 600; ++i)
        if (!lines[0].holds(i % 800, i / 800) && !lines[1].holds(i % 800, i / 800)) drawn[i] = expected[i];
    EXPECT_EQ(difference(drawn, expected), "");
}

}  // namespace
