#include "support.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

std::string enterScratchDirectory()
{
    char pattern[] = "/tmp/qv-test-XXXXXX";
    const char* directory = mkdtemp(pattern);
    if (directory == nullptr || chdir(directory) != 0) throw std::runtime_error("no scratch directory");
    return directory;
}

void startHeadlessGame(Game& game, uint32_t clock)
{
    if (!platform::start(platform::Driver::headless)) throw std::runtime_error(platform::lastError());
    platform::headless::setClock(clock);
    startUp(game);
    if (!platform::openWindow(800, 600)) throw std::runtime_error(platform::lastError());
}

FrameOutcome runFrame(Game& game, int elapsed)
{
    platform::headless::advanceClock(static_cast<uint32_t>(elapsed));
    return gameFrame(game);
}

bool runUntilState(Game& game, int state, int maxFrames, int elapsed)
{
    for (int i = 0; i < maxFrames && game.gameState != state; ++i)
        if (runFrame(game, elapsed) == FrameOutcome::endProgram) return false;
    return game.gameState == state;
}
