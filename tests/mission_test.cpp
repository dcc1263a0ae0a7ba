// Whole missions in the headless game, flown by scripted pilots from the
// title screen to the end-of-run screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "flight/ship.h"
#include "platform.h"
#include "scripted_pilot.h"
#include "support.h"
#include "world/planets.h"

namespace {

constexpr int startX = 240, startY = 516;
// The missions fly at longer frames than the timer's 16 ms, as on a slow
// machine: every frame draws the whole world, and that drawing, not the
// flight, sets a mission's run time (above all in a sanitizer build).
// The pilots hold their keys through all the sub-steps of such a frame.
constexpr int landingFrame = 40;
constexpr int crashingFrame = 24;

std::vector<char> recordFile()
{
    std::ifstream in("hs.dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<char> littleEndian(int a, int b)
{
    std::vector<char> bytes;
    for (int v : {a, b})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF));
    return bytes;
}

// FNV-1a over the bits of everything a run leaves behind: any change in a
// rounding anywhere in the flight shows here.
uint64_t runHash(const Game& game)
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    const float floats[] = {ship.x, ship.y, ship.a, respawnX, respawnY, respawnA, game.viewZoom};
    const double doubles[] = {ship.Sx, ship.Sy, ship.Rz, ship.S};
    const int ints[] = {game.runTime, game.runCost, lives, landedCount, game.targetPlanet, game.nearestGap};
    mix(floats, sizeof floats);
    mix(doubles, sizeof doubles);
    mix(ints, sizeof ints);
    return hash;
}

class Mission : public ::testing::Test {
protected:
    void SetUp() override
    {
        enterScratchDirectory();
        startHeadlessGame(game);
        runFrame(game);  // the title; the default records are written
        ASSERT_EQ(game.gameState, stateTitle);
        platform::headless::mouseClick(startX, startY);
        runFrame(game);
        ASSERT_EQ(game.gameState, stateToFlight);
    }
    void TearDown() override { platform::stop(); }

    Game game;
};

}  // namespace

TEST_F(Mission, LandingPilotCompletesTheMissionAndSetsTheRecords)
{
    // The first landing, on planet 0, comes with the first sub-step of flight.
    ASSERT_TRUE(runUntilState(game, stateFlight, 200));
    runFrame(game);
    ASSERT_EQ(landedCount, 1);
    ASSERT_EQ(planets[0].c, 1);
    EXPECT_EQ(game.runTime, 0);

    std::vector<int> order = {0};
    int frames = 0;
    while (game.gameState == stateFlight && frames < 20000) {
        holdKeys(landingPilot());
        ASSERT_EQ(runFrame(game, landingFrame), FrameOutcome::keepRunning);
        ++frames;
        for (int i = 0; i < planetCount; ++i)
            if (planets[i].c == 1 && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
    holdKeys({});
    ASSERT_EQ(game.gameState, stateToComplete) << "after " << frames << " frames";
    EXPECT_EQ(landedCount, 10);
    EXPECT_EQ(lives, 2) << "a clean mission";
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // The same script gives the same run to the last bit, in every build.
    EXPECT_EQ(game.runTime, 123760);
    EXPECT_EQ(game.runCost, 166009);
    EXPECT_EQ(runHash(game), 0xeae268e5503d199full) << std::hex << runHash(game);

    ASSERT_TRUE(runUntilState(game, stateComplete, 200));
    const int runTime = game.runTime, runCost = game.runCost;
    std::printf("mission complete after %d flight frames: time %d ms, cost %d\n", frames, runTime, runCost);
    RecordProperty("runTime", runTime);
    RecordProperty("runCost", runCost);
    EXPECT_GT(runTime, 0);
    EXPECT_LT(runTime, 300000);
    EXPECT_EQ(game.bestTime, runTime);
    EXPECT_EQ(game.bestCost, runCost);
    EXPECT_EQ(game.recordsPending, 0);
    EXPECT_EQ(recordFile(), littleEndian(runTime, runCost));

    // The screen stays, and the run's values with it.
    runFrame(game);
    EXPECT_EQ(game.gameState, stateComplete);
    EXPECT_EQ(game.runTime, runTime);
    EXPECT_EQ(game.runCost, runCost);
}

TEST_F(Mission, CrashingPilotLosesAllThreeTriesAndLeavesTheRecords)
{
    const std::vector<char> records = recordFile();
    ASSERT_EQ(records, littleEndian(300000, 1000000));
    CrashingPilot pilot;
    int frames = 0;
    int crashes = 0, livesBefore = lives;
    while (game.gameState != stateFailed && frames < 20000) {
        holdKeys(crashingPilot(pilot));
        ASSERT_EQ(runFrame(game, crashingFrame), FrameOutcome::keepRunning);
        ++frames;
        if (lives < livesBefore) {
            ++crashes;
            livesBefore = lives;
            // Back on planet 0's checkpoint, where the rest of the frame
            // leaves it resting.
            if (lives >= 0) {
                EXPECT_LT(std::hypot(ship.x - respawnX, ship.y - respawnY), 1.0);
            }
        }
        ASSERT_NE(game.gameState, stateToComplete);
    }
    holdKeys({});
    ASSERT_EQ(game.gameState, stateFailed) << "after " << frames << " frames";
    std::printf("mission failed after %d frames, lives %d\n", frames, lives);
    EXPECT_EQ(crashes, 3);
    // The frame of the last crash runs to its end, so the lander, still
    // falling in, may crash a few more times there.
    EXPECT_LE(lives, -1);
    EXPECT_EQ(landedCount, 1) << "only the start on planet 0";
    EXPECT_GT(game.runTime, 0);
    runFrame(game);
    EXPECT_EQ(game.gameState, stateFailed);
    EXPECT_EQ(recordFile(), records);
    EXPECT_EQ(game.bestTime, 300000);
    EXPECT_EQ(game.bestCost, 1000000);
}
