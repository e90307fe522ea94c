/*
 * Fills a shared queue with the services to load at start and works it off from the front. The
 * state lock is held only for short looks at the queue and the services, never across a load or a
 * wait, so other code can change both in between. For that reason an id stays at the front while
 * it loads, and pop_keep_awake_queue then tells whether it was still there. The loop ends when the
 * queue is empty or memory is no longer at its normal level.
 */
#include "services/keep_awake_loader.h"

#include "base/log.h"
#include "services/recovery.h"
#include "services/runtime_records.h"
#include "services/sleep.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "shell/start_flags.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

constexpr auto LOAD_POLL = 50ms;

bool named(const std::vector<std::string>& wake, const std::string& id)
{
    return std::ranges::find(wake, id) != wake.end();
}

// A service without a record, or with a failed load, counts as done, so that it does not hold up
// the queue for the whole limit.
bool still_loading(App& app, const std::string& id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto* record = runtime_entry(shared.runtimes, id);
    return record && record->status == ViewState::loading && record->failed_loads == 0;
}

} // namespace

bool wants_keep_awake_load(const std::vector<std::string>& wake, const std::optional<std::string>& excluded,
                           const Service& service)
{
    return service.enabled && (service.keep_awake || named(wake, service.id)) &&
           !(excluded && *excluded == service.id);
}

bool pop_keep_awake_queue(App& app, const std::string& id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto& queue = shared.keep_awake_queue;
    // The empty check has to come first, since front() on an empty vector is undefined.
    if (queue.empty() || queue.front() != id)
        return true;
    queue.erase(queue.begin());
    return false;
}

bool keep_awake_queue_busy(App&, const Shared& shared)
{
    return !shared.keep_awake_queue.empty();
}

// Whether the window starts hidden does not matter here: the active service is loaded all the same, so
// that it is ready when the window is shown.
void load_keep_awake_services(App& app, StartFlags flags, bool)
{
    auto& shared = app.shared();
    const bool restarted = args_contain(app.args(), "--restarted");
    const auto& wake = flags.wake;
    std::optional<std::string> first;
    {
        auto guard = shared.lock();
        const auto& active = shared.state.active_service;
        const Service* service = active ? find_service(shared.state.services, *active) : nullptr;
        if (service && service->enabled) {
            // After a restart the active service is not opened here but left for window_back to
            // wake. `first` then stays empty, so an active service that is also keep-awake joins
            // the queue like the others.
            shared.housekeeping.wake_on_window_back = restarted;
            if (!restarted)
                first = *active;
        } else {
            shared.housekeeping.wake_on_window_back = false;
        }
        // Cleared and refilled under one hold of the lock, so keep_awake_queue_busy cannot see a
        // half-built queue.
        shared.keep_awake_queue.clear();
        for (const auto& s : shared.state.services)
            if (wants_keep_awake_load(wake, first, s))
                shared.keep_awake_queue.push_back(s.id);
    }
    std::optional<std::string> previous;
    if (first) {
        if (auto opened = open_service(app, *first, true); opened)
            previous = first;
        else
            log_line(fmt::format("could not load {}: {}", *first, opened.error()));
    }
    auto& clock = app.clock();
    // The first load that outlasts 6 s cuts the limit to 1.2 s for all later ones. Three stuck
    // loads in a row thus cost about 6 + 1.2 + 1.2 = 8.4 s of waiting.
    platform::Clock::Duration limit = KEEP_AWAKE_WAIT;
    for (;;) {
        {
            // Looked at before the wait, so that nothing waits for the last load.
            auto guard = shared.lock();
            if (shared.keep_awake_queue.empty())
                return;
        }
        if (previous) {
            auto started = clock.monotonic();
            while (still_loading(app, *previous)) {
                if (clock.monotonic() - started >= limit) {
                    limit = KEEP_AWAKE_WAIT_CUT;
                    break;
                }
                clock.sleep_for(LOAD_POLL);
            }
        }
        if (memory_level(app) != MemoryLevel::normal) {
            std::vector<std::string> rest;
            {
                auto guard = shared.lock();
                // The ids leave the queue and join the deferred list under one hold of the lock,
                // so none is lost between the two.
                rest = std::exchange(shared.keep_awake_queue, {});
                for (const auto& id : rest)
                    shared.memory_deferred.push_back(id);
            }
            // The queue may have been emptied during the wait, and then there is no front to name.
            if (!rest.empty())
                log_line(fmt::format(
                    "memory is low: keep-awake services from {} on load when opened or once memory recovers",
                    rest.front()));
            return;
        }
        std::string id;
        bool load = false;
        {
            auto guard = shared.lock();
            if (shared.keep_awake_queue.empty())
                return;
            id = shared.keep_awake_queue.front();
            // Decided afresh, because the service may have been removed, disabled or taken off
            // keep-awake since the queue was built.
            const Service* service = find_service(shared.state.services, id);
            load = service && service->enabled && (service->keep_awake || named(wake, id));
        }
        // Forgotten here, so that a skipped or failed service is not waited for in the next round.
        previous.reset();
        if (!load) {
            (void)pop_keep_awake_queue(app, id);
            continue;
        }
        auto loaded = load_service_view(app, id);
        if (!loaded)
            report_background_load_failure(app, id, loaded.error());
        // Popped after a failure too, or the loop would try the same service for ever. If the id
        // was taken out during the load, the new view is put back to sleep.
        bool changed = pop_keep_awake_queue(app, id);
        if (loaded && changed)
            (void)sleep_service(app, id, SleepMode::background);
        else if (loaded)
            previous = id;
    }
}

} // namespace ombrix
