/*
 * Decides on each tick which services to put to sleep, and brings keep-awake services back once
 * memory has recovered. decide_sleeps works on the shared state with its lock held and returns a
 * plain SleepDecision; carry_out_sleeps then acts on it without the lock, so the state may have
 * moved on in between. The held lists, the count of fine ticks and the recovery times live in
 * Shared and link one tick to the next.
 */
#include "services/memory_relief.h"

#include "base/log.h"
#include "services/recovery.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

// How long a reload is remembered. A service that must sleep for memory again within this time is
// not put on the held list, so it is not reloaded from there a second time.
constexpr auto RECOVERY_REMEMBERED = 600s;
constexpr auto LOW_RELIEF_EVERY = 60s;
constexpr auto CRITICAL_RELIEF_EVERY = 10s;
constexpr std::uint32_t FINE_TICKS_BEFORE_RELOAD = 3;
constexpr std::uint64_t MIB = 1ULL << 20;

bool contains(const std::vector<std::string>& ids, std::string_view id)
{
    return std::ranges::find(ids, id) != ids.end();
}

bool held_for_memory(const Shared& shared, std::string_view id)
{
    return contains(shared.memory_slept, id) || contains(shared.memory_deferred, id);
}

// Both levels measure from the same last relief: after one at 0 s, critical memory may act again
// at 10 s, low memory only at 60 s. With no relief yet, either acts at once.
ReliefMode relief_mode(const Shared& shared, MemoryLevel level, platform::Clock::Instant now)
{
    const auto& last = shared.housekeeping.last_memory_relief;
    switch (level) {
    case MemoryLevel::normal:
        return ReliefMode::none;
    case MemoryLevel::low:
        return !last || now - *last >= LOW_RELIEF_EVERY ? ReliefMode::low : ReliefMode::none;
    case MemoryLevel::critical:
        return !last || now - *last >= CRITICAL_RELIEF_EVERY ? ReliefMode::critical : ReliefMode::none;
    }
    return ReliefMode::none;
}

} // namespace

void forget_old_recoveries(std::map<std::string, platform::Clock::Instant, std::less<>>& recovery_times,
                           platform::Clock::Instant now)
{
    std::erase_if(recovery_times, [now](const auto& entry) { return now - entry.second >= RECOVERY_REMEMBERED; });
}

std::optional<std::string> take_first_id(std::vector<std::string>& ids)
{
    if (ids.empty())
        return std::nullopt;
    std::string first = std::move(ids.front());
    ids.erase(ids.begin());
    return first;
}

// Runs the hibernation rules without relief first, so that whatever the relief pass adds can be
// told apart as extras. The order below matters: new holds are recorded before the lists are
// pruned, and a reload is picked from the pruned lists.
SleepDecision decide_sleeps(App& app, Shared& shared, MemoryLevel level, const TickTimes& times)
{
    auto& hk = shared.housekeeping;
    auto mode = relief_mode(shared, level, times.now);
    auto normal = hibernation_pass(app, shared, ReliefMode::none, times);
    SleepDecision d;
    d.active = shared.state.active_service;
    d.sleep = mode == ReliefMode::none ? normal : hibernation_pass(app, shared, mode, times);
    for (const auto& id : d.sleep)
        if (!contains(normal, id))
            d.extras.push_back(id);

    forget_old_recoveries(hk.recovery_times, times.now);
    if (!d.extras.empty()) {
        // The interval starts only when relief really found an extra service, so a pass that adds
        // nothing does not delay the next attempt.
        hk.last_memory_relief = times.now;
        for (const auto& id : d.extras) {
            const Service* service = find_service(shared.state.services, id);
            if (!service || !service->keep_awake || held_for_memory(shared, id))
                continue;
            // Reloaded after low memory a short while ago: holding it again would only repeat the cycle.
            if (!hk.recovery_times.contains(id))
                shared.memory_slept.push_back(id);
        }
    }

    if (level == MemoryLevel::normal) {
        // Stops at the maximum, since wrapping round to 0 would look like memory had just been
        // short.
        if (hk.memory_fine_ticks < std::numeric_limits<std::uint32_t>::max())
            ++hk.memory_fine_ticks;
    } else {
        hk.memory_fine_ticks = 0;
    }

    // A held service no longer needs a reload from here once it is active, gone, disabled or not
    // keep-awake. This also removes an active service that was added a few lines above.
    auto drop = [&](const std::string& id) {
        if (shared.state.active_service && *shared.state.active_service == id)
            return true;
        const Service* service = find_service(shared.state.services, id);
        return !service || !service->enabled || !service->keep_awake;
    };
    std::erase_if(shared.memory_slept, drop);
    std::erase_if(shared.memory_deferred, drop);

    // At most one reload per tick, with memory_slept served before memory_deferred. With two
    // services held, the first is chosen on the third fine tick and the second on the sixth,
    // because the count restarts after a choice.
    while (hk.memory_fine_ticks >= FINE_TICKS_BEFORE_RELOAD) {
        auto id = take_first_id(shared.memory_slept);
        if (!id)
            id = take_first_id(shared.memory_deferred);
        if (!id)
            break;
        // Already loaded by other means: its id has left the list, and the next one is tried
        // without spending the fine ticks.
        if (auto it = shared.runtimes.find(*id); it != shared.runtimes.end() && it->second.loaded())
            continue;
        hk.memory_fine_ticks = 0;
        hk.recovery_times[*id] = times.now;
        d.reload = *id;
        break;
    }

    if (d.active && contains(d.sleep, *d.active))
        hk.wake_on_window_back = true;
    return d;
}

void carry_out_sleeps(App& app, const SleepDecision& decision)
{
    auto& shared = app.shared();
    for (const auto& id : decision.sleep) {
        bool active = decision.active && *decision.active == id;
        if (contains(decision.extras, id)) {
            bool held = false;
            {
                auto guard = shared.lock();
                // Looked up again under the lock because the decision does not carry it; the
                // result only picks the wording of the log line.
                held = held_for_memory(shared, id);
            }
            auto figures = memory_figures_text(app);
            if (held)
                log_line(fmt::format("memory is critically low ({}): hibernating keep-awake {} until it recovers",
                                     figures, id));
            else
                log_line(fmt::format("memory is low ({}): hibernating {}", figures, id));
        } else if (active) {
            log_line(fmt::format("window put away past the timeout: hibernating {}", id));
        }
        // A refusal (a running download, a service that woke meanwhile) leaves it for the next tick.
        (void)sleep_service(app, id, active ? SleepMode::put_away : SleepMode::background);
    }
    if (decision.reload) {
        const std::string& id = *decision.reload;
        log_line(fmt::format("memory has recovered: loading keep-awake {} again", id));
        // The thread gets its own copy of the id, since the decision may be gone before it runs.
        // The app is held by reference and has to outlive the thread.
        if (auto started = start_background_thread("", [&app, id] { load_in_background(app, id); }); !started)
            report_background_load_failure(app, id, started.error());
    }
}

void load_in_background(App& app, std::string service_id)
{
    if (auto loaded = load_service_view(app, service_id); !loaded)
        report_background_load_failure(app, service_id, loaded.error());
}

// The two halves come from separate readings, and each can fail alone: a failed second one just
// leaves out the commit part. Division by MIB rounds down, so 1.9 MiB reads as 1.
std::string memory_figures_text(App& app)
{
    auto first = memory_status(app);
    std::string text = first ? fmt::format("{} of {} MiB available", first->available_physical / MIB,
                                           first->total_physical / MIB)
                             : std::string("figures unreadable");
    if (auto second = memory_status(app))
        text += fmt::format("; commit {} of {} MiB free", second->available_commit / MIB, second->total_commit / MIB);
    return text;
}

} // namespace ombrix
