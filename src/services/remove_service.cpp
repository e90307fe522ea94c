/*
 * Removes a service on a background thread: its view is put to sleep, the service leaves the saved
 * state, then its records, downloads and icon go, and its data store comes last because an open
 * view would hold it. The state lock is taken for short stretches and released before pages or
 * files are touched. Work that belongs to other parts is passed in as a set of steps. At quit just
 * the state change and the key push are done.
 */
#include "services/remove_service.h"

#include "base/log.h"
#include "bridge/notify_icon.h"
#include "bridge/page_call.h"
#include "bridge/recent_notifications.h"
#include "services/data_stores.h"
#include "services/housekeeping.h"
#include "services/page_events.h"
#include "services/runtime_records.h"
#include "services/service_restart.h"
#include "services/sleep.h"
#include "services/status_sender.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "state/service_removal.h"

#include "downloads/service_downloads.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

RemovalSteps removal_steps()
{
    RemovalSteps steps;
    steps.push_keys_to_pages = [](App& app) { push_keys_to_pages(app); };
    steps.forget_service_notifications = [](App& app, const std::string& id) {
        forget_service_notifications(app, id);
    };
    steps.discard_waiting_downloads = [](App& app, const std::string& id) { discard_waiting_downloads(app, id); };
    steps.forget_service_downloads = [](App& app, const std::string& id) { forget_service_downloads(app, id, true); };
    steps.delete_notify_icon = [](App& app, const std::string& id) { delete_notify_icon(app, id); };
    return steps;
}

// Needs the state lock held. The key is looked up first, because the service can no longer be
// found after the removal. A save is requested even if the id was unknown.
RemovedFromState remove_from_state(Shared& shared, const std::string& id)
{
    RemovedFromState removed;
    if (const Service* service = find_service(shared.state.services, id))
        removed.had_key = service->key.has_value();
    removed.existed = remove_service_from_state(shared.state, shared.held_removals, id);
    shared.request_save();
    return removed;
}

// Takes the lock itself, so the caller must not hold it. An id left on the memory-held list could
// have the service loaded again while it is being removed.
void clear_memory_holds(App& app, const std::string& id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    std::erase(shared.memory_slept, id);
    std::erase(shared.memory_deferred, id);
    std::erase(shared.keep_awake_queue, id);
}

void remove_service_task(App& app, const std::string& id, const RemovalSteps& steps)
{
    auto& shared = app.shared();
    clear_memory_holds(app, id);
    (void)sleep_service(app, id, SleepMode::force);

    RemovedFromState removed;
    {
        auto guard = shared.lock();
        removed = remove_from_state(shared, id);
    }
    if (removed.had_key)
        steps.push_keys_to_pages(app);
    if (removed.existed)
        steps.forget_service_notifications(app, id);

    {
        auto guard = shared.lock();
        remove_runtime_entry(shared.runtimes, id);
        // Drops the address of the service's own view and those of its popups. The label is
        // compared whole, so removing "a" leaves "svc-ab" alone.
        std::erase_if(shared.page_addresses, [&](const auto& entry) {
            return entry.first == "svc-" + id || is_popup_of(entry.first, id);
        });
    }
    clear_page_selection(id);
    mark_icon_cache_dirty(app);

    steps.discard_waiting_downloads(app, id);
    steps.forget_service_downloads(app, id);
    steps.delete_notify_icon(app, id);

    // False when the id was already gone, for instance on a second removal; the store is then left
    // to the first one.
    if (removed.existed) {
        // A view still being built would hold the store open; a build that outlasts the wait is left to
        // the retries.
        for (int poll = 0; poll < BUILD_WAIT_POLLS && is_view_building(app, id); ++poll)
            app.clock().sleep_for(BUILD_WAIT_POLL);
        if (!remove_data_store(app, id)) {
            // The thread gets its own copy of the id, as it can outlive this call.
            auto started = start_background_thread("store-retry", [&app, id] { retry_remove_data_store(app, id); });
            if (!started)
                log_line(fmt::format("session of {} not deleted yet ({}); retrying next launch", id, started.error()));
        }
    }
    refresh_badges(app);
}

// Leaves the view, the records and the data store as they are.
void commit_removal_at_quit(App& app, const std::string& service_id)
{
    RemovedFromState removed;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        removed = remove_from_state(shared, service_id);
    }
    // A quit that does not happen after all (an update that fails to install) leaves the pages running:
    // they must not keep a key that opens a service that is gone.
    if (removed.had_key)
        push_keys_to_pages(app);
}

void spawn_remove_service_task(App& app, std::string service_id)
{
    // The id moves into the thread body, which outlives this call. If no thread starts, nothing
    // has been removed yet and the service stays in the state.
    auto started = start_background_thread("remove-service", [&app, id = std::move(service_id)] {
        remove_service_task(app, id, removal_steps());
    });
    if (!started)
        log_line(fmt::format("could not start the removal of a service: {}", started.error()));
}

} // namespace ombrix
