// The program's entry: start-up, the frame loop and the process exit.
#include <cstdio>

#include "game/game.h"
#include "platform.h"

int main(int, char** argv)
{
    platform::enterProgramDirectory(argv[0]);
    if (!platform::start(platform::Driver::window)) {
        std::fprintf(stderr, "quorvalindrex: %s\n", platform::lastError().c_str());
        return 1;
    }
    static Game game;
    startUp(game);
    if (!platform::openWindow(800, 600)) {
        std::fprintf(stderr, "quorvalindrex: %s\n", platform::lastError().c_str());
        platform::endProcess(1);
    }
    for (;;) {
        if (gameFrame(game) == FrameOutcome::endProgram) platform::endProcess(0);
        platform::waitTimer(game.frameTimer);
        platform::flip();
    }
}
