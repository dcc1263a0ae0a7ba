#include "support.h"

#include <filesystem>
#include <random>
#include <stdexcept>

std::string enterScratchDirectory()
{
    namespace fs = std::filesystem;
    static std::mt19937_64 names{std::random_device{}()};
    const fs::path temporary = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path directory = temporary / ("qv-test-" + std::to_string(names() % 1000000000));
        std::error_code error;
        if (!fs::create_directory(directory, error)) continue;  // taken, or cannot be made
        fs::current_path(directory);
        return directory.string();
    }
    throw std::runtime_error("no scratch directory");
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

platform::Image makeImage(int w, int h, const std::function<uint32_t(int, int)>& colour)
{
    const platform::Image image = platform::createImage(w, h, 1);
    const platform::Pixmap pixmap = platform::lockImage(image, 0);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) platform::writePixel(pixmap, u, v, colour(u, v));
    platform::unlockImage(image, 0);
    return image;
}
