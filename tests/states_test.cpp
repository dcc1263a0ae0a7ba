// The state machine, driven through whole headless frames.
#include <gtest/gtest.h>

#include <filesystem>

#include "flight/ship.h"
#include "flight/pilot.h"
#include "game/states.h"
#include "presentation/text.h"
#include "platform.h"
#include "support.h"
#include "world/planets.h"

namespace {

using platform::headless::keyPress;
using platform::headless::keyRelease;

// Click points in the 800 x 600 buffer. START and QUIT lie on the same row, and QUIT is clicked at
// the same place on the title, complete and failed screens.
constexpr int startX = 240, startY = 516;
constexpr int quitX = 560, quitY = 516;

// gtest builds a new fixture, and so a new Game, for each test. The lander, the lives and the
// landing count live outside Game as globals, so a test that depends on them has to set them or
// start a run.
class States : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before the game starts because hs.dat is looked up by relative path. A new
        // folder per test also means no record file is left over from an earlier one.
        enterScratchDirectory();
        startHeadlessGame(game);
    }
    void TearDown() override { platform::stop(); }

    void pressEscape()
    {
        // Both events arrive before the next frame, so the game has to notice a press whose key is
        // already up again. The release is what lets a later press count as a new one.
        keyPress(platform::keyEscape);
        keyRelease(platform::keyEscape);
    }

    // From the title into flight: START, then the two-second zoom.
    void enterFlight()
    {
        runFrame(game);
        platform::headless::mouseClick(startX, startY);
        runFrame(game);
        // A failed ASSERT returns from this helper alone, not from the test that called it, and it
        // needs a void function to do so.
        ASSERT_EQ(game.gameState, stateToFlight);
        // 200 frames of 16 ms are 3200 ms, comfortably more than the 126 frames the zoom takes.
        ASSERT_TRUE(runUntilState(game, stateFlight, 200));
    }

    Game game;
};

}  // namespace

// The loop's values when the first frame starts.
TEST_F(States, TheFirstFrameStartsFromTheDescribedValues)
{
    EXPECT_EQ(game.gameState, stateTitle);
    EXPECT_EQ(game.frameClock, 1000) << "the clock read at start-up";
    EXPECT_EQ(game.frameTimer.period, 16u);
    EXPECT_EQ(game.transitionStart, 0);
    EXPECT_EQ(game.viewBlend, 1.0f);
    EXPECT_EQ(game.transitionZoom, 2.0f);
    EXPECT_EQ(game.viewZoom, 0.0f);
    EXPECT_EQ(game.targetPlanet, 9) << "the last planet read from the catalogue";
    EXPECT_EQ(game.runTime, 0);
    EXPECT_EQ(game.runCost, 0);
    EXPECT_EQ(game.recordsPending, 1);
    EXPECT_EQ(game.mainJet + game.leftJet + game.rightJet, 0);
    // The casts bring the fields to double, since a braced list in a range-for needs one element
    // type.
    for (const double field : {double(ship.x), double(ship.y), double(ship.a), ship.Sx, ship.Sy, ship.Rz, ship.S})
        EXPECT_EQ(field, 0.0) << "the lander record starts all zero";
}

TEST_F(States, FirstFrameShowsTheTitleAndWritesTheRecords)
{
    EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
    EXPECT_EQ(game.gameState, stateTitle);
    // The folder is new, so these are the values used when there is no record file: five minutes,
    // and a cost of 1000000.
    EXPECT_EQ(game.bestTime, 300000);
    EXPECT_EQ(game.bestCost, 1000000);
    EXPECT_TRUE(std::filesystem::exists("hs.dat"));
}

TEST_F(States, EscapeOnTheFirstFrameEndsBeforeTheRecordsAreTouched)
{
    // The key is pressed before the very first frame, so this pins the order inside it: input that
    // ends the program is handled before the record file is written.
    pressEscape();
    EXPECT_EQ(runFrame(game), FrameOutcome::endProgram);
    EXPECT_FALSE(std::filesystem::exists("hs.dat"));
}

TEST_F(States, MenuScreensEndTheProgramOnEscapeCloseOrQuit)
{
    struct Case {
        const char* what;
        int state;
        int input;  // 0 Escape, 1 close box, 2 QUIT
    };
    const Case cases[] = {
        {"title, Escape", stateTitle, 0},         {"title, close", stateTitle, 1},
        {"title, QUIT", stateTitle, 2},           {"complete, Escape", stateComplete, 0},
        {"complete, close", stateComplete, 1},    {"complete, QUIT", stateComplete, 2},
        {"failed, Escape", stateFailed, 0},       {"failed, close", stateFailed, 1},
        {"failed, QUIT", stateFailed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From the second case on, this frame still runs in the state the previous case left, and
        // its outcome is ignored. The state under test is set just after it.
        runFrame(game);
        game.gameState = c.state;
        if (c.input == 0) pressEscape();
        if (c.input == 1) platform::headless::requestClose();
        if (c.input == 2) platform::headless::mouseClick(quitX, quitY);
        EXPECT_EQ(runFrame(game), FrameOutcome::endProgram);
    }
}

TEST_F(States, StartZoomsIntoFlightInJustOverTwoSeconds)
{
    runFrame(game);
    platform::headless::mouseClick(startX, startY);
    runFrame(game);
    EXPECT_EQ(game.gameState, stateToFlight);
    // With the clock starting at 1000 and two frames of 16 ms, the zoom starts at 1032. At 3032
    // exactly 2000 ms have passed and it goes on; at 3033 it is over, so the limit is a strict
    // "more than 2000".
    EXPECT_EQ(game.transitionStart, game.frameClock);
    // The count is of landers in reserve: a run goes on at 0 and fails at -1, as
    // RunEndsByLandingsAndLives shows.
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(landedCount, 0);
    EXPECT_EQ(ship.x, 0.0f);
    // The lander is already placed in the frame that takes the click, not when the zoom ends.
    EXPECT_EQ(ship.y, 606.0f);
    EXPECT_EQ(ship.a, 270.0f);
    const int started = game.transitionStart;
    runFrame(game, 2000);
    EXPECT_EQ(game.gameState, stateToFlight) << "exactly 2000 ms is not yet over";
    runFrame(game, 1);
    EXPECT_EQ(game.gameState, stateFlight);
    EXPECT_EQ(game.frameClock - started, 2001);
}

TEST_F(States, EscapeAndCloseLeaveFlightForTheTitle)
{
    // The second pass begins on the title screen the first one returned to, so it also covers
    // starting a second run in the same program.
    for (int viaClose = 0; viaClose < 2; ++viaClose) {
        SCOPED_TRACE(viaClose ? "close box" : "Escape");
        enterFlight();
        runFrame(game);
        // Both values are taken before the leaving frame, which must neither recompute the view
        // nor add its 16 ms to the run clock.
        const float zoomBefore = game.viewZoom;
        const int runTimeBefore = game.runTime;
        if (viaClose)
            platform::headless::requestClose();
        else
            pressEscape();
        EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
        EXPECT_EQ(game.gameState, stateToTitle);
        EXPECT_EQ(game.transitionZoom, zoomBefore);
        EXPECT_EQ(game.viewZoom, zoomBefore) << "the frame that leaves shows the previous view";
        EXPECT_EQ(game.runTime, runTimeBefore);
        EXPECT_TRUE(runUntilState(game, stateTitle, 200));
    }
}

TEST_F(States, EscapeSkipsATransitionToItsEndPicture)
{
    struct Case {
        int transition;
        int rest;
    } cases[] = {{stateToTitle, stateTitle},
                 {stateToFlight, stateFlight},
                 {stateToComplete, stateComplete},
                 {stateToFailed, stateFailed}};
    for (const Case& c : cases) {
        for (int viaClose = 0; viaClose < 2; ++viaClose) {
            // The last digit of the trace tells Escape (0) from the close box (1); the digits
            // before it are the transition's state number.
            SCOPED_TRACE(c.transition * 10 + viaClose);
            runFrame(game);
            game.gameState = c.transition;
            // The state is set by hand, so the start time must be too. With an old start time the
            // transition could already count as over in the next frame.
            game.transitionStart = game.frameClock;
            runFrame(game);
            if (viaClose)
                platform::headless::requestClose();
            else
                pressEscape();
            // The skip acts as if exactly 2000 ms had passed: the end picture is drawn, but the
            // strict limit is not yet crossed. A frame of 0 ms therefore changes nothing, and 1 ms
            // more ends the transition.
            runFrame(game, 16);
            EXPECT_EQ(game.gameState, c.transition) << "the end picture first";
            EXPECT_EQ(game.viewBlend, c.transition == stateToFlight ? 0.0f : 1.0f);
            runFrame(game, 0);
            EXPECT_EQ(game.gameState, c.transition) << "ends in the next frame whose clock is later";
            runFrame(game, 1);
            EXPECT_EQ(game.gameState, c.rest);
        }
    }
}

TEST_F(States, AHeldEscapeDoesNotRepeat)
{
    enterFlight();
    keyPress(platform::keyEscape);  // held down from here on
    runFrame(game);
    EXPECT_EQ(game.gameState, stateToTitle);
    EXPECT_TRUE(runUntilState(game, stateTitle, 200));
    // On the title a fresh Escape would end the program, so ten frames that keep running show that
    // the held key is not taken as a new press.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
}

TEST_F(States, AClickDuringATransitionCountsAtTheFirstMenuFrame)
{
    enterFlight();
    pressEscape();
    runFrame(game);
    ASSERT_EQ(game.gameState, stateToTitle);
    platform::headless::mouseClick(startX, startY);
    // The frame that ends the transition already runs the title's menu,
    // and its mouse query finds the click.
    for (int i = 0; i < 200 && game.gameState == stateToTitle; ++i) runFrame(game);
    // The state goes from stateToTitle to stateToFlight within one frame, so stateTitle is never
    // seen between frames. Waiting for it with runUntilState would miss it, hence the hand-written
    // loop.
    EXPECT_EQ(game.gameState, stateToFlight);
    EXPECT_EQ(game.runTime, 0);
}

TEST_F(States, AClickBeforeLosingFocusIsForgotten)
{
    runFrame(game);
    platform::headless::mouseClick(startX, startY);
    // The click is still waiting when the focus goes, as no frame has run since. If it were kept,
    // the next frame would start the zoom into flight.
    platform::headless::loseFocus();
    runFrame(game);
    EXPECT_EQ(game.gameState, stateTitle);
}

TEST_F(States, TheZoomSavedByEscapeIsWhereTheNextStartZoomsTo)
{
    enterFlight();
    runFrame(game);
    // The leaving frame saves the previous view instead of computing a new one, so a value planted
    // here reaches transitionZoom unchanged.
    game.viewZoom = 1.234f;  // as a previous frame far from the planets left it
    const float flightZoom = game.viewZoom;
    pressEscape();
    runFrame(game);
    ASSERT_TRUE(runUntilState(game, stateTitle, 200));
    EXPECT_EQ(game.transitionZoom, flightZoom);
    platform::headless::mouseClick(startX, startY);
    runFrame(game);
    ASSERT_EQ(game.gameState, stateToFlight);
    // One step of 2001 ms is the shortest that ends the zoom.
    runFrame(game, 2001);
    EXPECT_EQ(game.gameState, stateFlight);
    // Overshooting p by a millisecond leaves viewBlend a hair above 0.
    EXPECT_NEAR(game.viewZoom, flightZoom, 0.002) << "the zoom-in ends at the saved zoom";
}

TEST_F(States, RunEndsByLandingsAndLives)
{
    struct Case {
        const char* what;
        int landed, lives;
        int state, pending;
    } cases[] = {
        {"ten landings", 10, 2, stateToComplete, 1},
        {"last life lost", 3, -1, stateToFailed, 0},
        {"both: failed wins, records still pending", 10, -1, stateToFailed, 1},
        {"neither", 9, 0, stateFlight, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.gameState = stateFlight;
        game.recordsPending = 0;
        // An arbitrary value unlike the virtual clock's. checkRunEnd is called without a frame, so
        // finding 777 in transitionStart shows that it was copied from frameClock.
        game.frameClock = 777;
        landedCount = c.landed;
        lives = c.lives;
        checkRunEnd(game);
        EXPECT_EQ(game.gameState, c.state);
        EXPECT_EQ(game.recordsPending, c.pending);
        // When the run goes on, transitionStart still holds 777 from the earlier rows, so checking
        // it would prove nothing.
        if (c.state != stateFlight) {
            EXPECT_EQ(game.transitionStart, 777);
        }
    }
}

TEST_F(States, CompleteScreenUpdatesTheRecordsOnce)
{
    runFrame(game);
    game.gameState = stateToComplete;
    game.transitionStart = game.frameClock;
    // Stands in for what checkRunEnd does after ten landings. Both results below beat the defaults
    // of 300000 and 1000000, so both records must change.
    game.recordsPending = 1;
    game.runTime = 83450;
    game.runCost = 12345;
    ASSERT_TRUE(runUntilState(game, stateComplete, 200));
    EXPECT_EQ(game.bestTime, 83450);
    EXPECT_EQ(game.bestCost, 12345);
    EXPECT_EQ(game.recordsPending, 0);
    // Removing the file makes a second write visible: had the next frame saved the records again,
    // hs.dat would be back.
    std::filesystem::remove("hs.dat");
    runFrame(game);
    EXPECT_FALSE(std::filesystem::exists("hs.dat")) << "read and written once per completed run";
}

TEST(TextOperations, FormatTime)
{
    // Milliseconds are cut to hundredths, not rounded: 59999 gives 0:59.99 and 9 gives 0:00.00.
    // Minutes run on past 60 without hours. The smallest int has no positive counterpart in int,
    // so formatting it by plain negation would overflow; its 23648 ms beyond 35791 minutes still
    // show as 23.64.
    struct Case {
        int ms;
        const char* text;
    } cases[] = {
        {0, "0:00.00"},        {1050, "0:01.05"},         {83450, "1:23.45"},     {59999, "0:59.99"},
        {60000, "1:00.00"},    {300000, "5:00.00"},       {3600000, "60:00.00"},  {9, "0:00.00"},
        {-1500, "-0:01.50"},   {2147483647, "35791:23.64"}, {-2147483647 - 1, "-35791:23.64"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTime(c.ms), c.text) << c.ms;
}

TEST(TextOperations, RightJustify)
{
    // Short text is padded on the left; long text loses characters from the left, so the 11
    // characters of "1234567890$" in a width of 10 lose the leading 1. A width of 0 gives an empty
    // string.
    struct Case {
        const char* text;
        int n;
        const char* result;
    } cases[] = {
        {"0$", 10, "        0$"},
        {"12345$", 6, "12345$"},
        {"1234567890$", 10, "234567890$"},
        {"COST 12345$", 18, "       COST 12345$"},
        {"", 3, "   "},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(rightJustify(c.text, c.n), c.result) << c.text;
    // 5 characters for "TIME ", 7 for "1:23.45" and 18 for the padded cost make 30.
    EXPECT_EQ(("TIME " + formatTime(83450) + rightJustify("COST 12345$", 18)).size(), 30u);
}

// A frame that comes seconds late during a zoom (a laptop asleep, a window
// held by the system) must still end on the zoom's end picture: the screen
// after it is the one an on-time zoom leaves.
TEST_F(States, AStalledFrameEndsAZoomOnItsEndPicture)
{
    std::vector<uint32_t> onTime[2], stalled[2];  // flight, title
    runFrame(game);
    for (int stall = 0; stall < 2; ++stall) {
        SCOPED_TRACE(stall ? "one frame of 4000 ms" : "frames of 16 ms");
        // 4000 ms is twice the zoom's length, so the stalled pass covers it in a single frame.
        const int elapsed = stall ? 4000 : 16;
        std::vector<uint32_t>* screens = stall ? stalled : onTime;

        platform::headless::mouseClick(startX, startY);
        runFrame(game);
        ASSERT_EQ(game.gameState, stateToFlight);
        ASSERT_TRUE(runUntilState(game, stateFlight, 200, elapsed));
        EXPECT_LT(game.viewBlend, 0.001f) << "the planets bright, the lander opaque";
        // Both passes draw this frame after the usual 16 ms, so a difference between the screens
        // can come only from how the zoom ended.
        runFrame(game);
        screens[0] = platform::headless::readScreen();

        pressEscape();
        runFrame(game);
        ASSERT_EQ(game.gameState, stateToTitle);
        ASSERT_TRUE(runUntilState(game, stateTitle, 200, elapsed));
        EXPECT_GT(game.viewBlend, 0.999f) << "the planets dimmed, the lander invisible";
        runFrame(game);
        screens[1] = platform::headless::readScreen();
    }
    // Comparing inside EXPECT_TRUE keeps pixel values out of the failure message.
    EXPECT_TRUE(onTime[0] == stalled[0]) << "the first flight frames differ";
    EXPECT_TRUE(onTime[1] == stalled[1]) << "the title screens differ";
}

// The millisecond clock wraps at 2^32 (after 49.7 days) and turns negative
// as an int at 2^31: a zoom and a flight across either take what they take
// anywhere else.
TEST_F(States, TheClockWrapsUnnoticed)
{
    struct Case {
        const char* what;
        // 0x...FC00 lies 1024 ms before the wrap. The zoom starts 32 ms in and so crosses it
        // midway. 0x...F000 lies 4096 ms before: the zoom is over after 2048 ms, and the wrap
        // falls within the 200 flight frames.
        uint32_t clock;  // at start-up
    } cases[] = {
        {"a zoom across 2^32", 0xFFFFFC00u},
        {"a flight across 2^32", 0xFFFFF000u},
        {"a zoom across 2^31", 0x7FFFFC00u},
        {"a flight across 2^31", 0x7FFFF000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp has already started the platform at clock 1000; it must be stopped before it is
        // started again at this case's clock.
        platform::stop();
        startHeadlessGame(game, c.clock);
        runFrame(game);
        platform::headless::mouseClick(startX, startY);
        runFrame(game);
        ASSERT_EQ(game.gameState, stateToFlight);
        int frames = 0;
        while (game.gameState == stateToFlight && frames < 200) {
            runFrame(game);
            ++frames;
        }
        // 125 frames make exactly 2000 ms, which is not yet over, so it takes one more.
        EXPECT_EQ(frames, 126) << "2016 ms of zoom, the first frame past 2000";
        keyPress(platform::keyUp);
        runFrame(game);
        ASSERT_EQ(game.gameState, stateFlight);
        for (int i = 0; i < 200; ++i) {
            const int runTime = game.runTime;
            runFrame(game);
            ASSERT_EQ(game.frameElapsed, 16) << "frame " << i;
            ASSERT_EQ(game.runTime, runTime + 16) << "frame " << i;
        }
        keyRelease(platform::keyUp);
        // The first comparison catches 2^32, where the unsigned clock falls below its start; the
        // second catches 2^31, where a positive int turns negative. In the first case the clock
        // starts at -1024 as an int and ends 5264 ms later at 4240.
        EXPECT_TRUE(static_cast<uint32_t>(game.frameClock) < c.clock || game.frameClock < static_cast<int>(c.clock))
            << "the clock did not pass the wrap";
    }
}

// The same on the system's clock with the real timer between the frames:
// each frame's elapsed time is what passed, across the wrap too, and the
// run clock adds them up.
TEST_F(States, OnTheRealClockFramesCrossTheWrap)
{
    enterFlight();
    keyPress(platform::keyUp);
    runFrame(game);
    platform::headless::putOnRealClock(0);
    // The call before this one sets the offset to 0, so millisecs() gives the plain system clock
    // here. The new offset cancels that reading and puts the game's clock 100 ms before 2^32.
    platform::headless::putOnRealClock(0u - 100u - platform::millisecs());
    game.frameTimer = platform::createTimer(60);
    // Without this the first frame would measure its elapsed time from the virtual clock's last
    // value, which has nothing to do with the new clock.
    game.frameClock = static_cast<int>(platform::millisecs());
    const int runTime = game.runTime;
    int elapsed = 0;
    bool wrapped = false;
    // 16 frames of about 16 ms take some 250 ms, enough to pass the wrap 100 ms ahead.
    for (int i = 0; i < 16; ++i) {
        const uint32_t clock = static_cast<uint32_t>(game.frameClock);
        platform::waitTimer(game.frameTimer);
        // gameFrame is called directly because runFrame would advance the virtual clock, while
        // here real time passes in waitTimer.
        ASSERT_EQ(gameFrame(game), FrameOutcome::keepRunning);
        ASSERT_GE(game.frameElapsed, 0);
        // A loose limit, since a busy machine can delay a frame. It still catches a wrong
        // difference at the wrap, which would be huge.
        ASSERT_LT(game.frameElapsed, 1000);
        elapsed += game.frameElapsed;
        // The unsigned clock can fall from one frame to the next only by wrapping; once seen, the
        // flag stays set.
        wrapped = wrapped || static_cast<uint32_t>(game.frameClock) < clock;
    }
    keyRelease(platform::keyUp);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(game.runTime - runTime, elapsed);
}
