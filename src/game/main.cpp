// The program's entry: start-up, the frame loop and the process exit.
#include <functional>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform.h"
#include "world/icon.h"

// Queues start-up, the graphics check and the window opening as steps, then runs frames until one
// returns endProgram; a failed platform start or window opening exits with 1.
int main(int, char** argv)
{
    platform::enterProgramDirectory(argv[0]);
    if (!platform::start(platform::Driver::window)) {
        platform::reportStartFailure("quorvalindrex", platform::lastError());
        return 1;
    }
    // Static, so that the lambdas below can name it without a capture and it outlives the steps
    // that refer to it.
    static Game game;
    std::vector<std::function<bool()>> steps;
    for (auto& step : startUpSteps(game)) steps.push_back([step = std::move(step)] {
        step();
        return true;
    });
    steps.push_back([] { return platform::graphicsReady(); });
    steps.push_back([] {
        if (!platform::openWindow(800, 600)) {
            platform::reportStartFailure("quorvalindrex", platform::lastError());
            platform::endProcess(1);
        }
        return true;
    });
    platform::runSteps(std::move(steps), [] {
        // The last start-up step fills game.images and game.frameTimer, so neither can be used
        // before the steps are done.
        platform::setWindowIcon([] { return gameIcons(game.images.ship); });
        platform::runFrameLoop(game.frameTimer, [] { return gameFrame(game) == FrameOutcome::keepRunning; });
        platform::endProcess(0);
    });
}
