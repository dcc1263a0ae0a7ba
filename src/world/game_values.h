// The values the frame loop carries from one frame to the next. Every layer
// above reads or writes some of them, so they live here, below them all.
#pragma once

#include "platform.h"
#include "world/images.h"

enum : int {
    stateTitle = 0,
    stateFlight = 1,
    stateComplete = 2,
    stateFailed = 3,
    // Transitions: each is its target state plus 4.
    stateToTitle = 4,
    stateToFlight = 5,
    stateToComplete = 6,
    stateToFailed = 7,
};

constexpr int noPlanet = -1;

// The frame timer is asked for 60 ticks a second; it really ticks every
// 1000 / 60 = 16 ms.
constexpr int frameRate = 60;
constexpr int framePeriod = 1000 / frameRate;

inline bool isMenuState(int gameState)
{
    return gameState == stateTitle || gameState == stateComplete || gameState == stateFailed;
}

inline bool isTransitionState(int gameState) { return gameState >= stateToTitle && gameState <= stateToFailed; }

struct Game {
    int gameState = stateTitle;
    int frameClock = 0;    // this frame's clock reading, ms
    int frameElapsed = 0;  // ms since the previous frame's reading
    platform::FrameTimer frameTimer;

    int transitionStart = 0;
    float viewBlend = 1.0f;  // 0 = flight view, 1 = overview
    float transitionZoom = 2.0f;
    float viewX = 0, viewY = 0, viewZoom = 0;

    int targetPlanet = noPlanet;  // index into planets, or none
    int nearestGap = 0;
    int runTime = 0, runCost = 0;
    int bestTime = 0, bestCost = 0;
    int recordsPending = 1;
    int hoveredButton = 0;
    int mainJet = 0, leftJet = 0, rightJet = 0;

    Images images;
};
