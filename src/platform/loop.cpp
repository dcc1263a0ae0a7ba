// The frame loop: natively a loop that waits for each tick; in the browser
// a callback of the page's display frames, since a page that blocks never
// shows anything.
#include <cstdint>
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
    // before the first frame too, a few bands in each display frame.
    if (!loop.started && !detail::uploadTexturesAhead(4)) return;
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
    if (first) {
        EM_ASM(if (typeof Module['onFirstFrame'] == 'function') Module['onFirstFrame']());
        detail::afterFirstPicture();
    }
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
    std::vector<std::function<bool()>> steps;
    size_t done = 0;
    std::function<void()> next;
};

// Calls step(argument) in a task of its own, as soon as the browser has
// done what waits (a picture due, input); unlike a timeout, without the
// wait of some milliseconds that browsers add to a chain of them.
EM_JS(void, callInNextTask, (int step, void* argument), {
    var channel = new MessageChannel();
    channel.port1.onmessage = function() {
        channel.port1.close();
        callUserCallback(function() { getWasmTableEntry(step)(argument); });
    };
    channel.port2.postMessage(0);
});

void inNextTask(void (*step)(void*), void* argument)
{
    // A function's address in WebAssembly is its index in the table.
    callInNextTask(static_cast<int>(reinterpret_cast<intptr_t>(step)), argument);
}

// One step, or one band of a texture, per task: each is a few milliseconds
// of work on this machine, so a task stays short on a CPU several times
// slower too, whatever clock it is measured by.
void runOneStep(void* argument)
{
    Steps& s = *static_cast<Steps*>(argument);
    if (s.done < s.steps.size()) {
        // A step that must wait is asked again a little later, not at
        // once, which would keep the page busy with asking.
        if (!s.steps[s.done]()) {
            emscripten_async_call(runOneStep, argument, 10);
            return;
        }
        ++s.done;
        EM_ASM({ if (typeof Module['onStartUpProgress'] == 'function') Module['onStartUpProgress']($0); },
               static_cast<double>(s.done) / static_cast<double>(s.steps.size() + 1));
        inNextTask(runOneStep, argument);
        return;
    }
    // Once the window is open, the images' textures go up in the same way,
    // rather than all in the first frame.
    if (!detail::uploadTexturesAhead(1)) {
        inNextTask(runOneStep, argument);
        return;
    }
    s.steps.clear();
    std::exchange(s.next, nullptr)();
}

}  // namespace

bool graphicsReady()
{
    // The page says false while it makes its graphics ready; a page that
    // says nothing has nothing to wait for.
    return EM_ASM_INT(return Module['qvGraphicsReady'] === false ? 0 : 1;) != 0;
}

void runSteps(std::vector<std::function<bool()>> steps, const std::function<void()>& next)
{
    static Steps s;
    s = Steps{std::move(steps), 0, next};
    // The page shows what it has (the progress bar) before the first step.
    inNextTask(runOneStep, &s);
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

bool graphicsReady() { return true; }

void runSteps(std::vector<std::function<bool()>> steps, const std::function<void()>& next)
{
    for (const auto& step : steps)
        while (!step()) {
        }
    next();
}

#endif

}  // namespace platform
