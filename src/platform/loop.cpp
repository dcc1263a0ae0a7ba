// The frame loop: natively a loop that waits for each tick; in the browser
// a callback of the page's display frames, since a page that blocks never
// shows anything.
#include <chrono>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "sdl_state.h"

namespace platform {

#ifdef __EMSCRIPTEN__

namespace {

// What a display frame may spend on background work beyond the game's own
// frame: a third of a 60 Hz display frame, so the page stays smooth while
// the music is decoded.
constexpr double workSliceMilliseconds = 5.5;
// What one task of start-up may take: a phone four times slower than this
// machine still keeps each of its tasks well under the 50 ms after which a
// page counts as unresponsive.
constexpr double startUpTaskMilliseconds = 10;

struct Loop {
    FrameTimer* timer = nullptr;
    std::function<bool()> frame;
    bool started = false;
};

void displayFrame(void* argument)
{
    Loop& loop = *static_cast<Loop*>(argument);
    // The records are read in the first frame: they must be in from the
    // page's storage before it runs.
    if (!detail::storageReady()) return;
    // Images made after start-up's steps have their textures put up
    // before the first frame too, a part in each display frame.
    if (!loop.started && !detail::uploadTexturesAhead(startUpTaskMilliseconds)) return;
    // The first frame runs at once, as natively; each later one at the
    // first display frame after a tick. A display faster than the timer
    // gets frames without a game frame; a slower one, or a hidden tab that
    // gets no display frames, loses ticks as the desktop's timer does after
    // a stall, while the clock flies every millisecond.
    if (loop.started) {
        if (!detail::tickPending(*loop.timer)) {
            detail::runWorkSlices(workSliceMilliseconds);
            return;
        }
        detail::takeTick(*loop.timer);
    }
    const bool first = !loop.started;
    loop.started = true;
    if (!loop.frame()) endProcess(0);
    flip();
    // The page covers the canvas with its progress until there is a picture.
    if (first) EM_ASM(if (typeof Module['onFirstFrame'] == 'function') Module['onFirstFrame']());
    // The page's count of game frames, for its benchmarks.
    EM_ASM(Module['gameFrames'] = (Module['gameFrames'] || 0) + 1);
    // The first picture is shown before any work beside the frames begins:
    // it is what the player waits for.
    if (!first) detail::runWorkSlices(workSliceMilliseconds);
}

}  // namespace

void runFrameLoop(FrameTimer& timer, const std::function<bool()>& frame)
{
    static Loop loop;
    loop.timer = &timer;
    loop.frame = frame;
    // 0 frames per second: the browser's own display frames drive it. The
    // page keeps running when main() unwinds.
    emscripten_set_main_loop_arg(displayFrame, &loop, 0, 1);
}

namespace {

struct Steps {
    std::vector<std::function<void()>> steps;
    size_t done = 0;
    std::function<void()> next;
};

void runSomeSteps(void* argument)
{
    using Clock = std::chrono::steady_clock;
    Steps& s = *static_cast<Steps*>(argument);
    const auto end = Clock::now() + std::chrono::duration<double, std::milli>(startUpTaskMilliseconds);
    while (s.done < s.steps.size()) {
        s.steps[s.done++]();
        if (Clock::now() >= end) break;
    }
    EM_ASM({ if (typeof Module['onStartUpProgress'] == 'function') Module['onStartUpProgress']($0); },
           static_cast<double>(s.done) / static_cast<double>(s.steps.size() + 1));
    // Once the window is open, the images' textures go up in the same way,
    // rather than all in the first frame.
    const double left = std::chrono::duration<double, std::milli>(end - Clock::now()).count();
    if (s.done < s.steps.size() || !detail::uploadTexturesAhead(left)) {
        emscripten_async_call(runSomeSteps, argument, 0);
        return;
    }
    s.steps.clear();
    std::exchange(s.next, nullptr)();
}

}  // namespace

void runSteps(std::vector<std::function<void()>> steps, const std::function<void()>& next)
{
    static Steps s;
    s = Steps{std::move(steps), 0, next};
    // The page shows what it has (the progress bar) before the first step.
    emscripten_async_call(runSomeSteps, &s, 0);
    emscripten_exit_with_live_runtime();
}

#else

void runFrameLoop(FrameTimer& timer, const std::function<bool()>& frame)
{
    while (frame()) {
        waitTimer(timer);
        flip();
    }
}

void runSteps(std::vector<std::function<void()>> steps, const std::function<void()>& next)
{
    for (const auto& step : steps) step();
    next();
}

#endif

}  // namespace platform
