// Game controllers as a player meets them: SDL's virtual joysticks of the
// game-controller type plugged into SDL's own path, and whole headless
// frames played with them, beside the keyboard and the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "flight/ship.h"
#include "platform.h"
#include "support.h"
#include "world/planets.h"

namespace {

namespace hl = platform::headless;
using hl::PadAxis;
using hl::PadButton;

constexpr int keyEnter = 13, keySpace = 32, keyDown = 40;
constexpr int startX = 240, startY = 516;
constexpr int quitX = 560, quitY = 516;

struct Jets {
    int main = 0, left = 0, right = 0;
    bool operator==(const Jets&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Jets& jets)
{
    return out << "main " << jets.main << ", left " << jets.left << ", right " << jets.right;
}

constexpr Jets none{0, 0, 0}, up{1, 1, 1}, left{0, 1, 0}, right{0, 0, 1};

// One thing a player does with a hand: a button or a key pressed, or an
// axis moved to a value; undone by letting go (the axis back at rest).
struct Control {
    enum Kind { button, axis, key } kind;
    PadButton padButton = PadButton::a;
    PadAxis padAxis = PadAxis::leftX;
    int value = 0;  // the axis's value, or the key
    std::string name;
};

Control button(PadButton b, const std::string& name) { return {Control::button, b, PadAxis::leftX, 0, name}; }
Control axis(PadAxis a, int value, const std::string& name) { return {Control::axis, PadButton::a, a, value, name}; }
Control key(int virtualKey, const std::string& name)
{
    return {Control::key, PadButton::a, PadAxis::leftX, virtualKey, name};
}

const Control padA = button(PadButton::a, "A");
const Control padStart = button(PadButton::start, "Start");
const Control padBack = button(PadButton::back, "Back");
const Control enter = key(keyEnter, "Enter");
const Control keypadEnter = key(hl::keypadEnter, "keypad Enter");

class Controllers : public ::testing::Test {
protected:
    void SetUp() override
    {
        enterScratchDirectory();
        startHeadlessGame(game);
    }
    void TearDown() override { platform::stop(); }

    // A controller with these buttons and axes; the next frame opens it.
    static int plug(const std::vector<PadButton>& buttons = hl::allPadButtons,
                    const std::vector<PadAxis>& axes = hl::allPadAxes)
    {
        const int pad = hl::plugController(buttons, axes);
        EXPECT_GE(pad, 0) << "SDL plugged in no virtual controller";
        return pad;
    }

    static void set(const Control& c, int pad, bool on)
    {
        switch (c.kind) {
        case Control::button: hl::padButton(pad, c.padButton, on); break;
        case Control::axis: hl::padAxis(pad, c.padAxis, on ? c.value : 0); break;
        case Control::key:
            if (on)
                hl::keyPress(c.value);
            else
                hl::keyRelease(c.value);
            break;
        }
    }
    static void press(const Control& c, int pad) { set(c, pad, true); }
    static void letGo(const Control& c, int pad) { set(c, pad, false); }

    // From the title into flight by a click on START.
    void enterFlight()
    {
        runFrame(game);
        hl::mouseClick(startX, startY);
        runFrame(game);
        hl::mouseMove(0, 0);
        ASSERT_EQ(game.gameState, stateToFlight);
        ASSERT_TRUE(runUntilState(game, stateFlight, 200));
        park();
    }

    // From a menu into flight by a press of `c`.
    void startRunWith(const Control& c, int pad)
    {
        press(c, pad);
        runFrame(game);
        letGo(c, pad);
        ASSERT_EQ(game.gameState, stateToFlight) << c.name << " on a menu";
        ASSERT_TRUE(runUntilState(game, stateFlight, 200));
        park();
    }

    // The lander at rest far from every planet: whatever the controls make
    // it do, it touches nothing and the run goes on.
    static void park()
    {
        ship.x = 7200.0f;
        ship.y = -5000.0f;
        ship.a = 270.0f;
        ship.Sx = ship.Sy = ship.Rz = 0.0;
    }

    // One 16 ms frame; the jets it fired.
    Jets fly()
    {
        runFrame(game);
        return {game.mainJet, game.leftJet, game.rightJet};
    }

    // A run that ends on `screen`: landed on all ten planets, or the last
    // life lost, or Escape from flight for the title; played up to that
    // screen, or only into the zoom out to it.
    void endRun(int screen, bool intoTheZoomOnly = false)
    {
        if (screen == stateComplete) landedCount = 10;
        if (screen == stateFailed) lives = -1;
        if (screen == stateTitle) {
            hl::keyPress(platform::keyEscape);
            hl::keyRelease(platform::keyEscape);
        }
        ASSERT_TRUE(runUntilState(game, intoTheZoomOnly ? screen + 4 : screen, 300));
    }

    Game game;
};

}  // namespace

// The whole frame flies the controls read at its start: a 16 ms frame's 17
// sub-steps each fire the jets.
TEST_F(Controllers, EachMappedControlFliesItsKeyForTheWholeFrame)
{
    const int pad = plug();
    enterFlight();
    struct Case {
        Control control;
        Jets jets;
    } cases[] = {
        {padA, up},
        {button(PadButton::dpadUp, "D-pad Up"), up},
        {axis(PadAxis::rightTrigger, 32767, "right trigger fully in"), up},
        {button(PadButton::dpadLeft, "D-pad Left"), left},
        {button(PadButton::dpadRight, "D-pad Right"), right},
        {axis(PadAxis::leftX, -32768, "left stick fully left"), left},
        {axis(PadAxis::leftX, 32767, "left stick fully right"), right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.name);
        park();
        press(c.control, pad);
        const int costBefore = game.runCost;
        EXPECT_EQ(fly(), c.jets);
        EXPECT_EQ(game.runCost - costBefore, 17 * (c.jets.main + c.jets.left + c.jets.right));
        EXPECT_EQ(game.gameState, stateFlight);
        letGo(c.control, pad);
        EXPECT_EQ(fly(), none) << "let go";
    }
}

// Half the travel is the line: a stick at rest or drifting a little, and a
// trigger touched lightly, fire nothing.
TEST_F(Controllers, StickAndTriggerCountOnlyPastHalfTheirTravel)
{
    const int pad = plug();
    enterFlight();
    struct Case {
        PadAxis axis;
        int value;
        Jets jets;
    } cases[] = {
        {PadAxis::leftX, -3000, none},      {PadAxis::leftX, 3000, none},
        {PadAxis::leftX, -16384, none},     {PadAxis::leftX, -16385, left},
        {PadAxis::leftX, 16383, none},      {PadAxis::leftX, 16384, right},
        {PadAxis::rightTrigger, 3000, none}, {PadAxis::rightTrigger, 16383, none},
        {PadAxis::rightTrigger, 16384, up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.axis == PadAxis::leftX ? "left stick at " : "right trigger at ") + std::to_string(c.value));
        park();
        hl::padAxis(pad, c.axis, c.value);
        EXPECT_EQ(fly(), c.jets);
        hl::padAxis(pad, c.axis, 0);
        EXPECT_EQ(fly(), none) << "back at rest";
    }
}

// Down, the letters, Space, the other buttons, the right stick, the left
// stick's vertical and the left trigger; Enter and Start only start a run
// from a menu.
TEST_F(Controllers, UnusedKeysAndButtonsDoNothingInFlightOrOnTheMenus)
{
    const int pad = plug();
    const std::vector<Control> unused{
        key(keyDown, "Down"),
        key('A', "the letter A"),
        key('W', "the letter W"),
        key('Z', "the letter Z"),
        key('5', "the digit 5"),
        key(keySpace, "Space"),
        button(PadButton::b, "B"),
        button(PadButton::x, "X"),
        button(PadButton::y, "Y"),
        button(PadButton::guide, "Guide"),
        button(PadButton::leftStick, "left stick pressed"),
        button(PadButton::rightStick, "right stick pressed"),
        button(PadButton::leftShoulder, "left shoulder"),
        button(PadButton::rightShoulder, "right shoulder"),
        button(PadButton::dpadDown, "D-pad Down"),
        axis(PadAxis::leftY, -32768, "left stick up"),
        axis(PadAxis::leftY, 32767, "left stick down"),
        axis(PadAxis::rightX, -32768, "right stick left"),
        axis(PadAxis::rightX, 32767, "right stick right"),
        axis(PadAxis::rightY, -32768, "right stick up"),
        axis(PadAxis::rightY, 32767, "right stick down"),
        axis(PadAxis::leftTrigger, 32767, "left trigger fully in"),
    };
    runFrame(game);
    for (const int screen : {stateTitle, stateComplete, stateFailed}) {
        game.gameState = screen;
        for (const Control& c : unused) {
            SCOPED_TRACE("menu " + std::to_string(screen) + ", " + c.name);
            press(c, pad);
            EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
            letGo(c, pad);
            EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
            EXPECT_EQ(game.gameState, screen);
        }
    }

    game.gameState = stateTitle;
    enterFlight();
    std::vector<Control> inFlight = unused;
    inFlight.insert(inFlight.end(), {enter, keypadEnter, padStart});
    for (const Control& c : inFlight) {
        SCOPED_TRACE("flight, " + c.name);
        park();
        press(c, pad);
        EXPECT_EQ(fly(), none);
        letGo(c, pad);
        EXPECT_EQ(fly(), none);
        EXPECT_EQ(game.gameState, stateFlight);
        EXPECT_EQ(game.runTime, 0) << "the run clock started";
        EXPECT_EQ(game.runCost, 0);
    }
    // Nor was Enter's or Start's press in flight kept for the next menu.
    endRun(stateTitle);
    for (int i = 0; i < 10; ++i) runFrame(game);
    EXPECT_EQ(game.gameState, stateTitle);
}

// Back is Escape: out of flight to the title, the end of the game from a
// menu; held from flight onto the title it ends nothing.
TEST_F(Controllers, BackLeavesFlightAndEndsTheGameFromAMenu)
{
    const int pad = plug();
    runFrame(game);
    for (const int screen : {stateTitle, stateComplete, stateFailed}) {
        SCOPED_TRACE("menu " + std::to_string(screen));
        game.gameState = screen;
        press(padBack, pad);
        EXPECT_EQ(runFrame(game), FrameOutcome::endProgram);
        letGo(padBack, pad);
        runFrame(game);
    }

    game.gameState = stateTitle;
    enterFlight();
    press(padBack, pad);
    EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
    EXPECT_EQ(game.gameState, stateToTitle);
    ASSERT_TRUE(runUntilState(game, stateTitle, 200));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning) << "Back still held";
}

// A press of A, Start or Enter (the keypad's as much as the main one) on
// any menu screen starts a run, wherever the pointer is (over QUIT too:
// QUIT stays a click), and only one: a second press in the zoom begins
// nothing anew.
TEST_F(Controllers, AStartOrEnterPressedOnAMenuStartsOneRun)
{
    const int pad = plug();
    runFrame(game);
    for (const int screen : {stateTitle, stateComplete, stateFailed}) {
        for (const Control& c : {padA, padStart, enter, keypadEnter}) {
            SCOPED_TRACE("menu " + std::to_string(screen) + ", " + c.name);
            game.gameState = screen;
            hl::mouseMove(quitX, quitY);
            runFrame(game);
            press(c, pad);
            EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
            EXPECT_EQ(game.gameState, stateToFlight);
            EXPECT_EQ(game.transitionStart, game.frameClock);
            const int began = game.transitionStart;
            letGo(c, pad);
            runFrame(game);
            press(c, pad);
            runFrame(game);
            letGo(c, pad);
            runFrame(game);
            EXPECT_EQ(game.gameState, stateToFlight);
            EXPECT_EQ(game.transitionStart, began);
        }
    }
}

// Only a press made on the menu counts: A, Start or Enter held from flight
// through the zoom onto the menu (a keyboard's Enter repeating all the
// while), or pressed during that zoom, starts nothing; the next press does.
TEST_F(Controllers, AStartButtonHeldOrPressedBeforeTheMenuStartsNothing)
{
    const int pad = plug();
    struct Case {
        Control control;
        int screen;
        bool heldFromFlight;  // or pressed and let go in the zoom
    } cases[] = {
        {padA, stateComplete, true},   {padA, stateFailed, true},   {padA, stateTitle, true},
        {padStart, stateComplete, true}, {enter, stateFailed, true}, {keypadEnter, stateComplete, true},
        {padA, stateComplete, false},    {padStart, stateFailed, false}, {enter, stateTitle, false},
        {keypadEnter, stateFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.name + " on menu " + std::to_string(c.screen) +
                     (c.heldFromFlight ? ", held from flight" : ", pressed in the zoom"));
        game.gameState = stateTitle;
        enterFlight();
        if (c.heldFromFlight) {
            press(c.control, pad);
            runFrame(game);
            endRun(c.screen);
        } else {
            endRun(c.screen, true);
            runFrame(game);
            press(c.control, pad);
            runFrame(game);
            letGo(c.control, pad);
            ASSERT_TRUE(runUntilState(game, c.screen, 300));
        }
        for (int i = 0; i < 40; ++i) runFrame(game);
        EXPECT_EQ(game.gameState, c.screen);
        letGo(c.control, pad);
        runFrame(game);
        EXPECT_EQ(game.gameState, c.screen);
        press(c.control, pad);
        runFrame(game);
        EXPECT_EQ(game.gameState, stateToFlight) << "a press on the menu";
        letGo(c.control, pad);
    }
}

// A key is held while the keyboard or a controller holds it; each lets go
// of its own, and a lost focus lets go of both.
TEST_F(Controllers, KeyboardAndControllerHoldKeysTogether)
{
    const int pad = plug();
    enterFlight();
    struct Step {
        const char* what;
        bool keyUp, padA, keyLeft, padRight;
        Jets jets;
    } steps[] = {
        {"Up on both", true, true, false, false, up},
        {"the keyboard lets go", false, true, false, false, up},
        {"the keyboard again, the controller lets go", true, false, false, false, up},
        {"neither", false, false, false, false, none},
        {"Left on the keyboard, Right on the controller", false, false, true, true, {0, 1, 1}},
        {"A with Left on the keyboard", false, true, true, false, {1, 1, 0}},
        {"Up on both again", true, true, false, false, up},
    };
    const Control right = button(PadButton::dpadRight, "D-pad Right");
    const Control keyUp = key(platform::keyUp, "Up"), keyLeft = key(platform::keyLeft, "Left");
    bool held[4] = {};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        park();
        const bool wanted[4] = {s.keyUp, s.padA, s.keyLeft, s.padRight};
        const Control* controls[4] = {&keyUp, &padA, &keyLeft, &right};
        for (int i = 0; i < 4; ++i)
            if (wanted[i] != held[i]) set(*controls[i], pad, wanted[i]);
        std::copy(wanted, wanted + 4, held);
        EXPECT_EQ(fly(), s.jets);
    }
    hl::loseFocus();
    EXPECT_EQ(fly(), none) << "after a lost focus";
    letGo(keyUp, pad);
    letGo(padA, pad);
    fly();
    press(padA, pad);
    EXPECT_EQ(fly(), up) << "pressed anew";
}

// A window the player has left hears nothing more from the controllers, so
// what they held when it lost the focus is let go, sticks and triggers
// held past half as much as buttons, for as long as they stay where they
// are; moved anew, they count again.
TEST_F(Controllers, ALostFocusLetsGoOfSticksAndTriggersHeldPastHalf)
{
    const int pad = plug();
    enterFlight();
    struct Case {
        std::vector<Control> held;
        Jets jets;
    } cases[] = {
        {{axis(PadAxis::leftX, -30000, "left stick left")}, left},
        {{axis(PadAxis::leftX, 30000, "left stick right")}, right},
        {{axis(PadAxis::rightTrigger, 30000, "right trigger")}, up},
        {{axis(PadAxis::rightTrigger, 30000, "right trigger"), axis(PadAxis::leftX, -30000, "left stick left")},
         {1, 1, 0}},
        {{button(PadButton::dpadUp, "D-pad Up"), axis(PadAxis::leftX, 30000, "left stick right")}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.front().name + (c.held.size() > 1 ? " and " + c.held.back().name : ""));
        park();
        for (const Control& control : c.held) press(control, pad);
        EXPECT_EQ(fly(), c.jets);
        hl::loseFocus();
        for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(fly(), none) << "frame " << frame << " after the lost focus";
        for (const Control& control : c.held) letGo(control, pad);
        EXPECT_EQ(fly(), none);
        for (const Control& control : c.held) press(control, pad);
        EXPECT_EQ(fly(), c.jets) << "moved anew";
        for (const Control& control : c.held) letGo(control, pad);
        EXPECT_EQ(fly(), none);
    }
}

// A button held down is one press, whatever else the same controller sends
// meanwhile: Back held while the stick sweeps, the trigger pumps and other
// buttons come and go leaves flight once, lets the zoom run its whole
// length, and ends nothing on the title.
TEST_F(Controllers, AButtonHeldIsOnePressWhateverElseTheControllerSends)
{
    const int pad = plug();
    enterFlight();
    press(padBack, pad);
    EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
    ASSERT_EQ(game.gameState, stateToTitle);
    int zoomFrames = 1;
    for (int frame = 0; frame < 250; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " with Back held");
        hl::padAxis(pad, PadAxis::leftX, frame % 2 == 0 ? -30000 : 30000);
        hl::padAxis(pad, PadAxis::rightTrigger, frame % 3 == 0 ? 32767 : 0);
        hl::padButton(pad, PadButton::x, frame % 2 == 0);
        hl::padButton(pad, PadButton::dpadLeft, frame % 4 < 2);
        ASSERT_EQ(runFrame(game), FrameOutcome::keepRunning);
        if (game.gameState == stateToTitle) ++zoomFrames;
    }
    EXPECT_EQ(game.gameState, stateTitle);
    // Two seconds of 16 ms frames: a second press would have skipped the rest.
    EXPECT_GE(zoomFrames, 2000 / 16);
    letGo(padBack, pad);
    EXPECT_EQ(runFrame(game), FrameOutcome::keepRunning);
    press(padBack, pad);
    EXPECT_EQ(runFrame(game), FrameOutcome::endProgram) << "pressed anew";
}

// Whichever device fires the main engine first starts the run's clock;
// turning does not.
TEST_F(Controllers, TheRunClockStartsWithTheFirstMainEngineFiringOfAnyDevice)
{
    const int pad = plug();
    enterFlight();
    const Control firsts[] = {key(platform::keyUp, "Up on the keyboard"), padA,
                              button(PadButton::dpadUp, "D-pad Up"),
                              axis(PadAxis::rightTrigger, 32767, "right trigger")};
    const Control turn = button(PadButton::dpadLeft, "D-pad Left");
    for (const Control& c : firsts) {
        SCOPED_TRACE(c.name);
        park();
        game.runTime = 0;
        press(turn, pad);
        fly();
        letGo(turn, pad);
        fly();
        EXPECT_EQ(game.runTime, 0) << "turning";
        press(c, pad);
        fly();
        EXPECT_EQ(game.runTime, 16);
        letGo(c, pad);
        fly();
        EXPECT_EQ(game.runTime, 32) << "the clock goes on";
    }
}

// Pulled out, a controller lets go of everything it held in the very
// next frame; the keyboard plays on.
TEST_F(Controllers, AControllerPulledOutLetsGoOfAllItHeld)
{
    const int pad = plug();
    enterFlight();
    hl::padButton(pad, PadButton::a, true);
    hl::padButton(pad, PadButton::dpadLeft, true);
    hl::padAxis(pad, PadAxis::leftX, -32768);
    hl::padAxis(pad, PadAxis::rightTrigger, 32767);
    EXPECT_EQ(fly(), (Jets{1, 1, 0}));
    hl::unplugController(pad);
    const int costBefore = game.runCost;
    EXPECT_EQ(fly(), none) << "the frame after";
    EXPECT_EQ(game.runCost, costBefore);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fly(), none);
    hl::keyPress(platform::keyUp);
    EXPECT_EQ(fly(), up) << "the keyboard";
}

// Plugged in before the first frame, during flight (with A already down:
// held, so it fires) or on a menu (with A already down: no press, so no
// run), a controller counts from the next frame on.
TEST_F(Controllers, AControllerPluggedInAtAnyMomentCountsFromTheNextFrame)
{
    const int early = plug();
    runFrame(game);
    startRunWith(padA, early);

    const int midRun = plug();
    EXPECT_EQ(fly(), none) << "at rest as it comes";
    press(button(PadButton::dpadLeft, ""), midRun);
    EXPECT_EQ(fly(), left) << "plugged in mid-run";

    const int heldAsItComes = plug();
    press(padA, heldAsItComes);
    EXPECT_EQ(fly(), (Jets{1, 1, 0})) << "plugged in with A down";
    letGo(padA, heldAsItComes);
    hl::unplugController(midRun);
    EXPECT_EQ(fly(), none);

    endRun(stateTitle);
    runFrame(game);
    const int onTheMenu = plug();
    press(padA, onTheMenu);
    for (int i = 0; i < 5; ++i) runFrame(game);
    EXPECT_EQ(game.gameState, stateTitle) << "A down as it is plugged in is no press";
    letGo(padA, onTheMenu);
    runFrame(game);
    press(padA, onTheMenu);
    runFrame(game);
    EXPECT_EQ(game.gameState, stateToFlight);
}

// Every controller plugged in counts, each for what it holds; pulling one
// out takes only its own.
TEST_F(Controllers, EveryControllerPluggedInCounts)
{
    const int one = plug(), two = plug();
    runFrame(game);
    startRunWith(padStart, two);

    const Control dpadLeft = button(PadButton::dpadLeft, "D-pad Left");
    press(padA, one);
    press(dpadLeft, two);
    EXPECT_EQ(fly(), (Jets{1, 1, 0})) << "A on one, Left on two";
    letGo(padA, one);
    press(padA, two);
    EXPECT_EQ(fly(), (Jets{1, 1, 0})) << "A moved to two";
    letGo(dpadLeft, two);
    press(padA, one);
    EXPECT_EQ(fly(), up) << "A on both";
    hl::unplugController(two);
    EXPECT_EQ(fly(), up) << "one still holds A";
    letGo(padA, one);
    EXPECT_EQ(fly(), none);
}

// A pad with only some of the buttons plays with those it has.
TEST_F(Controllers, AControllerWithOnlyAFewButtonsPlaysWithThose)
{
    struct Case {
        const char* what;
        std::vector<PadButton> buttons;
        std::vector<PadAxis> axes;
        const Control* start;  // none: START is clicked
        Control fire, turn;
        Jets turned;
        bool hasBack;
    } cases[] = {
        {"A, Back and the D-pad's sides",
         {PadButton::a, PadButton::back, PadButton::dpadLeft, PadButton::dpadRight},
         {},
         &padA,
         padA,
         button(PadButton::dpadRight, "D-pad Right"),
         right,
         true},
        {"Start, the left stick and the right trigger",
         {PadButton::start},
         {PadAxis::leftX, PadAxis::rightTrigger},
         &padStart,
         axis(PadAxis::rightTrigger, 30000, "right trigger"),
         axis(PadAxis::leftX, -30000, "left stick left"),
         left,
         false},
        {"a D-pad alone",
         {PadButton::dpadUp, PadButton::dpadDown, PadButton::dpadLeft, PadButton::dpadRight},
         {},
         nullptr,
         button(PadButton::dpadUp, "D-pad Up"),
         button(PadButton::dpadLeft, "D-pad Left"),
         left,
         false},
    };
    runFrame(game);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.gameState = stateTitle;
        const int pad = plug(c.buttons, c.axes);
        runFrame(game);
        if (c.start != nullptr) {
            startRunWith(*c.start, pad);
        } else {
            hl::mouseClick(startX, startY);
            runFrame(game);
            ASSERT_TRUE(runUntilState(game, stateFlight, 200));
            park();
        }
        press(c.fire, pad);
        EXPECT_EQ(fly(), up);
        letGo(c.fire, pad);
        press(c.turn, pad);
        EXPECT_EQ(fly(), c.turned);
        letGo(c.turn, pad);
        EXPECT_EQ(fly(), none);
        if (c.hasBack) {
            press(padBack, pad);
            runFrame(game);
            letGo(padBack, pad);
            EXPECT_EQ(game.gameState, stateToTitle);
        }
        hl::unplugController(pad);
    }
}

// Plugged in and pulled out a hundred times, each time holding A and the
// stick: no crash, nothing held afterwards, and the keyboard and a new
// controller still play. (The sanitizer build also finds any leak.)
TEST_F(Controllers, AHundredPlugsAndUnplugsLeaveNothingHeld)
{
    enterFlight();
    for (int cycle = 0; cycle < 100; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        park();
        const int pad = plug();
        ASSERT_EQ(fly(), none);
        hl::padButton(pad, PadButton::a, true);
        hl::padAxis(pad, PadAxis::leftX, 32767);
        ASSERT_EQ(fly(), (Jets{1, 0, 1}));
        hl::unplugController(pad);
        ASSERT_EQ(fly(), none);
    }
    park();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fly(), none);
    hl::keyPress(platform::keyLeft);
    EXPECT_EQ(fly(), left);
    hl::keyRelease(platform::keyLeft);
    const int pad = plug();
    hl::padButton(pad, PadButton::dpadRight, true);
    EXPECT_EQ(fly(), right);
    hl::padButton(pad, PadButton::dpadRight, false);
    EXPECT_EQ(fly(), none);
    EXPECT_EQ(game.gameState, stateFlight);
}

// A controller pulled out is closed there and then, and forgotten: plugged
// in and pulled out again and again, in either order, the game closes each
// one it opened once, as it goes, and stop() closes those still plugged in,
// each once. One plugged in and pulled out before a frame sees it was never
// the game's to close.
TEST_F(Controllers, APulledOutControllerIsClosedOnceAndForgotten)
{
    runFrame(game);
    std::vector<int> closed;  // what the game should have closed so far, in order
    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const int first = plug(), second = plug();
        runFrame(game);
        for (const int pad : cycle % 2 == 0 ? std::vector<int>{first, second} : std::vector<int>{second, first}) {
            hl::unplugController(pad);
            runFrame(game);
            closed.push_back(pad);
            ASSERT_EQ(hl::closedControllers(), closed) << "pulled out " << pad;
        }
        hl::unplugController(plug());
        runFrame(game);
        ASSERT_EQ(hl::closedControllers(), closed) << "never seen";
    }
    closed.push_back(plug());
    closed.push_back(plug());
    runFrame(game);
    platform::stop();
    std::vector<int> got = hl::closedControllers();
    std::sort(got.begin(), got.end());
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(got, closed) << "after stop()";
}
