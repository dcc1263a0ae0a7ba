// The one contract between the game and the machine it runs on.
//
// Everything the game needs from the outside world goes through these free
// functions: drawing state, images, text, collision layers, input polling,
// the frame timer and clock, files, audio and process exit. The only
// implementation sits on SDL2 (plus libvorbisfile for the music), and it
// runs in two modes:
//   - Driver::window:   a real 800 x 600 window with an accelerated renderer;
//   - Driver::headless: no display at all, drawing into an in-memory
//                       800 x 600 buffer that tests read back, with a
//                       virtual clock and scripted input.
// Headless, and in a window whose accelerated renderer cannot be made, the
// platform draws the picture itself the way the accelerated renderer does
// (images at their float positions, smoothed), so the picture is the same.
// No SDL type appears here, so nothing of SDL leaks into the game.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- start-up

enum class Driver { window, headless };

// Makes the directory that holds the program file the working directory, so
// that relative file names find the files beside the program.
void enterProgramDirectory(const char* argv0);

// Starts the platform's layers (events, timers, audio; video for `window`).
// Returns false with a one-line reason in lastError() when that fails.
bool start(Driver driver);

// Closes the window, the renderer and every layer start() opened; images
// keep their pixels. For tests that start and stop the platform repeatedly.
void stop();

void setAppTitle(const std::string& title);

// Opens the one window (window driver) or the off-screen buffer (headless).
// The window driver accepts only a video driver that really shows a window:
// with no display it fails instead of running invisibly.
bool openWindow(int width, int height);

const std::string& lastError();

// A square picture for the window's icon: size x size ARGB pixels, row after
// row, not premultiplied.
struct Icon {
    int size = 0;
    std::vector<uint32_t> pixels;
};

// Gives the open window its icon, in every size `pictures` draws, for the
// title bar, the taskbar and the window switcher to choose from. They are
// drawn only where the window takes them: not headless (no window), not on
// Windows (the program carries its icons) and not in the browser (the
// page's icons are files), where start-up has better things to do.
void setWindowIcon(const std::function<std::vector<Icon>()>& pictures);

// Tells the player in one line why the game cannot run: "program: why" on
// stderr and, where a player would not see stderr (a windowed program on
// Windows), in a message box as well, which waits to be dismissed.
void reportStartFailure(const std::string& program, const std::string& why);

// What draws the picture: SDL's name for the window's renderer ("opengl",
// "opengles2", ...; "software" when the platform draws it itself and the
// renderer only shows it), "headless" headless, empty before openWindow.
std::string rendererName();

// ------------------------------------------------------------ drawing state

enum class Blend { alpha, additive };

struct DrawState {
    Blend blend = Blend::alpha;
    int red = 255, green = 255, blue = 255;  // clamped to 0..255
    double alpha = 1.0;                      // clamped to 0..1
    double scaleX = 1.0, scaleY = 1.0;
    double rotation = 0.0;  // degrees, positive turns +x toward +y (clockwise on screen)
};

void setBlend(Blend blend);
void setColor(int red, int green, int blue);
void setAlpha(double alpha);
void setScale(double scaleX, double scaleY);
void setRotation(double degrees);
const DrawState& drawState();

// --------------------------------------------------------- drawing, text

// A filled rectangle in the current colour, alpha and blend mode. Scale and
// rotation do not apply.
void fillRect(double x, double y, double width, double height);

// Text in the built-in 8 x 16 font, codes 32..127 (others are skipped but
// still advance nothing). (x, y) is the top-left corner of the first cell;
// scale, rotation (about that corner), colour and alpha apply, no smoothing.
void drawText(const std::string& text, double x, double y);

constexpr int glyphWidth = 8;
constexpr int glyphHeight = 16;

// -------------------------------------------------------------- images

struct Image {
    int id = -1;
    bool valid() const { return id >= 0; }
};

// 32-bit ARGB pixels of one locked frame, row after row.
struct Pixmap {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// While on, new images get their handle at (width / 2, height / 2);
// while off, at (0, 0).
void setAutoMidHandle(bool on);

// Creates an image in CPU memory; works before any window exists. Every
// frame starts as transparent black.
Image createImage(int width, int height, int frames);

int imageWidth(Image image);
int imageHeight(Image image);
int imageFrames(Image image);
double imageHandleX(Image image);
double imageHandleY(Image image);

Pixmap lockImage(Image image, int frame);
void clearPixmap(Pixmap pixmap, uint32_t argb);
void writePixel(Pixmap pixmap, int x, int y, uint32_t argb);
uint32_t readPixel(Pixmap pixmap, int x, int y);
// Publishes the frame's pixels: refreshes its collision mask and marks its
// texture for re-upload.
void unlockImage(Image image, int frame);

// Draws a frame with its handle at window (x, y), scaled and rotated about
// the handle by the current state, smoothed (linear filtering), clipped.
void drawImage(Image image, double x, double y, int frame);

// -------------------------------------------------------------- collision

// Empties all 32 layers.
void resetCollisions();

// Places frame `frame` of `image` at integer (x, y) exactly as drawImage
// would (handle, current scale and rotation), tests it pixel-exactly against
// what is registered in the layers of testMask, then writes it into the
// layers of writeMask under `tag`. A pixel is solid when its alpha is 128 or
// more. Returns whether anything overlapped; when `overlaps` is given it
// receives the tags of everything that overlapped, otherwise the test stops
// at the first overlap.
bool collideImage(Image image, int x, int y, int frame, uint32_t testMask, uint32_t writeMask,
                  int tag = 0, std::vector<int>* overlaps = nullptr);

// ----------------------------------------------------------------- input

// Windows virtual-key codes of the keys the game reads.
constexpr int keyEscape = 27;
constexpr int keyLeft = 37;
constexpr int keyUp = 38;
constexpr int keyRight = 39;

// Each query first processes the pending window events. Every device the
// player may press the keys with counts, and a key is held while any of them
// holds it: the keyboard; any game controller, where A, the right trigger
// past half its travel and D-pad Up stand for Up, D-pad Left and Right and
// the left stick past half its travel for Left and Right, and Back for
// Escape; and in the browser the page's touch controls. A controller pulled
// out lets go of what it held.
bool keyDown(int virtualKey);
int keyHits(int virtualKey);  // presses since the last query of this key; clears the count
// Presses of what stands for the START button on the screen, Enter on the
// keyboard and A or Start on a controller, since the last query; clears the
// count.
int startButtonHits();
int mouseX();
int mouseY();
int mouseHits();              // left-button presses since the last query; clears the count
bool closeRequested();        // a close request since the last query; clears it

// Processes pending window events without asking anything.
void pumpEvents();

// ------------------------------------------------------------------ time

// The 32-bit millisecond clock; it wraps, so take differences in 32-bit
// unsigned arithmetic.
uint32_t millisecs();

struct FrameTimer {
    uint32_t period = 0;    // whole milliseconds
    uint32_t deadline = 0;  // clock reading of the next tick
};

// A periodic timer asked for `hertz` ticks per second: its period is
// 1000 / hertz truncated (60 Hz gives 16 ms).
FrameTimer createTimer(int hertz);

// Returns at once when a tick has come since the last wait, else waits for
// the next one, processing window events meanwhile. Missed ticks are not
// made up: after a stall the timer returns once and then keeps its grid.
void waitTimer(FrameTimer& timer);

// Shows the back buffer (no vertical retrace wait).
void flip();

// The frame loop: frame() once per tick of the timer, each picture shown
// as it is finished, until frame() returns false. Natively it runs
// frame(), waitTimer(), flip() in turn and returns when frame() says stop.
// In the browser, which must not be blocked, the page's display frames
// drive it: a frame runs at the first display frame after each tick of the
// same 16 ms grid (never two for one tick, none without one), work started
// with startWork() runs in the time left, and the call never returns: the
// end of the loop is the end of the program there.
void runFrameLoop(FrameTimer& timer, const std::function<bool()>& frame);

// Start-up's work as steps run in turn, then next(). A step returns false
// while it cannot be done yet, and is called again later. Natively they
// run one after the other before next(), all in this call. In the browser
// a page that is busy draws nothing and answers nothing, so each runs in a
// task of its own, with the page's progress bar moving on between them;
// the call never returns there, and next() runs in the last task.
void runSteps(std::vector<std::function<bool()>> steps, const std::function<void()>& next);

// Whether the window's graphics can be made without a long wait: in the
// browser, once the page has had its graphics made ready (which it does
// beside the page); elsewhere always.
bool graphicsReady();

// ---------------------------------------------------- work beside the frames

// Runs part(0) to part(count - 1) and returns when all are done: side by
// side on the machine's cores where it has threads, one after another
// where it has none (the browser). The parts must not depend on each
// other's order.
void runParts(int count, const std::function<void(int part)>& part);

// Long work that must not hold up the frames, given as a step that does a
// little of it and says whether the work is done. Natively the steps run
// on a thread of their own from the start; in the browser they run in
// slices between the frames.
struct Work {
    int id = -1;
};
Work startWork(std::function<bool()> step);

// Calls then() on this thread once the work is done. Natively that is at
// once, after waiting for the last step; in the browser it is after the
// last slice, between two frames, so the caller never waits there.
void whenDone(Work work, std::function<void()> then);

// ------------------------------------------------------------------ files

// Whole-file helpers for the record file; each opens, transfers and closes.
struct FileResult {
    bool opened = false;
    std::vector<uint8_t> bytes;
};

// Opens an existing file for reading and writing (never creating or
// truncating it) and reads at most maxBytes from its start. Only a regular
// file counts, directly or through symbolic links: a FIFO, socket, device
// or directory is reported as not opened, without blocking on it.
FileResult readExistingFile(const std::string& name, size_t maxBytes);

// What to store of a file that other copies of the game may have written
// since this one read it: from what the storage holds now (`stored.opened`
// false where it holds no such file) and the bytes this copy would write,
// the bytes to keep.
using KeepRule = std::vector<uint8_t> (*)(const FileResult& stored, const std::vector<uint8_t>& ours);

// Replaces the file's contents with `bytes` so that a crash or a full disk
// never leaves a damaged file: written to a temporary file in the same
// directory, synced, then renamed over the old one. A symbolic link stays a
// link: the file at its final target is replaced (or created, for a
// dangling link). Falls back to writing in place, over the old contents
// and only then cutting them to size, when no temporary file can be made
// there. A write-protected file and anything that is not a regular file
// are left alone. Returns whether the new contents are stored.
//
// In the browser, pages of the same site (tabs, the installed page) share
// one storage, and each works on the copy of the files it loaded when it
// opened. There the storage is read and written in one step, after this
// call returns: it keeps what `keep` makes of its own contents and this
// page's, and this page's copy of the file then holds the same. Elsewhere
// the file is the storage: the caller's own read before the write stands
// for that, and `keep` is not called.
bool replaceFile(const std::string& name, const std::vector<uint8_t>& bytes, KeepRule keep = nullptr);

// ------------------------------------------------------------------ audio

// Interleaved signed 16-bit PCM, one or two channels.
struct Sound {
    std::vector<int16_t> samples;
    int channels = 0;
    int rate = 0;
    bool loop = false;
};

// Loads a sound from an Ogg Vorbis file: the first logical bitstream,
// decoded completely into memory at its own rate, one channel when it has
// one and two otherwise (more are mixed down to two). Returns false with a
// one-line reason in `why` when the file is missing, is no Ogg Vorbis, is
// damaged, holds fewer samples than it declares, or declares more than
// thirty minutes; `out` is then left empty.
bool loadOggSound(const std::string& fileName, bool loop, Sound& out, std::string& why);

// The same from bytes in memory.
bool decodeOggSound(const uint8_t* bytes, size_t size, bool loop, Sound& out, std::string& why);

// The same a piece at a time, for work beside the frames (startWork): each
// continueOggDecoding() decodes a little more and returns true when it is
// over, with the sound in `out`, or `out` empty and the reason in `why`.
struct OggDecoding;
std::shared_ptr<OggDecoding> beginOggDecoding(const std::string& fileName, bool loop);
bool continueOggDecoding(OggDecoding& decoding, Sound& out, std::string& why);

// Plays the sound on a new channel at full volume; the audio device mixes
// and outputs on its own thread from now on. With no audio device, or an
// empty sound, nothing plays and the game goes on silently. The device is
// opened for the first sound's channels (a later sound with another count
// is not played), and a sound moved in is played from its own samples,
// neither copied nor converted here: where the device runs at another rate
// they are read at its rate as it plays.
void playSound(Sound sound);

// ---------------------------------------------------------------- process

[[noreturn]] void endProcess(int code);

// ------------------------------------------------- headless test controls

namespace headless {
// The virtual clock: millisecs() returns this value and waitTimer() moves it
// forward instead of sleeping.
void setClock(uint32_t now);
void advanceClock(uint32_t milliseconds);

// For a test program that replays headless frames in a real window: called
// before start(), it puts the window driver on the virtual clock too, so the
// same frames come out. Scripted input reaches either driver.
void putWindowOnVirtualClock(bool on);

// For tests of the real clock and timer: the headless driver reads the
// system's millisecond clock, moved on by `shift` ms (which places its
// 32-bit wrap where the test wants it), and the timer really waits. Ends
// with stop().
void putOnRealClock(uint32_t shift);

// Scripted input, delivered through the same event path as real input. A
// pressed key is held until released, and repeats as a keyboard repeats it
// (key-down events marked as repeats, the first 500 ms after the press,
// then every 33 ms, for the last key pressed).
void keyPress(int virtualKey);
void keyRelease(int virtualKey);
// The keypad's Enter, for keyPress() and keyRelease(). Windows gives it the
// code of the main Enter (13); a script needs one of its own to press the
// one rather than the other, beyond the codes the game may ask for.
constexpr int keypadEnter = 0x100 | 13;
void mouseMove(int x, int y);
enum class MouseButton { left, middle, right };
// Moves the pointer to (x, y), presses the button there and lets it go.
void mouseClick(int x, int y, MouseButton button = MouseButton::left);
void requestClose();
void loseFocus();

// Game controllers, plugged into SDL's own path as virtual joysticks of the
// game-controller type, so they reach the game as a real one would. Values
// reach the game as a real device's do: with the first query after the
// clock has moved (a frame's first).
enum class PadButton {  // SDL's order of game-controller buttons
    a, b, x, y, back, guide, start, leftStick, rightStick, leftShoulder, rightShoulder,
    dpadUp, dpadDown, dpadLeft, dpadRight
};
enum class PadAxis { leftX, leftY, rightX, rightY, leftTrigger, rightTrigger };
inline const std::vector<PadButton> allPadButtons{
    PadButton::a, PadButton::b, PadButton::x, PadButton::y, PadButton::back, PadButton::guide, PadButton::start,
    PadButton::leftStick, PadButton::rightStick, PadButton::leftShoulder, PadButton::rightShoulder,
    PadButton::dpadUp, PadButton::dpadDown, PadButton::dpadLeft, PadButton::dpadRight};
inline const std::vector<PadAxis> allPadAxes{PadAxis::leftX,  PadAxis::leftY,       PadAxis::rightX,
                                             PadAxis::rightY, PadAxis::leftTrigger, PadAxis::rightTrigger};
// Plugs in a controller that has just these buttons and axes; returns its
// handle, or -1 when SDL has no virtual joysticks. Sticks take -32768 to
// 32767, triggers 0 (at rest) to 32767.
int plugController(const std::vector<PadButton>& buttons = allPadButtons,
                   const std::vector<PadAxis>& axes = allPadAxes);
void unplugController(int controller);
void padButton(int controller, PadButton button, bool down);
void padAxis(int controller, PadAxis axis, int value);
// The controllers the game has closed since start(), one entry a close, in
// order: each as it is pulled out, and at stop() those still plugged in.
// Kept through stop(), so that a test can see what stop() closed.
std::vector<int> closedControllers();

// The back buffer as 32-bit ARGB, 800 x 600, row after row (in a window
// with an accelerated renderer, read back from it before the flip).
std::vector<uint32_t> readScreen();
uint32_t screenPixel(int x, int y);
// Writes the back buffer as a binary PPM image.
bool saveScreen(const std::string& path);

// Bytes the audio device has been handed since its first sound started
// (the silence it plays before that not counted).
uint64_t soundBytesPlayed();

// The rate and channels the audio device was opened with; 0 and 0 with none.
struct SoundOutput {
    int rate = 0;
    int channels = 0;
};
SoundOutput soundOutput();

// Makes the next replaceFile() fail after the temporary file is written and
// before it is renamed over the old one, as a crash there would.
void failNextRename();
// Makes the next file write fail before it stores a byte, as a full disk
// would.
void failNextWrite();
}  // namespace headless

}  // namespace platform
