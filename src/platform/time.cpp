// The millisecond clock and the frame timer.
#include <ctime>

#include "sdl_state.h"

namespace platform {

using detail::state;

bool detail::onVirtualClock()
{
    return (state().driver == Driver::headless && !state().headlessOnRealClock) || state().windowOnVirtualClock;
}

uint32_t millisecs()
{
    if (detail::onVirtualClock()) return state().virtualClock;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds since the system started, kept to 32 bits: it wraps
    // after about 49.7 days, and every difference is taken modulo 2^32.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u) +
           state().realClockShift;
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
