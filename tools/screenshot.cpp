// Writes the README's pictures as PPM files, from the headless game on a
// virtual clock (no window):
//   qv_screenshot world  world.ppm    the overview's stars and dimmed planets
//   qv_screenshot title  title.ppm    the title screen and records, as they stay
//   qv_screenshot flight hud.ppm      a flight frame with its HUD
// then e.g. `convert hud.ppm docs/hud.png`. The record file the title
// screen writes goes to a scratch directory, never beside the tool;
//   qv_screenshot title title.ppm RECORDS
// starts that directory with a copy of the record file RECORDS, so the
// title shows what it holds.
//
//   qv_screenshot --window SCENE
// makes the same frames in a real window, on the same virtual clock and
// scripted input, and shows each as the frame loop would. It prints
// "renderer: NAME" once the window is open and "shown" once the picture is
// up, then keeps the window until it is asked to close, so that the
// display's own screenshot (`import -window`) can take what a player sees.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "flight/ship.h"
#include "game/game.h"
#include "game/states.h"
#include "platform.h"
#include "presentation/render.h"
#include "world/planets.h"

namespace {

// In a window each frame is shown, as the frame loop shows it.
bool inWindow = false;

void frame(Game& game)
{
    platform::headless::advanceClock(16);
    gameFrame(game);
    if (inWindow) platform::flip();
}

// The world as the first frame draws it under the menu.
void world(Game& game)
{
    drawBackground(game);
    viewOverview(game);
    drawWorld(game);
    if (inWindow) platform::flip();
}

// Twice: the title stays the same picture from frame to frame, and a
// window draws it once.
void title(Game& game)
{
    frame(game);
    frame(game);
}

void flight(Game& game)
{
    // Straight into a run, past the title screen, and through the zoom onto
    // the lander.
    startRun(game);
    for (int i = 0; i < 200 && game.gameState != stateFlight; ++i) frame(game);

    // Mid-run: three planets done, one life lost, coming in over the big
    // white planet with the main engine braking the descent.
    for (int i = 0; i < 3; ++i) planets[i].c = 1;
    landedCount = 3;
    lives = 1;
    game.runTime = 52340;
    game.runCost = 18765;
    ship.x = 4590.0f;
    ship.y = 200.0f;
    ship.a = 300.0f;
    ship.Sx = 0.12;
    ship.Sy = 0.15;
    ship.Rz = 0.0;
    platform::headless::keyPress(platform::keyUp);
    frame(game);
    frame(game);
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Lets the window appear and take whatever the display sends on opening
// (exposure, focus, the pointer entering), so that none of it lands among
// the scripted frames; then puts the pointer where headless has it.
void settleWindow()
{
    for (int i = 0; i < 50; ++i) {
        platform::pumpEvents();
        pause(10);
    }
    platform::headless::mouseMove(0, 0);
}

// Keeps the picture up until the window is asked to close, a minute at most.
bool holdUntilClosed()
{
    std::printf("shown\n");
    std::fflush(stdout);
    for (int i = 0; i < 6000; ++i) {
        if (platform::closeRequested()) return true;
        pause(10);
    }
    std::fprintf(stderr, "qv_screenshot: nobody closed the window\n");
    return false;
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/') return path;
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

}  // namespace

int main(int argc, char** argv)
{
    inWindow = argc == 3 && std::string(argv[1]) == "--window";
    const std::string scene = argc >= 3 ? argv[inWindow ? 2 : 1] : "";
    const bool withRecords = !inWindow && argc == 4 && scene == "title";
    if ((scene != "world" && scene != "title" && scene != "flight") || (argc == 4 && !withRecords) || argc > 4) {
        std::fprintf(stderr,
                     "usage: %s world|title|flight picture.ppm\n       %s title picture.ppm RECORDS\n"
                     "       %s --window world|title|flight\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const std::string output = inWindow ? "" : absolute(argv[2]);
    std::vector<char> records;
    if (withRecords) {
        std::ifstream in(argv[3], std::ios::binary);
        if (!in) {
            std::perror(argv[3]);
            return 1;
        }
        records.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    char scratch[] = "/tmp/qv-screenshot-XXXXXX";
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) {
        std::perror("scratch directory");
        return 1;
    }
    if (withRecords) std::ofstream("hs.dat", std::ios::binary).write(records.data(), std::streamsize(records.size()));
    platform::headless::putWindowOnVirtualClock(inWindow);
    if (!platform::start(inWindow ? platform::Driver::window : platform::Driver::headless)) {
        std::fprintf(stderr, "%s\n", platform::lastError().c_str());
        return 1;
    }
    platform::headless::setClock(1000);
    Game game;
    startUp(game);
    if (!platform::openWindow(800, 600)) {
        std::fprintf(stderr, "%s\n", platform::lastError().c_str());
        return 1;
    }
    if (inWindow) {
        std::printf("renderer: %s\n", platform::rendererName().c_str());
        std::fflush(stdout);
        settleWindow();
    }
    if (scene == "world") world(game);
    if (scene == "title") title(game);
    if (scene == "flight") flight(game);
    bool done = true;
    if (inWindow) {
        done = holdUntilClosed();
    } else if (!platform::headless::saveScreen(output)) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        done = false;
    }
    platform::stop();
    // Whatever the game left there (the records, a temporary file of theirs).
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return done ? 0 : 1;
}
