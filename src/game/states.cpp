#include "game/states.h"

FrameOutcome handleQuit(Game&) { return FrameOutcome::keepRunning; }
void checkRunEnd(Game&) {}
void advanceTransition(Game&) {}
void endTransitionWhenDue(Game&) {}
FrameOutcome menuFrame(Game&) { return FrameOutcome::keepRunning; }
void startRun(Game&) {}
bool isMenuState(int gameState) { return gameState >= stateTitle && gameState <= stateFailed && gameState != stateFlight; }
bool isTransitionState(int gameState) { return gameState >= stateToTitle && gameState <= stateToFailed; }
std::string formatTime(int) { return {}; }
std::string rightJustify(const std::string& text, int) { return text; }
