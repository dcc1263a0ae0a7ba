// The view in every kind of state, and what the world drawing shows.
#include <gtest/gtest.h>

#include <cmath>

#include "flight/ship.h"
#include "game/states.h"
#include "platform.h"
#include "presentation/render.h"
#include "support.h"
#include "world/planets.h"

namespace {

class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        enterScratchDirectory();
        startHeadlessGame(game);
    }
    void TearDown() override { platform::stop(); }
    Game game;
};

}  // namespace

TEST_F(Render, FirstFrameShowsTheOverview)
{
    runFrame(game);
    EXPECT_EQ(game.viewX, 7200.0f);
    EXPECT_EQ(game.viewY, 1800.0f);
    EXPECT_EQ(game.viewZoom, 0.05f);
    EXPECT_EQ(game.viewBlend, 1.0f);
}

TEST_F(Render, TransitionViewRunsFromTheLanderToTheOverview)
{
    runFrame(game);
    ship.x = 1234.5f;
    ship.y = -321.25f;
    game.transitionZoom = 1.5f;
    struct Case {
        int state;
        int sinceStart;
        float blend, zoom, x, y;
    } cases[] = {
        // Leaving flight: the close-up at the start, the overview at 2000 ms.
        {stateToTitle, 0, 0.0f, 1.5f, 1234.5f, -321.25f},
        {stateToTitle, 2000, 1.0f, 0.05f, 7200.0f, 1800.0f},
        {stateToComplete, 2000, 1.0f, 0.05f, 7200.0f, 1800.0f},
        // Entering flight runs the other way.
        {stateToFlight, 0, 1.0f, 0.05f, 7200.0f, 1800.0f},
        {stateToFlight, 2000, 0.0f, 1.5f, 1234.5f, -321.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10000 + c.sinceStart);
        game.gameState = c.state;
        game.transitionStart = game.frameClock + 16 - c.sinceStart;
        runFrame(game, 16);
        EXPECT_EQ(game.viewBlend, c.blend);
        EXPECT_EQ(game.viewZoom, c.zoom);
        EXPECT_EQ(game.viewX, c.x);
        EXPECT_EQ(game.viewY, c.y);
        EXPECT_EQ(game.gameState, c.state) << "2000 ms is not yet the end";
    }
}

TEST_F(Render, HalfwayTheZoomHasMovedFarTheViewPointHardly)
{
    runFrame(game);
    ship.x = 0.0f;
    ship.y = 606.0f;
    game.transitionZoom = 2.0f;
    game.gameState = stateToTitle;
    game.transitionStart = game.frameClock + 16 - 1000;
    runFrame(game, 16);
    EXPECT_FLOAT_EQ(game.viewBlend, 0.5f);
    EXPECT_NEAR(game.viewZoom, 2.0 - 1.95 * 0.70710678, 1e-5);
    EXPECT_NEAR(game.viewX, 7200.0 * 9.5367e-7, 1e-3);
}

// The whole path of a zoom, both ways: the zoom moves first, by the square
// root of viewBlend; the view point, by its twentieth power, mostly at the
// end, horizontally and vertically alike.
TEST_F(Render, TheZoomsPathInBothDirections)
{
    runFrame(game);
    ship.x = 1234.5f;
    ship.y = -321.25f;
    game.transitionZoom = 1.5f;
    for (const int state : {stateToTitle, stateToComplete, stateToFailed, stateToFlight}) {
        for (const int since : {250, 500, 1000, 1500, 1800, 1900, 1984}) {
            SCOPED_TRACE(std::to_string(state) + ", " + std::to_string(since) + " ms");
            game.gameState = state;
            game.transitionStart = game.frameClock + 16 - since;
            runFrame(game, 16);
            const double p = (state == stateToFlight ? 2000.0 - since : since) / 2000.0;
            const double blend = static_cast<float>(0.5 - std::cos(p * 3.14159265358979323846) / 2);  // a float
            EXPECT_NEAR(game.viewBlend, blend, 1e-6);
            const double zoom = 1.5 - (1.5 - double(0.05f)) * std::sqrt(blend);
            EXPECT_NEAR(game.viewZoom, zoom, 1e-5);
            const double far = std::pow(blend, 20.0);
            EXPECT_NEAR(game.viewX, 1234.5 + (7200 - 1234.5) * far, 2e-3);
            EXPECT_NEAR(game.viewY, -321.25 + (1800 + 321.25) * far, 2e-3);
        }
    }
}

// On the menu screens the planets are dimmed to 1 - 0.6 * viewBlend of
// their tint: a channel of 255 is drawn as 101 on the first frame. The same
// overview drawn undimmed shows the image's own shading, so the ratio of
// the two pictures at each planet's centre is the dimming.
TEST_F(Render, FirstFrameDrawsTheDimmedPlanetsAtTheirOverviewPlaces)
{
    runFrame(game);
    const std::vector<uint32_t> dimmed = platform::headless::readScreen();
    game.viewBlend = 0.0f;
    runFrame(game);
    const std::vector<uint32_t> full = platform::headless::readScreen();
    for (int i = 0; i < planetCount; ++i) {
        SCOPED_TRACE(i);
        const TPl& p = planets[i];
        const int x = 400 + (p.x - 7200) / 20;
        const int y = 275 + (p.y - 1800) / 20;
        const uint32_t a = dimmed[y * 800 + x];
        const uint32_t b = full[y * 800 + x];
        EXPECT_NEAR(redOf(a), redOf(b) * 101 / 255.0, 1.5);
        EXPECT_NEAR(greenOf(a), greenOf(b) * 101 / 255.0, 1.5);
        EXPECT_NEAR(blueOf(a), blueOf(b) * 101 / 255.0, 1.5);
        EXPECT_GT(redOf(b) + greenOf(b) + blueOf(b), 3 * 60) << "a planet is drawn here";
    }
    // A channel of 255 becomes 101, not 102.
    EXPECT_EQ(static_cast<int>(255 * (1 - static_cast<double>(0.6f) * 1.0)), 101);
}

// At start-up the lander sits at world (0, 0) and is drawn fully
// transparent: the overview shows no trace of it.
TEST_F(Render, TheLanderIsInvisibleOnTheTitleScreen)
{
    runFrame(game);
    const std::vector<uint32_t> withLander = platform::headless::readScreen();
    ship.x = 100000.0f;  // far out of the picture
    runFrame(game);
    EXPECT_EQ(platform::headless::readScreen(), withLander);
}

// Each jet flag draws one flame behind the lander: the steering jets' at
// heading -9 and +9 degrees, the main engine's on the axis. With the nose
// up (heading 270) the left jet's flame stands right of the axis, the
// right jet's left of it.
TEST_F(Render, EachJetDrawsItsFlameBehindTheLander)
{
    struct Case {
        const char* what;
        int left, main, right;
        double centreX;  // of the flame pixels; NAN for none
    } cases[] = {
        {"no jet", 0, 0, 0, NAN},
        {"left jet", 1, 0, 0, 400 - 60 * std::cos(261 * 3.14159265358979 / 180)},
        {"right jet", 0, 0, 1, 400 - 60 * std::cos(279 * 3.14159265358979 / 180)},
        {"main engine", 0, 1, 0, 400},
        {"up: all three", 1, 1, 1, 400},
    };
    ship.x = 800.0f;  // in open space, between planets 0 and 1
    ship.y = -1000.0f;
    ship.a = 270.0f;
    game.gameState = stateFlight;
    game.viewBlend = 0.0f;
    game.viewX = ship.x;
    game.viewY = ship.y;
    game.viewZoom = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.leftJet = c.left;
        game.mainJet = c.main;
        game.rightJet = c.right;
        drawBackground(game);
        drawWorld(game);
        // Flame pixels are orange to pale yellow: far more red than blue.
        double sumX = 0;
        int count = 0;
        for (int y = 290; y < 400; ++y)
            for (int x = 340; x < 460; ++x) {
                const uint32_t p = platform::headless::screenPixel(x, y);
                if (redOf(p) - blueOf(p) > 100) {
                    sumX += x;
                    ++count;
                }
            }
        if (std::isnan(c.centreX)) {
            EXPECT_EQ(count, 0);
        } else {
            ASSERT_GT(count, 50);
            // The frames are drawn at random and differ in taper, hence the slack.
            EXPECT_NEAR(sumX / count, c.centreX, 4.0);
        }
    }

    // While a lost run zooms out, neither the lander nor a flame is drawn:
    // with no planet in view the picture is the bare sky.
    drawBackground(game);
    const std::vector<uint32_t> sky = platform::headless::readScreen();
    game.gameState = stateToFailed;
    drawWorld(game);
    EXPECT_EQ(platform::headless::readScreen(), sky);
    game.gameState = stateToComplete;
    drawWorld(game);
    EXPECT_NE(platform::headless::readScreen(), sky);
}
