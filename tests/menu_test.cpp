// The menu screens as a player sees them: their texts where they stand, the
// buttons' hit areas to the last pixel and their highlight, and a run begun
// from any screen starting exactly as the first one did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flight/ship.h"
#include "game/states.h"
#include "platform.h"
#include "record_files.h"
#include "scenes.h"
#include "screen_text.h"
#include "support.h"
#include "world/planets.h"

namespace {

constexpr uint32_t mint = 0xFF80FFC0u;     // (128, 255, 192)
constexpr uint32_t skyBlue = 0xFFA4CCFFu;  // (164, 204, 255)

class Menu : public ::testing::Test {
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

// Every text where it belongs, pixel for pixel; the run's
// own result on the complete screen, the records beside it.
TEST_F(Menu, ScreensShowTheirTextsWhereTheyBelong)
{
    const std::vector<ScreenText> menu{{"QUORVALINDREX", 242, 62, 3}, {"1.04", 380, 100, 1},
                                       {"by Brennwick", 348, 116, 1}, {"START", 202, 502, 2},
                                       {"QUIT", 530, 502, 2}};
    const std::vector<ScreenText> records{{"FASTEST TRIP", 138, 350, 2}, {"CHEAPEST TRIP", 452, 350, 2},
                                          {"1:10.00", 138, 380, 2}, {"     9000$", 500, 380, 2}};
    struct Case {
        const char* what;
        int screen;
        std::vector<ScreenText> own;
    } cases[] = {
        {"title", stateTitle, {}},
        {"complete",
         stateComplete,
         {{"MISSION COMPLETE!", 265, 200, 2}, {"TIME 1:23.45       COST 12345$", 159, 240, 2}}},
        {"failed", stateFailed, {{"MISSION FAILED", 287, 220, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        records_test::writeBytes(unbeatenRecords);
        game.recordsPending = 1;
        if (c.screen == stateTitle)
            runFrame(game);
        else
            endRunOn(game, c.screen);
        ASSERT_EQ(game.gameState, c.screen);
        const std::vector<bool> mintDrawn = pixelsOf(mint), blueDrawn = pixelsOf(skyBlue);
        std::vector<ScreenText> mintTexts = menu;
        mintTexts.insert(mintTexts.end(), c.own.begin(), c.own.end());
        EXPECT_EQ(difference(mintDrawn, textsAlone(mintTexts, 128, 255, 192)), "");
        EXPECT_EQ(difference(blueDrawn, textsAlone(records, 164, 204, 255)), "");
        EXPECT_EQ(records_test::readBytes(), unbeatenRecords) << "records the run did not beat";
    }
}

TEST_F(Menu, DefaultRecordsFillTheirFields)
{
    runFrame(game);
    EXPECT_EQ(difference(pixelsOf(skyBlue), textsAlone({{"FASTEST TRIP", 138, 350, 2},
                                                        {"CHEAPEST TRIP", 452, 350, 2},
                                                        {"5:00.00", 138, 380, 2},
                                                        {"  1000000$", 500, 380, 2}},
                                                       164, 204, 255)),
              "");
}

// Each button acts from its first to its last pixel column and row and not
// one pixel beyond; the pointer over a button lights it up (alpha 0.8
// instead of 0.5), and only that one.
TEST_F(Menu, ButtonsActAndLightUpOverExactlyTheirRectangles)
{
    enum Hit { none, start, quit };
    struct Case {
        int x, y;
        Hit hit;
    } cases[] = {
        {140, 496, start}, {339, 496, start}, {140, 535, start}, {339, 535, start}, {240, 516, start},
        {139, 516, none},  {340, 516, none},  {240, 495, none},  {240, 536, none},  {139, 495, none},
        {460, 496, quit},  {659, 496, quit},  {460, 535, quit},  {659, 535, quit},  {560, 516, quit},
        {459, 516, none},  {660, 516, none},  {560, 495, none},  {560, 536, none},  {400, 516, none},
    };
    // Button pixels that no text covers, unlit.
    const int startPixel[2] = {145, 530}, quitPixel[2] = {465, 530};
    runFrame(game);
    const uint32_t startUnlit = platform::headless::screenPixel(startPixel[0], startPixel[1]);
    const uint32_t quitUnlit = platform::headless::screenPixel(quitPixel[0], quitPixel[1]);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        platform::headless::mouseMove(c.x, c.y);
        ASSERT_EQ(runFrame(game), FrameOutcome::keepRunning);
        const uint32_t startNow = platform::headless::screenPixel(startPixel[0], startPixel[1]);
        const uint32_t quitNow = platform::headless::screenPixel(quitPixel[0], quitPixel[1]);
        EXPECT_EQ(startNow != startUnlit, c.hit == start) << "START lit";
        EXPECT_EQ(quitNow != quitUnlit, c.hit == quit) << "QUIT lit";
        if (c.hit != none) {
            // Lighter: more of the button's colour over the dark sky.
            const uint32_t lit = c.hit == start ? startNow : quitNow;
            const uint32_t unlit = c.hit == start ? startUnlit : quitUnlit;
            EXPECT_GT(blueOf(lit), blueOf(unlit));
            EXPECT_GT(redOf(lit), redOf(unlit));
        }

        platform::headless::mouseClick(c.x, c.y);
        const FrameOutcome outcome = runFrame(game);
        EXPECT_EQ(outcome == FrameOutcome::endProgram, c.hit == quit) << "QUIT ended the game";
        EXPECT_EQ(game.gameState == stateToFlight, c.hit == start) << "START began a run";
        game.gameState = stateTitle;
    }
}

namespace {

// What a player sees and what the run holds, frame by frame, from the
// click on START to the second flight frame.
struct RunStart {
    std::vector<std::vector<uint32_t>> screens;
    std::vector<std::string> values;
};

std::string runValues(const Game& game, bool navigated)
{
    std::string planetFlags;
    for (const TPl& p : planets) planetFlags += std::to_string(p.c);
    return "state " + std::to_string(game.gameState) + " time " + std::to_string(game.runTime) + " cost " +
           std::to_string(game.runCost) + " lives " + std::to_string(lives) + " landed " +
           std::to_string(landedCount) + " landed on " + planetFlags + " ship " + std::to_string(ship.x) + ", " +
           std::to_string(ship.y) + ", " + std::to_string(ship.a) + ", " + std::to_string(ship.Sx) + ", " +
           std::to_string(ship.Sy) + ", " + std::to_string(ship.Rz) + " zoom " + std::to_string(game.viewZoom) +
           " blend " + std::to_string(game.viewBlend) +
           // Until the first navigation pass the next planet is the last run's.
           (navigated ? " target " + std::to_string(game.targetPlanet) : "");
}

RunStart startARun(Game& game)
{
    RunStart seen;
    platform::headless::mouseClick(240, 516);
    runFrame(game);
    EXPECT_EQ(game.gameState, stateToFlight);
    platform::headless::mouseMove(0, 0);
    int flightFrames = 0;
    for (int i = 0; i < 200 && flightFrames < 2; ++i) {
        runFrame(game);
        if (game.gameState == stateFlight) ++flightFrames;
        seen.screens.push_back(platform::headless::readScreen());
        seen.values.push_back(runValues(game, flightFrames == 2));
    }
    return seen;
}

}  // namespace

// A run begun from the complete, the failed or the title screen after an
// abandoned run starts exactly as the very first run did: the same zoom, the
// same values, the same first flight frames.
TEST_F(Menu, EveryRunStartsAsTheFirstDid)
{
    runFrame(game);
    const RunStart first = startARun(game);
    ASSERT_EQ(game.gameState, stateFlight);
    struct Case {
        const char* what;
        int screen;
    } cases[] = {{"after a completed run", stateComplete},
                 {"after a failed run", stateFailed},
                 {"after an abandoned run", stateTitle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fly a while: the clock, the cost, a turn, a crash or two.
        platform::headless::keyPress(platform::keyUp);
        platform::headless::keyPress(platform::keyLeft);
        for (int i = 0; i < 60; ++i) runFrame(game);
        platform::headless::keyRelease(platform::keyLeft);
        platform::headless::keyRelease(platform::keyUp);
        ASSERT_EQ(game.gameState, stateFlight);
        planets[4].c = 1;
        // Back on planet 0, where the view is at its closest (an abandoned
        // run keeps its zoom for the next zoom-in), still turning and
        // drifting.
        ship.x = 0.0f;
        ship.y = 606.0f;
        ship.a = 271.0f;
        ship.Sx = 0.01;
        ship.Sy = 0.0;
        ship.Rz = 0.5;
        runFrame(game);
        ASSERT_EQ(game.viewZoom, 2.0f);
        if (c.screen == stateComplete) landedCount = 10;
        if (c.screen == stateFailed) lives = -1;
        if (c.screen == stateTitle) {
            platform::headless::keyPress(platform::keyEscape);
            platform::headless::keyRelease(platform::keyEscape);
        }
        ASSERT_TRUE(runUntilState(game, c.screen, 300));
        runFrame(game);

        const RunStart again = startARun(game);
        ASSERT_EQ(again.values.size(), first.values.size());
        for (size_t i = 0; i < first.values.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1) + " after START");
            EXPECT_EQ(again.values[i], first.values[i]);
            // The frame that turns the zoom into flight shows the next
            // planet of the last flight frame, which is the run's own.
            if (i + 2 != first.values.size()) {
                EXPECT_TRUE(again.screens[i] == first.screens[i]) << "the pictures differ";
            }
        }
    }
}

// The second completed run reads the records anew, lowers what it beats
// and shows its own result, not the first run's.
TEST_F(Menu, ASecondCompletedRunShowsItsOwnResult)
{
    endRunOn(game, stateComplete);
    struct Run {
        int time, cost;
        const char* line;
        std::vector<ScreenText> records;
        records_test::Bytes file;
    } second{65000, 9500, "TIME 1:05.00        COST 9500$", {{"1:05.00", 138, 380, 2}, {"     9000$", 500, 380, 2}},
             {0xe8, 0xfd, 0x00, 0x00, 0x28, 0x23, 0x00, 0x00}};
    platform::headless::mouseClick(240, 516);
    runFrame(game);
    ASSERT_EQ(game.gameState, stateToFlight);
    ASSERT_TRUE(runUntilState(game, stateFlight, 200));
    runFrame(game);  // the landing on planet 0
    game.runTime = second.time - 16;  // the run's last frame adds its 16 ms
    game.runCost = second.cost;
    landedCount = 10;
    platform::headless::mouseMove(0, 0);
    ASSERT_TRUE(runUntilState(game, stateComplete, 300));
    EXPECT_EQ(records_test::readBytes(), second.file);
    std::vector<ScreenText> blue{{"FASTEST TRIP", 138, 350, 2}, {"CHEAPEST TRIP", 452, 350, 2}};
    blue.insert(blue.end(), second.records.begin(), second.records.end());
    const std::vector<bool> mintDrawn = pixelsOf(mint), blueDrawn = pixelsOf(skyBlue);
    EXPECT_EQ(difference(blueDrawn, textsAlone(blue, 164, 204, 255)), "");
    EXPECT_EQ(difference(mintDrawn, textsAlone({{"QUORVALINDREX", 242, 62, 3},
                                                {"1.04", 380, 100, 1},
                                                {"by Brennwick", 348, 116, 1},
                                                {"START", 202, 502, 2},
                                                {"QUIT", 530, 502, 2},
                                                {"MISSION COMPLETE!", 265, 200, 2},
                                                {second.line, 159, 240, 2}},
                                               128, 255, 192)),
              "");
}
