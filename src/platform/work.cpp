// Work beside the frames: on the machine's other cores where it has
// threads, in slices between the frames in the browser, which has none
// (a thread there aborts the program, and waiting for one hangs it).
#include <chrono>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sdl_state.h"

namespace platform {

using detail::state;

namespace {

struct Pending {
    std::function<bool()> step;
    std::function<void()> then;  // browser: called after the last slice
    std::thread thread;          // natively: the steps' own thread
    bool done = false;
};

// Work is started a few times per run of the program and never freed, so a
// Work's id stays an index here.
std::vector<std::unique_ptr<Pending>>& pending()
{
    static std::vector<std::unique_ptr<Pending>> all;
    return all;
}

Pending* find(Work work)
{
    auto& all = pending();
    return work.id >= 0 && work.id < static_cast<int>(all.size()) ? all[static_cast<size_t>(work.id)].get() : nullptr;
}

void finish(Pending& p)
{
    while (!p.done) p.done = p.step();
}

}  // namespace

#ifdef __EMSCRIPTEN__

void runParts(int count, const std::function<void(int part)>& part)
{
    for (int i = 0; i < count; ++i) part(i);
}

Work startWork(std::function<bool()> step)
{
    auto p = std::make_unique<Pending>();
    p->step = std::move(step);
    pending().push_back(std::move(p));
    return Work{static_cast<int>(pending().size()) - 1};
}

void whenDone(Work work, std::function<void()> then)
{
    Pending* p = find(work);
    if (p == nullptr) return;
    // Headless there is no page to keep responsive, and a test wants the
    // outcome before its first frame, as natively.
    if (state().driver == Driver::headless) finish(*p);
    if (p->done) {
        then();
        return;
    }
    p->then = std::move(then);
}

void detail::runWorkSlices(double milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double, std::milli>(milliseconds);
    for (auto& p : pending()) {
        while (!p->done && Clock::now() < end) p->done = p->step();
        if (!p->done) return;
        if (p->then) std::exchange(p->then, nullptr)();
    }
}

#else

void runParts(int count, const std::function<void(int part)>& part)
{
    std::vector<std::thread> helpers;
    for (int i = 1; i < count; ++i) {
        try {
            helpers.emplace_back(part, i);
        } catch (const std::system_error&) {
            part(i);  // no thread to be had: this one takes the part
        }
    }
    if (count > 0) part(0);
    for (std::thread& helper : helpers) helper.join();
}

Work startWork(std::function<bool()> step)
{
    auto p = std::make_unique<Pending>();
    p->step = std::move(step);
    try {
        Pending* raw = p.get();
        p->thread = std::thread([raw] { finish(*raw); });
    } catch (const std::system_error&) {
        // No second thread: whenDone runs the steps on this one.
    }
    pending().push_back(std::move(p));
    return Work{static_cast<int>(pending().size()) - 1};
}

void whenDone(Work work, std::function<void()> then)
{
    Pending* p = find(work);
    if (p == nullptr) return;
    if (p->thread.joinable()) p->thread.join();
    finish(*p);
    then();
}

void detail::runWorkSlices(double) {}

#endif

}  // namespace platform
