// The frame loop: natively a loop that waits for each tick; in the browser
// a callback of the page's display frames, since a page that blocks never
// shows anything.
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

#else

void runFrameLoop(FrameTimer& timer, const std::function<bool()>& frame)
{
    while (frame()) {
        waitTimer(timer);
        flip();
    }
}

#endif

}  // namespace platform
