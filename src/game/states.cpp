/*
 * Drives the move between menu and flight and runs one frame of the menu screens. startRun and
 * handleQuit set a transition state and stamp transitionStart; advanceTransition turns the time
 * since that stamp into viewBlend, and endTransitionWhenDue later switches to the resting state.
 * All of them share the Game object, and startRun also resets the global ship, planets, lives and
 * landedCount. menuFrame settles pending records before it draws them.
 */
#include "game/states.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "flight/ship.h"
#include "maths.h"
#include "presentation/text.h"
#include "records/records.h"
#include "world/draw_state.h"
#include "world/planets.h"

namespace {

constexpr int transitionLength = 2000;  // ms
constexpr int defaultBestTime = 300000;
constexpr int defaultBestCost = 1000000;

struct Button {
    int x, y, width, height;
    // In whole pixels the left and top edges count and the far ones do not: a button at x 140,
    // width 200, holds 140 to 339.
    bool holds(int px, int py) const { return px > x - 1 && px < x + width && py > y - 1 && py < y + height; }
};
constexpr Button startButton{140, 496, 200, 40};
constexpr Button quitButton{460, 496, 200, 40};

const int skyBlue[3] = {164, 204, 255};
const int mint[3] = {128, 255, 192};

// Clock readings wrap, so their difference is taken in 32 bits.
int sinceTransitionStart(const Game& game)
{
    return static_cast<int32_t>(static_cast<uint32_t>(game.frameClock) - static_cast<uint32_t>(game.transitionStart));
}

// Sets alpha, colour and scale itself, so callers need not prepare them, but they stay changed
// afterwards.
void text(const std::string& s, int x, int y, float scale, const int colour[3])
{
    platform::setAlpha(1.0);
    platform::setColor(colour[0], colour[1], colour[2]);
    platform::setScale(scale, scale);
    platform::drawText(s, x, y);
}

// The defaults go in before the file is read, and the finished run is compared last. A run value
// of zero, as startRun leaves it, never counts as a record.
void updateRecords(Game& game)
{
    game.bestTime = defaultBestTime;
    game.bestCost = defaultBestCost;
    readRecordFile(game.bestTime, game.bestCost);
    if (game.runTime > 0 && game.runTime < game.bestTime) game.bestTime = game.runTime;
    if (game.runCost > 0 && game.runCost < game.bestCost) game.bestCost = game.runCost;
    writeRecordFile(game.bestTime, game.bestCost);
    game.recordsPending = 0;
}

}  // namespace

void dropStartPressesOffMenu(const Game& game)
{
    if (!isMenuState(game.gameState)) platform::startButtonHits();
}

FrameOutcome handleQuit(Game& game)
{
    // An unpolled close request stays pending for the next frame.
    const bool quit = platform::keyHits(platform::keyEscape) > 0 || platform::closeRequested();
    if (!quit) return FrameOutcome::keepRunning;
    if (isMenuState(game.gameState)) return FrameOutcome::endProgram;
    if (game.gameState == stateFlight) {
        game.transitionZoom = game.viewZoom;
        game.transitionStart = game.frameClock;
        game.gameState = stateToTitle;
    } else if (isTransitionState(game.gameState)) {
        // Backdating the start makes the elapsed time exactly 2000, which gives the final view.
        // The end test is strictly greater, so the state changes only once the clock has moved on.
        game.transitionStart = static_cast<int>(static_cast<uint32_t>(game.frameClock) - transitionLength);
    }
    return FrameOutcome::keepRunning;
}

void advanceTransition(Game& game)
{
    // An on-time frame ends a zoom at most one timer period past its two
    // seconds, where the cosine has hardly begun to swing back. A frame
    // that comes much later (a laptop asleep, a window held by the system)
    // would swing it back to the start and leave the next screen showing
    // the wrong picture; it is taken as the latest on-time frame instead.
    const int since = std::clamp(sinceTransitionStart(game), 0, transitionLength + framePeriod);
    float p = static_cast<float>(since) / static_cast<float>(transitionLength);
    // Towards flight the blend runs from 1 down to 0, otherwise from 0 up to 1. At 500 ms p is
    // 0.25, or 0.75 here, giving a blend of about 0.15 or 0.85.
    if (game.gameState == stateToFlight) p = 1.0f - p;
    game.viewBlend = static_cast<float>(0.5 - platform::cosDeg(p * 180.0) / 2.0);
}

void endTransitionWhenDue(Game& game)
{
    // Relies on each transition state being numbered four above the state it leads to; renumbering
    // the states breaks this.
    if (isTransitionState(game.gameState) && sinceTransitionStart(game) > transitionLength) game.gameState -= 4;
}

void startRun(Game& game)
{
    game.gameState = stateToFlight;
    game.transitionStart = game.frameClock;
    game.runTime = 0;
    game.runCost = 0;
    lives = 2;
    landedCount = 0;
    ship.x = 0.0f;
    ship.y = 606.0f;
    ship.a = 270.0f;
    ship.Sx = ship.Sy = 0.0;
    ship.Rz = 0.0;
    for (TPl& p : planets) p.c = 0;
}

FrameOutcome menuFrame(Game& game)
{
    if (game.recordsPending == 1) updateRecords(game);

    const int x = platform::mouseX();
    const int y = platform::mouseY();
    // Read once into a local because both buttons test the same presses.
    const int presses = platform::mouseHits();
    const int startPresses = platform::startButtonHits();
    game.hoveredButton = startButton.holds(x, y) ? 1 : quitButton.holds(x, y) ? 2 : 0;

    platform::setBlend(platform::Blend::alpha);
    setDrawState(0.5f, skyBlue[0], skyBlue[1], skyBlue[2], 1.0f, 0);
    if (game.hoveredButton == 1) platform::setAlpha(0.8);
    // The rest of the menu is still drawn this frame, but gameState has already changed, so the
    // mission result texts below are left out.
    if ((game.hoveredButton == 1 && presses > 0) || startPresses > 0) startRun(game);
    platform::fillRect(startButton.x, startButton.y, startButton.width, startButton.height);
    platform::setAlpha(0.5);
    if (game.hoveredButton == 2) {
        platform::setAlpha(0.8);
        if (presses > 0) return FrameOutcome::endProgram;
    }
    platform::fillRect(quitButton.x, quitButton.y, quitButton.width, quitButton.height);

    text("FASTEST TRIP", 138, 350, 2, skyBlue);
    text("CHEAPEST TRIP", 452, 350, 2, skyBlue);
    text(formatTime(game.bestTime), 138, 380, 2, skyBlue);
    text(rightJustify(std::to_string(game.bestCost) + "$", 10), 500, 380, 2, skyBlue);
    text("QUORVALINDREX", 242, 62, 3, mint);
    text("1.04", 380, 100, 1, mint);
    text("by Brennwick", 348, 116, 1, mint);
    text("START", 202, 502, 2, mint);
    text("QUIT", 530, 502, 2, mint);
    if (game.gameState == stateComplete) {
        text("MISSION COMPLETE!", 265, 200, 2, mint);
        text("TIME " + formatTime(game.runTime) + rightJustify("COST " + std::to_string(game.runCost) + "$", 18), 159,
             240, 2, mint);
    }
    if (game.gameState == stateFailed) text("MISSION FAILED", 287, 220, 2, mint);
    return FrameOutcome::keepRunning;
}
