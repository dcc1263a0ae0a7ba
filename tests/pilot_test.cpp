// The flight block (keys, jets, run clock, sub-steps, run end) and the
// navigation pass.
#include <gtest/gtest.h>

#include <vector>

#include "flight/pilot.h"
#include "flight/ship.h"
#include "platform.h"
#include "presentation/render.h"
#include "world/draw_state.h"
#include "support.h"
#include "world/planets.h"

namespace {

using platform::headless::keyPress;
using platform::headless::keyRelease;

// Far above the planets, whose centres lie between y 0 and 1800 (y grows downwards), so that jets
// and clock are tested without a landing or a crash.
constexpr float farX = 7200.0f, farY = -5000.0f;

// Bits to be combined with |; hold() translates them into the platform's key codes.
enum Keys : int { none = 0, left = 1, up = 2, right = 4 };

// Each test starts in flight, far from the planets, with two lives and no landings. The ship, the
// lives and the landing count live outside `game`, so a fresh fixture does not reset them and
// SetUp() must.
class Flight : public ::testing::Test {
protected:
    void SetUp() override
    {
        enterScratchDirectory();
        startHeadlessGame(game);
        platform::resetCollisions();
        game.gameState = stateFlight;
        game.frameClock = 5000;
        game.recordsPending = 0;
        ship = TSh{};
        ship.x = farX;
        ship.y = farY;
        lives = 2;
        landedCount = 0;
    }
    void TearDown() override { platform::stop(); }

    // Sets all three keys every time: one missing from the mask is released, so nothing stays held
    // from the previous frame.
    void hold(int keys)
    {
        const int codes[] = {platform::keyLeft, platform::keyUp, platform::keyRight};
        const int bits[] = {left, up, right};
        for (int i = 0; i < 3; ++i) {
            if (keys & bits[i]) keyPress(codes[i]);
            else keyRelease(codes[i]);
        }
    }

    // Plays one frame. The elapsed time is written straight into the game, so the result does not
    // depend on the clock.
    void fly(int keys, int elapsed)
    {
        hold(keys);
        game.frameElapsed = elapsed;
        flightBlock(game);
    }

    Game game;
};

}  // namespace

TEST_F(Flight, EveryKeyCombinationGivesItsJetsCostAndTurn)
{
    struct Case {
        const char* what;
        int keys;
        int mainJet, leftJet, rightJet;
        int cost;    // for a 16 ms frame: 17 sub-steps
        double Rz;   // turn rate after them
    };
    // Each lit jet costs 1 per sub-step, so Up alone, which lights all three, costs 3 x 17 = 51.
    // Adding one side key to Up puts out the opposite side jet: 2 x 17 = 34. A lone side jet turns
    // the ship by 1/500 per sub-step, and a pair cancels out.
    const Case cases[] = {
        {"none", none, 0, 0, 0, 0, 0.0},
        {"Left", left, 0, 1, 0, 17, -17 / 500.0},
        {"Right", right, 0, 0, 1, 17, 17 / 500.0},
        {"Left and Right", left | right, 0, 1, 1, 34, 0.0},
        {"Up", up, 1, 1, 1, 51, 0.0},
        {"Up and Left", up | left, 1, 1, 0, 34, -17 / 500.0},
        {"Up and Right", up | right, 1, 0, 1, 34, 17 / 500.0},
        {"Up, Left and Right", up | left | right, 1, 1, 1, 51, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ship = TSh{};
        ship.x = farX;
        ship.y = farY;
        ship.a = 90.0f;
        game.runCost = 0;
        fly(c.keys, 16);
        EXPECT_EQ(game.mainJet, c.mainJet);
        EXPECT_EQ(game.leftJet, c.leftJet);
        EXPECT_EQ(game.rightJet, c.rightJet);
        EXPECT_EQ(game.runCost, c.cost);
        EXPECT_NEAR(ship.Rz, c.Rz, 1e-12);
        EXPECT_NEAR(ship.Sy, c.mainJet ? 17 / 1500.0 : 0.0, 1e-8) << "thrust along the heading";
    }
}

TEST_F(Flight, FrameElapsedPlusOneSubSteps)
{
    // With only the left jet lit the cost rises by 1 per sub-step, so it counts them. A frame of 0
    // ms still flies one, and 5000 ms flies 5001 with no cap.
    for (int elapsed : {0, 1, 16, 5000}) {
        SCOPED_TRACE(elapsed);
        game.runCost = 0;
        fly(left, elapsed);
        EXPECT_EQ(game.runCost, elapsed + 1);
    }
}

TEST_F(Flight, RunClockStartsWithTheFirstUpAndThenNeverStops)
{
    struct Step {
        int keys, elapsed;
        int runTime, runCost;  // afterwards
    };
    // The rows run on from each other. The third adds 16 sub-steps x 2 jets = 32 to the cost, the
    // fourth 21 x 3 = 63. The clock adds the elapsed time itself, without the extra 1: 20 in the
    // fourth row, then 16 more with no key held.
    const Step steps[] = {
        {none, 16, 0, 0},  {left, 17, 0, 18},         {right | left, 15, 0, 18 + 32},
        {up, 20, 20, 50 + 63}, {none, 16, 36, 113},  {left, 0, 36, 114},
    };
    for (const Step& s : steps) {
        fly(s.keys, s.elapsed);
        EXPECT_EQ(game.runTime, s.runTime);
        EXPECT_EQ(game.runCost, s.runCost);
    }
}

TEST_F(Flight, OutsideFlightOnlyTheJetsAreCleared)
{
    for (int state : {stateTitle, stateComplete, stateFailed, stateToTitle, stateToFlight, stateToComplete, stateToFailed}) {
        SCOPED_TRACE(state);
        game.gameState = state;
        // Values that a flight frame would change: the jets must drop to 0 even with Up held,
        // while the time and the cost must stay.
        game.mainJet = game.leftJet = game.rightJet = 1;
        game.runTime = 700;
        game.runCost = 900;
        const TSh before = ship;
        fly(up, 16);
        EXPECT_EQ(game.mainJet + game.leftJet + game.rightJet, 0);
        EXPECT_EQ(game.runTime, 700);
        EXPECT_EQ(game.runCost, 900);
        EXPECT_EQ(ship.x, before.x);
        EXPECT_EQ(ship.Sx, before.Sx);
        EXPECT_EQ(game.gameState, state);
    }
}

TEST_F(Flight, LostLastLifeEndsTheRunAtTheSubStepItHappens)
{
    // Out of lives already: the first sub-step ends the flight, and the rest
    // of the frame still runs.
    lives = -1;
    // Differs from the 5000 of SetUp(), so the transition's start must come from this frame's
    // clock.
    game.frameClock = 4321;
    fly(left, 16);
    EXPECT_EQ(game.gameState, stateToFailed);
    EXPECT_EQ(game.transitionStart, 4321);
    EXPECT_EQ(game.recordsPending, 0);
    EXPECT_EQ(game.runCost, 17);
}

TEST_F(Flight, TenthLandingThenLastLifeLostInTheSameFrameFails)
{
    // Nine planets done; the lander sits upright on the tenth with no life
    // to spare and the right jet held through a long frame: it lands in the
    // first sub-step, then tips over while still resting there.
    platform::resetCollisions();
    setDrawState(1.0f, 255, 255, 255, 1.0f, 0);
    registerPlanets(game);
    for (TPl& p : planets) p.c = 1;
    planets[3].c = 0;
    landedCount = 9;
    lives = 0;
    ship.x = 4800.0f;
    ship.y = 600.0f - 256 - 15;
    ship.a = 270.0f;
    game.frameClock = 7777;

    // The first sub-step alone: landed, complete.
    fly(right, 0);
    // Assertions that stop the test: unless the landing comes in the very first sub-step, the long
    // frame below would not show a landing followed by a crash.
    ASSERT_EQ(landedCount, 10);
    ASSERT_EQ(game.gameState, stateToComplete);
    ASSERT_EQ(game.recordsPending, 1);
    ASSERT_EQ(lives, 0);

    // The same frame, played again from the flight state: the later crash
    // turns the outcome into a failure, and the records stay pending.
    game.gameState = stateFlight;
    // Cleared so that the 1 expected at the end can only come from the landing in the replayed
    // frame.
    game.recordsPending = 0;
    for (TPl& p : planets) p.c = 1;
    planets[3].c = 0;
    landedCount = 9;
    ship = TSh{};
    ship.x = 4800.0f;
    ship.y = 600.0f - 256 - 15;
    ship.a = 270.0f;
    fly(right, 3000);
    EXPECT_EQ(landedCount, 10);
    EXPECT_LT(lives, 0);
    EXPECT_EQ(game.gameState, stateToFailed);
    EXPECT_EQ(game.transitionStart, 7777);
    EXPECT_EQ(game.recordsPending, 1);
}

// Navigation: the next planet and the zoom.
namespace {

// Single-precision constants, double arithmetic, a single-precision result.
float zoomAt(int nearestGap) { return static_cast<float>(0.4f + 208.0f / static_cast<double>(nearestGap + 130)); }

// One ship position, the planets already landed on, and what navigate() must make of them. The
// zoom follows from the gap: 0 gives 0.4 + 208 / 130 = 2.0, and 1000 gives 0.4 + 208 / 1130 =
// 0.584.
struct NavigationCase {
    const char* what;
    float x, y;
    std::vector<int> landed;
    int targetPlanet, nearestGap;
    float viewZoom;
};

}  // namespace

// The gap is the distance to the surface less 64, cut to a whole number and never below 0: 50
// above gives 0, and 1064.9 above gives 1000. Planets landed on still count for the gap but not
// for the target: with all ten done, the ship at y 0 is 600 - 256 - 64 = 280 from planet 3. Beyond
// 65535 there is no target and the gap stays at 65535.
TEST_F(Flight, NavigationPicksTheNearestUnvisitedPlanetAndZoomsOnTheNearestSurface)
{
    // Planet 3: centre (4800, 600), radius 256.
    const NavigationCase cases[] = {
        {"50 above planet 3", 4800.0f, 600.0f - 256 - 50, {}, 3, 0, 2.0f},
        {"planet 3 landed on, the next unvisited one is far", 4800.0f, 600.0f - 256 - 50, {3}, 4, 0, 2.0f},
        {"1000 above planet 3", 4800.0f, 600.0f - 256 - 64 - 1000, {}, 3, 1000, 0.58407080f},
        {"1000.9 above planet 3", 4800.0f, 600.0f - 256 - 64 - 1000.9f, {}, 3, 1000, 0.58407080f},
        {"out of the band", 7200.0f, -70000.0f, {}, noPlanet, 65535, zoomAt(65535)},
        {"all landed on", 4800.0f, 0.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, noPlanet, 280, zoomAt(280)},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (TPl& p : planets) p.c = 0;
        for (int i : c.landed) planets[i].c = 1;
        ship.x = c.x;
        ship.y = c.y;
        // Stale values that no case expects, so navigate() has to overwrite both.
        game.transitionZoom = 0.7f;
        game.targetPlanet = 8;
        navigate(game);
        EXPECT_EQ(game.targetPlanet, c.targetPlanet);
        EXPECT_EQ(game.nearestGap, c.nearestGap);
        EXPECT_EQ(game.viewZoom, c.viewZoom);
        EXPECT_EQ(game.transitionZoom, 2.0f);
    }
}

TEST_F(Flight, NavigationTieGoesToTheLowerIndex)
{
    // Planets 1 and 2 made the same size: the midpoint between their centres
    // is equally far from both surfaces.
    for (int smaller : {1, 2}) {
        SCOPED_TRACE(smaller);
        // Reloaded on each pass, because the one before changed a planet's size.
        loadPlanets();
        // 3 - 1 = 2 and 3 - 2 = 1, so each planet in turn lends its size to the other: both are
        // 8/40 in the first pass and 18/40 in the second.
        const int other = 3 - smaller;
        planets[other].s = planets[smaller].s;
        ship.x = (planets[1].x + planets[2].x) / 2.0f;
        ship.y = (planets[1].y + planets[2].y) / 2.0f;
        navigate(game);
        EXPECT_EQ(game.targetPlanet, 1);
    }
}

TEST_F(Flight, NavigationRunsOnlyInFlight)
{
    // The spot 50 above planet 3, where navigation in flight would give target 3, gap 0 and both
    // zooms 2.0. The four values set below all differ from those, so a pass that ran would show.
    ship.x = 4800.0f;
    ship.y = 294.0f;
    game.gameState = stateToComplete;
    game.transitionZoom = 0.7f;
    game.viewZoom = 0.9f;
    game.targetPlanet = 8;
    game.nearestGap = 77;
    navigate(game);
    EXPECT_EQ(game.transitionZoom, 0.7f);
    EXPECT_EQ(game.viewZoom, 0.9f);
    EXPECT_EQ(game.targetPlanet, 8);
    EXPECT_EQ(game.nearestGap, 77);
}
