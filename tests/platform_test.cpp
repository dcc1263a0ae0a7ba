// The platform layer's own rules, on the headless driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "maths.h"
#include "os.h"
#include "platform.h"
#include "support.h"

namespace {

class HeadlessPlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::start(platform::Driver::headless)) << platform::lastError();
        platform::headless::setClock(5000);
        ASSERT_TRUE(platform::openWindow(800, 600)) << platform::lastError();
    }
    void TearDown() override { platform::stop(); }
};

}  // namespace

TEST(Maths, VectorLengthRoundsItsArgumentsToSinglePrecision)
{
    // 0.1 as a double and as a float differ; the length must use the float.
    const double viaFloat = std::sqrt(std::pow(double(0.1f), 2.0) + std::pow(double(0.2f), 2.0));
    const double viaDouble = std::sqrt(0.1 * 0.1 + 0.2 * 0.2);
    ASSERT_NE(viaFloat, viaDouble);
    EXPECT_EQ(platform::vectorLength(0.1, 0.2), viaFloat);
    EXPECT_EQ(platform::vectorLength(3.0, 4.0), 5.0);
    // A large double loses its low digits on the way in.
    EXPECT_EQ(platform::vectorLength(16777217.0, 0.0), 16777216.0);
}

TEST(Maths, DegreeTrigonometry)
{
    EXPECT_EQ(platform::sinDeg(90.0), 1.0);
    EXPECT_NEAR(platform::cosDeg(60.0), 0.5, 1e-15);
    EXPECT_NEAR(platform::atanDeg(1.0), 45.0, 1e-13);
}

TEST_F(HeadlessPlatform, TimerTicksEvery16MsWithoutMakingUpMissedTicks)
{
    platform::FrameTimer timer = platform::createTimer(60);
    EXPECT_EQ(timer.period, 16u);
    EXPECT_EQ(timer.deadline, 5016u);

    platform::waitTimer(timer);  // nothing pending: waits for the tick
    EXPECT_EQ(platform::millisecs(), 5016u);
    platform::headless::advanceClock(5);
    platform::waitTimer(timer);  // waits out the rest of the period
    EXPECT_EQ(platform::millisecs(), 5032u);

    platform::headless::advanceClock(20);  // a tick came during the frame: 5048
    platform::waitTimer(timer);
    EXPECT_EQ(platform::millisecs(), 5052u) << "a pending tick returns at once";
    platform::waitTimer(timer);
    EXPECT_EQ(platform::millisecs(), 5064u) << "the grid is kept";

    platform::headless::advanceClock(100);  // a stall: six ticks missed
    platform::waitTimer(timer);
    EXPECT_EQ(platform::millisecs(), 5164u);
    platform::waitTimer(timer);
    EXPECT_EQ(platform::millisecs(), 5176u) << "missed ticks are not made up";
}

TEST_F(HeadlessPlatform, TimerSurvivesTheClockWrapping)
{
    platform::headless::setClock(0xFFFFFFF0u);
    platform::FrameTimer timer = platform::createTimer(60);
    platform::waitTimer(timer);
    EXPECT_EQ(platform::millisecs(), 0u);
    platform::waitTimer(timer);
    EXPECT_EQ(platform::millisecs(), 16u);
}

TEST_F(HeadlessPlatform, KeyCountsClearOnReadAndHeldStateFollowsTheKey)
{
    using namespace platform;
    headless::keyPress(keyUp);
    headless::keyRelease(keyUp);
    headless::keyPress(keyUp);
    EXPECT_TRUE(keyDown(keyUp));
    EXPECT_EQ(keyHits(keyUp), 2);
    EXPECT_EQ(keyHits(keyUp), 0) << "reading clears the count";
    EXPECT_EQ(keyHits(keyLeft), 0);
    headless::keyRelease(keyUp);
    EXPECT_FALSE(keyDown(keyUp));
}

// A held key sends its keyboard's repeats; they keep it held and are no
// new presses. Only the last key pressed repeats.
TEST_F(HeadlessPlatform, AHeldKeyRepeatsWithoutNewPresses)
{
    using namespace platform;
    headless::keyPress(keyEscape);
    for (int i = 0; i < 40; ++i) {
        headless::advanceClock(50);  // two seconds held: some sixty repeats
        EXPECT_TRUE(keyDown(keyEscape)) << i;
    }
    EXPECT_EQ(keyHits(keyEscape), 1);
    headless::keyPress(keyUp);  // now Up repeats, and Escape stays held
    headless::advanceClock(1000);
    EXPECT_TRUE(keyDown(keyEscape));
    EXPECT_TRUE(keyDown(keyUp));
    EXPECT_EQ(keyHits(keyEscape), 0);
    EXPECT_EQ(keyHits(keyUp), 1);
    headless::keyRelease(keyUp);
    headless::keyRelease(keyEscape);
    headless::advanceClock(1000);
    EXPECT_FALSE(keyDown(keyUp));
    EXPECT_FALSE(keyDown(keyEscape));
    EXPECT_EQ(keyHits(keyEscape) + keyHits(keyUp), 0);
}

// Only the left button clicks; the others still move the pointer.
TEST_F(HeadlessPlatform, OnlyTheLeftButtonCounts)
{
    using namespace platform;
    headless::mouseClick(240, 516, headless::MouseButton::right);
    EXPECT_EQ(mouseHits(), 0);
    EXPECT_EQ(mouseX(), 240);
    EXPECT_EQ(mouseY(), 516);
    headless::mouseClick(250, 517, headless::MouseButton::middle);
    EXPECT_EQ(mouseHits(), 0);
    EXPECT_EQ(mouseX(), 250);
    headless::mouseClick(260, 518, headless::MouseButton::left);
    EXPECT_EQ(mouseHits(), 1);
}

TEST_F(HeadlessPlatform, LosingFocusClearsEveryCountAndHeldKey)
{
    using namespace platform;
    headless::keyPress(keyEscape);
    headless::keyPress(keyLeft);
    headless::mouseClick(150, 500);
    headless::loseFocus();
    EXPECT_FALSE(keyDown(keyLeft));
    EXPECT_EQ(keyHits(keyEscape), 0);
    EXPECT_EQ(mouseHits(), 0);
    EXPECT_EQ(mouseX(), 150) << "the pointer stays where it is";
}

TEST_F(HeadlessPlatform, MouseAndCloseRequest)
{
    using namespace platform;
    headless::mouseClick(200, 510);
    headless::mouseClick(210, 511);
    headless::mouseMove(20, 30);
    EXPECT_EQ(mouseHits(), 2);
    EXPECT_EQ(mouseHits(), 0);
    EXPECT_EQ(mouseX(), 20);
    EXPECT_EQ(mouseY(), 30);
    EXPECT_FALSE(closeRequested());
    headless::requestClose();
    EXPECT_TRUE(closeRequested());
    EXPECT_FALSE(closeRequested());
}

TEST_F(HeadlessPlatform, ColourAndAlphaAreClamped)
{
    using namespace platform;
    setColor(-5, 300, 128);
    setAlpha(1.7);
    EXPECT_EQ(drawState().red, 0);
    EXPECT_EQ(drawState().green, 255);
    EXPECT_EQ(drawState().blue, 128);
    EXPECT_EQ(drawState().alpha, 1.0);
    setAlpha(-0.2);
    EXPECT_EQ(drawState().alpha, 0.0);

    // A clamped colour draws as its clamp.
    setAlpha(1.0);
    setColor(400, -1, 255);
    fillRect(0, 0, 4, 4);
    EXPECT_EQ(headless::screenPixel(1, 1), 0xFFFF00FFu);
}

TEST_F(HeadlessPlatform, AlphaAndAdditiveBlending)
{
    using namespace platform;
    setBlend(Blend::alpha);
    setAlpha(1.0);
    setColor(0, 0, 200);
    fillRect(0, 0, 10, 10);
    setAlpha(0.5);
    setColor(200, 0, 0);
    fillRect(0, 0, 10, 10);
    const uint32_t mixed = headless::screenPixel(5, 5);
    EXPECT_NEAR(redOf(mixed), 100, 1);
    EXPECT_NEAR(blueOf(mixed), 100, 1);

    setBlend(Blend::additive);
    setAlpha(1.0);
    setColor(0, 0, 100);
    fillRect(0, 0, 10, 10);
    EXPECT_NEAR(blueOf(headless::screenPixel(5, 5)), 200, 1);
}

TEST_F(HeadlessPlatform, TextCellsLandOnTheirPixels)
{
    using namespace platform;
    // The full block of glyph 127 is our own hatch: every other pixel of a
    // row is lit, starting at the cell's left edge on even rows.
    setColor(255, 255, 255);
    setAlpha(1.0);
    setScale(1, 1);
    drawText("\x7f", 100, 200);
    EXPECT_EQ(headless::screenPixel(100, 200), 0xFFFFFFFFu);
    EXPECT_EQ(headless::screenPixel(101, 200), 0xFF000000u);
    EXPECT_EQ(headless::screenPixel(101, 201), 0xFFFFFFFFu);
    EXPECT_EQ(headless::screenPixel(107, 215), 0xFFFFFFFFu);
    EXPECT_EQ(headless::screenPixel(108, 215), 0xFF000000u) << "the cell is 8 wide";
    EXPECT_EQ(headless::screenPixel(100, 216), 0xFF000000u) << "the cell is 16 high";

    // Scale 2: the second cell starts 16 pixels on, each font pixel is 2 x 2.
    setScale(2, 2);
    drawText("A\x7f", 300, 100);
    EXPECT_EQ(headless::screenPixel(316, 100), 0xFFFFFFFFu);
    EXPECT_EQ(headless::screenPixel(317, 101), 0xFFFFFFFFu);
    EXPECT_EQ(headless::screenPixel(318, 100), 0xFF000000u);
    EXPECT_EQ(headless::screenPixel(318, 102), 0xFFFFFFFFu);
    EXPECT_EQ(headless::screenPixel(331, 131), 0xFFFFFFFFu);
    EXPECT_EQ(headless::screenPixel(332, 131), 0xFF000000u);

    // Turned a quarter clockwise about the text's corner, the cells run
    // down the screen: the second cell lies below the first, left of x.
    setScale(1, 1);
    setRotation(90);
    drawText("\x7f\x7f", 600, 300);
    setRotation(0);
    int below = 0, right = 0;
    for (int y = 300; y < 320; ++y)
        for (int x = 580; x < 620; ++x) {
            const bool lit = headless::screenPixel(x, y) == 0xFFFFFFFFu;
            below += lit && x < 600 && y >= 308;
            right += lit && x >= 601;
        }
    EXPECT_GT(below, 20) << "no second cell below the first";
    EXPECT_EQ(right, 0) << "a turned text runs along x";

    // Codes outside 32..127 are skipped and take no cell.
    setScale(1, 1);
    drawText("\x01\x7f", 500, 300);
    EXPECT_EQ(headless::screenPixel(500, 300), 0xFFFFFFFFu);
}

// A few glyphs as the Spleen 8 x 16 font publishes them (copied from its
// console font file, not through our converter): each cell draws exactly
// these pixels, the top row first, the leftmost column first.
TEST_F(HeadlessPlatform, GlyphsAreTheFontsOwn)
{
    using namespace platform;
    struct Glyph {
        char code;
        const char* rows[16];
    } glyphs[] = {
        {'$', {"........", "...#....", ".######.", "##.#....", "##.#....", "##.#....", ".#####..", "...#.##.",
               "...#.##.", "...#.##.", "...#.##.", "######..", "...#....", "........", "........", "........"}},
        {'0', {"........", "........", ".#####..", "##...##.", "##...##.", "##..###.", "##.####.", "####.##.",
               "###..##.", "##...##.", "##...##.", ".#####..", "........", "........", "........", "........"}},
        {'Q', {"........", "........", ".#####..", "##...##.", "##...##.", "##...##.", "##...##.", "##...##.",
               "##...##.", "##.#.##.", "##.#.##.", ".#####..", "...##...", "....##..", "........", "........"}},
        {':', {"........", "........", "........", "........", "........", "...##...", "...##...", "........",
               "........", "........", "...##...", "...##...", "........", "........", "........", "........"}},
        {'g', {"........", "........", "........", "........", "........", ".######.", "##...##.", "##...##.",
               "##...##.", "##...##.", "##...##.", ".#####..", ".....##.", ".....##.", "######..", "........"}},
    };
    setColor(255, 255, 255);
    setAlpha(1.0);
    setScale(1, 1);
    std::string line;
    for (const Glyph& g : glyphs) line += g.code;
    drawText(line, 40, 60);
    for (size_t i = 0; i < std::size(glyphs); ++i) {
        SCOPED_TRACE(glyphs[i].code);
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 8; ++column) {
                const bool lit = glyphs[i].rows[row][column] == '#';
                EXPECT_EQ(headless::screenPixel(40 + 8 * static_cast<int>(i) + column, 60 + row),
                          lit ? 0xFFFFFFFFu : 0xFF000000u)
                    << "row " << row << ", column " << column;
            }
    }
}

TEST_F(HeadlessPlatform, ImagesAreDrawnByTheirHandle)
{
    using namespace platform;
    setAutoMidHandle(true);
    const Image centred = createImage(4, 4, 1);
    setAutoMidHandle(false);
    const Image cornered = createImage(4, 4, 2);
    EXPECT_EQ(imageHandleX(centred), 2.0);
    EXPECT_EQ(imageHandleX(cornered), 0.0);
    for (Image image : {centred, cornered}) {
        Pixmap pixmap = lockImage(image, 0);
        clearPixmap(pixmap, 0xFF00FF00u);
        unlockImage(image, 0);
    }
    setColor(255, 255, 255);
    setAlpha(1.0);
    setScale(1, 1);
    setRotation(0);
    drawImage(centred, 100, 100, 0);
    EXPECT_EQ(headless::screenPixel(98, 98), 0xFF00FF00u);
    EXPECT_EQ(headless::screenPixel(101, 101), 0xFF00FF00u);
    EXPECT_EQ(headless::screenPixel(102, 102), 0xFF000000u);
    drawImage(cornered, 200, 100, 1);  // frame 1 is still transparent
    EXPECT_EQ(headless::screenPixel(201, 101), 0xFF000000u);
    drawImage(cornered, 200, 100, 0);
    EXPECT_EQ(headless::screenPixel(200, 100), 0xFF00FF00u);
    EXPECT_EQ(headless::screenPixel(199, 100), 0xFF000000u);
}

// The loop main hands the frame to: a frame, then the wait for the next
// tick and the flip, again and again until the frame says stop. A frame
// that overruns its tick is followed at once by the next, which keeps the
// grid, as after any stall.
TEST_F(HeadlessPlatform, TheFrameLoopRunsAFramePerTickUntilTheFrameSaysStop)
{
    const std::string why = whyTheLoopIsThePages();
    if (!why.empty()) GTEST_SKIP() << why;
    platform::FrameTimer timer = platform::createTimer(60);
    std::vector<uint32_t> frames;
    platform::runFrameLoop(timer, [&] {
        frames.push_back(platform::millisecs());
        if (frames.size() == 3) platform::headless::advanceClock(40);  // the third frame takes 40 ms
        return frames.size() < 6;
    });
    EXPECT_EQ(frames, (std::vector<uint32_t>{5000, 5016, 5032, 5072, 5080, 5096}));
    EXPECT_EQ(platform::millisecs(), 5096u) << "the loop waited after the frame that said stop";
}

// The real clock and timer, not the virtual stand-in: the clock runs in
// step with the system's monotonic clock, and a wait never returns before
// its tick, leaves the next tick less than a period ahead and keeps the
// 16 ms grid, also across the clock's 32-bit wrap. No speed is measured:
// every bound holds however busy the machine is.
TEST_F(HeadlessPlatform, TheRealTimerKeepsItsGridAcrossTheClocksWrap)
{
    using Steady = std::chrono::steady_clock;
    const auto ms = [](Steady::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    for (const uint32_t shift : {0u, 0u - 0x7FFFFFFFu}) {
        SCOPED_TRACE(shift);
        platform::headless::putOnRealClock(shift);
        const auto t0 = Steady::now();
        const uint32_t m0 = platform::millisecs();
        const auto t1 = Steady::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto t2 = Steady::now();
        const uint32_t m1 = platform::millisecs();
        const auto t3 = Steady::now();
        EXPECT_GE(static_cast<int64_t>(m1 - m0), ms(t2 - t1) - 1);
        EXPECT_LE(static_cast<int64_t>(m1 - m0), ms(t3 - t0) + 1);
    }

    // Some 40 ms before the wrap, so that it falls among the next ticks,
    // and a stall of 50 ms after it.
    platform::headless::putOnRealClock(0);
    platform::headless::putOnRealClock(0u - 40u - platform::millisecs());
    platform::FrameTimer timer = platform::createTimer(60);
    ASSERT_EQ(timer.period, 16u);
    bool wrapped = false;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        if (i == 6) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const uint32_t tick = timer.deadline;
        const uint32_t called = platform::millisecs();
        platform::waitTimer(timer);
        const uint32_t returned = platform::millisecs();
        EXPECT_GE(static_cast<int32_t>(returned - tick), 0) << "returned before its tick";
        EXPECT_EQ((timer.deadline - tick) % 16u, 0u) << "off the grid";
        EXPECT_GT(static_cast<int32_t>(timer.deadline - called), 0) << "the next tick is already past";
        EXPECT_LE(static_cast<int32_t>(timer.deadline - returned), 16) << "a tick was skipped";
        wrapped = wrapped || returned < called;
    }
    EXPECT_TRUE(wrapped) << "the clock did not wrap during the waits";
}
