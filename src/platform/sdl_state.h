// State shared by the SDL implementation files of the platform layer.
// Nothing outside src/platform includes this.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "raster.h"

namespace platform::detail {

struct ImageData {
    int width = 0;
    int height = 0;
    double handleX = 0;
    double handleY = 0;
    std::vector<std::vector<uint32_t>> frames;
    std::vector<SDL_Texture*> textures;  // made on first draw, per frame
    std::vector<bool> stale;             // pixels changed since the upload
    std::vector<int> rowsUploaded;       // of a stale frame, uploaded ahead (uploadTexturesAhead)
    std::vector<raster::Extents> extents;  // for the software drawing, per frame
    std::vector<bool> measured;            // extents up to date with the pixels
};

struct InputState {
    std::array<bool, 256> keysHeld{};  // on the keyboard
    std::array<bool, 256> pageHeld{};  // on the page's touch controls (the browser)
    std::array<int, 256> hits{};       // presses, from every device
    int startButtonHits = 0;
    int mouseX = 0;
    int mouseY = 0;
    int mouseHits = 0;
    bool closeRequested = false;
    // The scripted key that repeats while held, as a keyboard repeats the
    // last key pressed, and the clock reading of its next repeat.
    int repeatingKey = -1;
    uint32_t nextRepeat = 0;
};

// A game controller that is plugged in and open, and what it holds as its
// events told.
struct Controller {
    SDL_JoystickID id = -1;
    SDL_GameController* handle = nullptr;
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
    int leftX = 0;         // the left stick, -32768 (left) to 32767 (right)
    int rightTrigger = 0;  // 0 (at rest) to 32767
    bool sdlTrigger = true;  // false: the browser's gamepad, whose trigger SDL sees only as a button
};

// A virtual controller a test plugged in: SDL's virtual joystick with a
// button or axis for each bit of its masks.
struct TestPad {
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    uint32_t buttonMask = 0;
    uint32_t axisMask = 0;
};

// One drawing call of an accelerated window, kept until the frame is shown:
// a frame whose calls are those of the frame on the window is not drawn
// again (an idle title would otherwise redraw the same picture sixty times
// a second, which on a machine without a graphics card takes more than a
// core).
struct DrawCall {
    SDL_Texture* texture = nullptr;  // none: a filled rectangle
    std::array<int, 4> source{};  // x, y, width, height
    bool wholeTexture = false;
    bool turned = false;  // SDL_RenderCopyExF, about `centre`
    std::array<float, 4> target{};
    double angle = 0.0;
    std::array<float, 2> centre{};
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const DrawCall&) const = default;
};

// One drawing call of the platform's own drawing in a window, kept until
// the flip: a frame that makes the calls of the picture in the canvas, over
// all of it, is not drawn again (an idle title would otherwise be drawn
// sixty times a second on the CPU).
struct CanvasCall {
    bool fill = false;  // a filled rectangle, `rect`; otherwise `texels` placed `at`
    std::array<double, 4> rect{};  // x, y, width, height
    raster::Texels texels;
    raster::Placement at;
    raster::Filter filter = raster::Filter::linear;
    raster::Paint paint;
    bool operator==(const CanvasCall&) const = default;
};

struct State {
    Driver driver = Driver::window;
    bool started = false;
    std::string title;
    std::string error;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // an accelerated one draws; a software one only shows the canvas
    SDL_Texture* font = nullptr;
    // The software path: raster.cpp draws the picture into the canvas, the
    // back buffer headless; a window without an accelerated renderer shows
    // it through canvasTexture at each flip.
    std::vector<uint32_t> canvas;
    int canvasWidth = 0;
    int canvasHeight = 0;
    SDL_Texture* canvasTexture = nullptr;
    // A window's software picture: this frame's calls and how many of them
    // the canvas has taken; the calls whose picture the canvas holds, and
    // whether it holds it (no image's pixels changed since).
    std::vector<CanvasCall> canvasCalls;
    size_t canvasCallsDrawn = 0;
    std::vector<CanvasCall> drawnCanvasCalls;
    bool canvasCurrent = false;
    int warmUps = 0;  // the graphics' programs made ahead of the first frame (uploadTexturesAhead)
    std::vector<uint32_t> fontTexels;  // the font's glyphs side by side, for the canvas
    // This frame's drawing calls and how many of them SDL has been given;
    // the calls of the frame on the window; whether the window's picture
    // must be drawn whatever the calls (a window event, a texture's pixels
    // changed this frame).
    std::vector<DrawCall> drawCalls;
    size_t drawCallsGiven = 0;
    std::vector<DrawCall> shownCalls;
    bool redrawWindow = true;
    DrawState draw;
    bool autoMidHandle = false;
    std::vector<ImageData> images;
    InputState input;
    std::vector<Controller> controllers;
    std::vector<TestPad> testPads;
    std::vector<int> closedControllers;  // headless, for tests; start() empties it, stop() keeps it
    // The clock reading at which SDL last looked at the controllers, and
    // whether the browser's gamepads then had a trigger past half its travel.
    std::optional<uint32_t> controllersLookedAt;
    bool browserTriggerPastHalf = false;
    uint32_t virtualClock = 0;
    bool windowOnVirtualClock = false;  // a test control; survives stop()
    bool headlessOnRealClock = false;   // a test control; stop() ends it
    uint32_t realClockShift = 0;
    bool failNextRename = false;
    bool failNextWrite = false;
};

State& state();

// Whether the clock is the virtual one: headless, or a window a test put on it.
bool onVirtualClock();

// Hooks between the implementation files.
void handleEvent(const SDL_Event& event);
void handleControllerEvent(const SDL_Event& event);
// Has SDL look at the controllers, at most once per clock reading.
void lookAtControllers();
// Whether any controller holds the key; what they hold dropped (a lost
// focus), and all of them closed (stop()).
bool controllersHold(int virtualKey);
void releaseControllers();
void closeControllers();
void collisionImageChanged(int imageId, int frame);
void releaseTextures();
// The window's picture is to be drawn again at the next flip, even if the
// frame draws what the last one drew.
void redrawWindow();
// The audio's part of start(), and of stop().
void startAudio(Driver driver);
// Once the first picture is up: what gets the sound ready for later.
void afterFirstPicture();
void closeAudio();
// The files' part of start(); and whether the files the game keeps are in
// (in the browser they are loaded from the page's storage after start-up,
// and the first frame must wait for them).
void startFiles(Driver driver);
bool storageReady();
// Whether the timer's next tick has come, and taking it (with every tick
// missed behind it): waitTimer() without the wait.
bool tickPending(const FrameTimer& timer);
void takeTick(FrameTimer& timer);
// In the browser, before the first frame: makes the images' textures and
// fills at most `bands` bands of their rows, so that the first frame does
// not take all of it at once. True once none is left.
bool uploadTexturesAhead(int bands);
// Runs work started with startWork() for about this long (the browser's
// frame loop, after each frame; natively the work has threads of its own).
void runWorkSlices(double milliseconds);

}  // namespace platform::detail
