#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "os.h"
#include "world/random.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path home;                  // the working directory before the first scratch folder
    std::vector<fs::path> folders;  // made since the last clean-up
};

Scratch& scratch()
{
    static Scratch instance;
    return instance;
}

// A test may have taken the write bits from its own folders (a folder
// nobody may write in); they come back first, or an ordinary user could
// not empty them. Links are not followed: what they point at is not ours.
void makeWritable(const fs::path& folder)
{
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, error);
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, error);
}

}  // namespace

std::string enterScratchDirectory()
{
    static std::mt19937_64 names{std::random_device{}()};
    Scratch& s = scratch();
    if (s.folders.empty()) {
        s.home = fs::current_path();
        // The last resort for a program that ends without a test runner's
        // clean-up (the benchmarks, a test program stopped by exit()).
        static const bool registered = std::atexit([] { removeScratchDirectories(); }) == 0;
        (void)registered;
    }
    const fs::path temporary = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path directory = temporary / ("qv-test-" + std::to_string(names() % 1000000000));
        std::error_code error;
        if (!fs::create_directory(directory, error)) continue;  // taken, or cannot be made
        s.folders.push_back(directory);
        removeAfterThisProcess(directory.string());
        fs::current_path(directory);
        return directory.string();
    }
    throw std::runtime_error("no scratch directory");
}

bool removeScratchDirectories()
{
    Scratch& s = scratch();
    if (s.folders.empty()) return true;
    std::error_code error;
    fs::current_path(s.home, error);
    bool removed = true;
    for (const fs::path& folder : s.folders) {
        makeWritable(folder);
        fs::remove_all(folder, error);
        if (error || fs::exists(fs::symlink_status(folder))) {
            std::fprintf(stderr, "cannot remove the scratch folder %s: %s\n", folder.string().c_str(),
                         error.message().c_str());
            removed = false;
        }
    }
    s.folders.clear();
    return removed;
}

void startHeadlessGame(Game& game, uint32_t clock)
{
    if (!platform::start(platform::Driver::headless)) throw std::runtime_error(platform::lastError());
    platform::headless::setClock(clock);
    // As a new program: the sky and the flames from the generator's first
    // state, whatever ran before in this test program.
    resetRandom();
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
