/*
 * Keeps the taskbar bar in step with the running downloads without redrawing on each change.
 * update_taskbar_progress sums the list into a state and either posts it at once or leaves it in
 * taskbar_pending, for a thread that applies it when TASKBAR_PACE has passed since the last one
 * shown. taskbar_shown holds the state last posted, so an equal bar is not posted again. The
 * drawing itself happens on the application loop.
 */
#include "downloads/taskbar_progress.h"

#include "base/log.h"
#include "platform/taskbar.h"
#include "shell/app.h"
#include "shell/background_thread.h"

#include <algorithm>
#include <vector>

namespace ombrix {

namespace {

// Lies outside the kinds 0, 1 and 2 that taskbar_state produces.
constexpr std::uint8_t NOTHING_PENDING = 255;

void post_taskbar_progress(App& app, TaskbarState state)
{
    (void)app.loop().post([&app, state] {
        auto* taskbar = app.system().taskbar();
        if (taskbar == nullptr || !app.system().window(MAIN_WINDOW_LABEL))
            return;
        (void)taskbar->set_progress(MAIN_WINDOW_LABEL, static_cast<platform::ProgressKind>(state.kind), state.value);
    });
}

void apply_pending_taskbar_progress(App& app)
{
    auto& shared = app.shared();
    std::uint8_t kind = NOTHING_PENDING;
    int value = 0;
    {
        std::lock_guard pending(shared.taskbar_pending.mutex);
        kind = std::exchange(shared.taskbar_pending.kind, NOTHING_PENDING);
        value = shared.taskbar_pending.value;
    }
    if (kind == NOTHING_PENDING)
        return;
    // The pending mutex is already released here: update_taskbar_progress locks shown before
    // pending, and holding them in the opposite order could deadlock.
    TaskbarState next{kind, value};
    {
        std::lock_guard shown(shared.taskbar_shown.mutex);
        if (same_bar(next, {shared.taskbar_shown.kind, shared.taskbar_shown.value}))
            return;
        shared.taskbar_shown.kind = next.kind;
        shared.taskbar_shown.value = next.value;
        shared.taskbar_shown.at = app.clock().monotonic();
    }
    post_taskbar_progress(app, next);
}

} // namespace

// For {50, 100} and {25, 300} this gives 75 * 100 / 400 = 18, rounded down. One download of size 0
// makes the whole bar kind 1, without a value. The 128-bit sums keep the multiplication by 100
// from overflowing, and min holds the result at 100 or below.
TaskbarState taskbar_state(std::span<const std::pair<std::uint64_t, std::uint64_t>> running)
{
    if (running.empty())
        return {0, 0};
    unsigned __int128 done = 0;
    unsigned __int128 total = 0;
    for (auto [received, size] : running) {
        if (size == 0)
            return {1, 0};
        done += std::min(received, size);
        total += size;
    }
    return {2, static_cast<int>(done * 100 / total)};
}

bool same_bar(TaskbarState a, TaskbarState b)
{
    return a.kind == b.kind && (a.kind != 2 || a.value == b.value);
}

void update_taskbar_progress(App& app)
{
    auto& shared = app.shared();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> running;
    {
        auto guard = shared.lock();
        for (const auto& d : shared.downloads)
            if (d.state == DOWNLOAD_ACTIVE)
                running.emplace_back(d.received, d.total);
    }
    const TaskbarState next = taskbar_state(running);
    const auto now = app.clock().monotonic();

    std::unique_lock shown(shared.taskbar_shown.mutex);
    std::unique_lock pending(shared.taskbar_pending.mutex);
    auto& s = shared.taskbar_shown;
    // Only a bar shown less than TASKBAR_PACE ago makes a change wait; the first bar and the end
    // of the last download don't.
    const bool at_once = !s.at || running.empty() || s.kind == 0 || now - *s.at >= TASKBAR_PACE;
    if (at_once) {
        // A thread still asleep then finds nothing pending and leaves without posting an older
        // state.
        shared.taskbar_pending.kind = NOTHING_PENDING;
        if (same_bar(next, {s.kind, s.value}))
            return;
        s.kind = next.kind;
        s.value = next.value;
        s.at = now;
        pending.unlock();
        shown.unlock();
        post_taskbar_progress(app, next);
        return;
    }
    if (same_bar(next, {s.kind, s.value})) {
        shared.taskbar_pending.kind = NOTHING_PENDING;
        return;
    }
    // A pending change already has a thread on its way, so only its values are replaced: 41, 42,
    // 43 within one pace end as 43.
    const bool waiting = shared.taskbar_pending.kind != NOTHING_PENDING;
    shared.taskbar_pending.kind = next.kind;
    shared.taskbar_pending.value = next.value;
    if (waiting)
        return;
    const auto due = *s.at + TASKBAR_PACE;
    pending.unlock();
    shown.unlock();
    // The end is fixed here: a thread that starts late still applies the change when it is due.
    auto started = start_background_thread("taskbar progress", [&app, due] {
        if (auto rest = due - app.clock().monotonic(); rest > platform::Clock::Duration::zero())
            app.clock().sleep_for(rest);
        apply_pending_taskbar_progress(app);
    });
    if (!started) {
        // Nothing would ever apply it: the next change decides again.
        std::lock_guard again(shared.taskbar_pending.mutex);
        shared.taskbar_pending.kind = NOTHING_PENDING;
        log_line("download: couldn't start the taskbar progress thread");
    }
}

} // namespace ombrix
