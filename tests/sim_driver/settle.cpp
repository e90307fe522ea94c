#include "settle.h"

#include "commands/task_runtime.h"
#include "platform/threads.h"

#include <chrono>

namespace ombrix::sim_driver {

namespace {

using namespace std::chrono_literals;

constexpr auto GIVE_UP = 20s;
// How long one look at the blocked threads may last before the loop's queue is looked at again: a thread
// that is still working may post a job and wait for it.
constexpr auto LOOK = 2ms;

// The program's own threads (background threads and timer threads alike) and the command layer's tasks.
int running()
{
    return platform::spawned_threads_running() + commands::tasks_in_flight();
}

} // namespace

void settle(platform::sim::SimSystem& system)
{
    auto& loop = system.sim_loop();
    auto& clock = system.sim_clock();
    const auto give_up = std::chrono::steady_clock::now() + GIVE_UP;
    while (!loop.closed() && std::chrono::steady_clock::now() < give_up) {
        if (loop.run_pending() > 0)
            continue;
        if (running() == 0)
            return;
        // Each running thread is blocked on the clock with nothing to do; a thread that entered or left the
        // clock meanwhile may have queued a job, so the queue is looked at again first.
        const bool blocked = clock.all_blocked(
            [](std::size_t blocked_threads) { return static_cast<int>(blocked_threads) >= running(); }, LOOK);
        if (blocked && loop.pending() == 0)
            return;
    }
}

} // namespace ombrix::sim_driver
