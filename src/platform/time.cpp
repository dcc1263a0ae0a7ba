// The millisecond clock and the frame timer.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <ctime>

#include "sdl_state.h"

namespace platform {

using detail::state;

#ifdef __EMSCRIPTEN__
namespace {

// In the page, the time the page spends hidden does not pass for the game.
// A hidden page gets no frames at all: a phone put away mid-run (a call,
// another app, the screen locked) would otherwise fly the whole absence in
// the first frame back, unattended. So the game's clock stands still from
// the moment the page is hidden until it is shown again, and goes on from
// there. A stall while the page is shown (a busy machine, a slow frame) is
// still flown, every millisecond. The clock is the one Emscripten's own
// reads, performance.now(), less the time spent hidden. The page's going
// away is caught as it happens; its coming back also at the next reading,
// should the browser not say so.
EM_JS(double, pageClock, (), {
    var clock = Module['qvClock'];
    if (!clock) {
        clock = Module['qvClock'] = {away: 0, hiddenSince: null, follow: function() {}};
        if (typeof document == 'object') {
            clock.follow = function() {
                var now = performance.now();
                if (document.visibilityState == 'hidden') {
                    if (clock.hiddenSince === null) clock.hiddenSince = now;
                } else if (clock.hiddenSince !== null) {
                    clock.away += now - clock.hiddenSince;
                    clock.hiddenSince = null;
                }
            };
            document.addEventListener('visibilitychange', clock.follow);
        }
    }
    clock.follow();
    return (clock.hiddenSince === null ? performance.now() : clock.hiddenSince) - clock.away;
});

uint64_t systemMilliseconds() { return static_cast<uint64_t>(pageClock()); }

}  // namespace
#else
namespace {

// Milliseconds since the system started.
uint64_t systemMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace
#endif

bool detail::onVirtualClock()
{
    return (state().driver == Driver::headless && !state().headlessOnRealClock) || state().windowOnVirtualClock;
}

uint32_t millisecs()
{
    if (detail::onVirtualClock()) return state().virtualClock;
    // Kept to 32 bits: it wraps after about 49.7 days, and every difference
    // is taken modulo 2^32.
    return static_cast<uint32_t>(systemMilliseconds()) + state().realClockShift;
}

FrameTimer createTimer(int hertz)
{
    FrameTimer timer;
    timer.period = hertz > 0 ? static_cast<uint32_t>(1000 / hertz) : 1000u;
    if (timer.period == 0) timer.period = 1;
    timer.deadline = millisecs() + timer.period;
    return timer;
}

namespace {

int32_t untilDeadline(const FrameTimer& timer) { return static_cast<int32_t>(timer.deadline - millisecs()); }

// Sleeps until the deadline while handling window events as they come.
void waitUntil(const FrameTimer& timer)
{
    auto& s = state();
    if (detail::onVirtualClock()) {
        pumpEvents();
        s.virtualClock = timer.deadline;
        return;
    }
    for (int32_t remaining = untilDeadline(timer); remaining > 0; remaining = untilDeadline(timer)) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, remaining)) detail::handleEvent(event);
    }
}

}  // namespace

bool detail::tickPending(const FrameTimer& timer) { return untilDeadline(timer) <= 0; }

// The deadline is absolute and moves by whole periods, so the ticks keep a
// 16 ms grid; a repeating timer re-armed after each tick drifts to 17 ms.
void detail::takeTick(FrameTimer& timer)
{
    const uint32_t late = millisecs() - timer.deadline;
    // Consume the pending tick and every one missed behind it.
    timer.deadline += timer.period * (late / timer.period + 1);
}

void waitTimer(FrameTimer& timer)
{
    if (!detail::tickPending(timer)) waitUntil(timer);
    detail::takeTick(timer);
}

void headless::setClock(uint32_t now) { state().virtualClock = now; }
void headless::advanceClock(uint32_t milliseconds) { state().virtualClock += milliseconds; }
void headless::putWindowOnVirtualClock(bool on) { state().windowOnVirtualClock = on; }

void headless::putOnRealClock(uint32_t shift)
{
    state().headlessOnRealClock = true;
    state().realClockShift = shift;
}

}  // namespace platform
