/*
 * Saves an edited service and brings the running application into line with it. update_service
 * moves the work to a blocking thread; apply_service_update validates the record, stores it under
 * the shared lock, then compares the copies from before and after to choose the follow-up steps.
 * Those steps run with the lock released, and a failure in one of them does not undo the save.
 * Decisions that need only the state are kept in functions without side effects on the views.
 */
#include "commands/update_service.h"

#include "base/log.h"
#include "bridge/page_call.h"
#include "bridge/recent_notifications.h"
#include "commands/area_calls.h"
#include "commands/command_layer.h"
#include "commands/task_runtime.h"
#include "services/housekeeping.h"
#include "services/status_sender.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/shortcut_keys.h"
#include "state/validators.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <thread>

namespace ombrix::commands {

namespace {

std::string view_label(std::string_view id)
{
    return fmt::format("svc-{}", id);
}

// An unset switch counts as off, and a private service gets no developer tools even when its
// switch is on.
bool devtools_wanted(const Service& service)
{
    return service.devtools == true && !service.is_private;
}

bool turns_private(const StoredUpdate& change)
{
    return !change.before.is_private && change.after.is_private;
}

// The live record's page address and icon belong to the page the service showed before.
void forget_page_address(App& app, AreaCalls& areas, const std::string& id)
{
    bool had_record = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (auto it = shared.runtimes.find(id); it != shared.runtimes.end()) {
            it->second.url.clear();
            it->second.favicon.reset();
            had_record = true;
        }
    }
    // The calls from here on come after the lock's scope has ended. A service without a live
    // record had no address or icon to drop, so only the title refresh is asked for.
    if (had_record)
        mark_icon_cache_dirty(app);
    areas.schedule_title_refresh(app);
    if (had_record)
        emit_status_throttled(app, id);
}

// Closes the developer tools of the views that may no longer have them, then rebuilds those views one
// after another on a thread of their own; the answer does not wait for the rebuilds.
void withdraw_devtools(App& app, AreaCalls& areas)
{
    std::vector<std::string> ids;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Picks the ids under the lock as plain strings, so the slower work on the views can go on
        // without it.
        ids = devtools_to_withdraw(shared.state, shared.runtimes);
    }
    if (ids.empty())
        return;
    auto closed = on_main(app, [&app, &ids] {
        for (const std::string& id : ids)
            if (auto view = app.system().webview(view_label(id)))
                (void)view->close_devtools();
    });
    if (!closed)
        log_line("could not close the developer tools in time");
    // The thread outlives this call, so it owns the ids and its own copy of the restart function
    // instead of using `areas`.
    std::thread([&app, restart = areas.restart_service, ids = std::move(ids)] {
        for (const std::string& id : ids)
            (void)restart(app, id); // a failure is logged where the restart happens
    }).detach();
}

} // namespace

// Works on the state directly, so the caller must hold its lock. Most fields come from `incoming`;
// zoom, extra and the extensions are not taken from it.
std::expected<StoredUpdate, std::string> store_service_update(AppState& state, Service incoming)
{
    auto stored = std::ranges::find(state.services, incoming.id, &Service::id);
    if (incoming.key) {
        bool taken = std::ranges::any_of(state.services, [&](const Service& other) {
            return other.id != incoming.id && other.key == incoming.key;
        });
        // A key that is taken or unusable does not refuse the update: the service keeps its
        // previous key. This runs before the unknown-service test, hence the check for a missing
        // record here.
        if (taken || !service_key_usable(state, *incoming.key))
            incoming.key = stored == state.services.end() ? std::nullopt : stored->key;
    }
    if (stored == state.services.end())
        return std::unexpected(std::string(UNKNOWN_SERVICE));

    // These belong to the stored record, so whatever the incoming one carries for them is
    // overwritten. A private service ends up with no extensions.
    incoming.zoom = stored->zoom;
    incoming.extra = stored->extra;
    if (incoming.is_private)
        incoming.extensions.clear();
    else
        incoming.extensions = stored->extensions;
    // Turning private drops a developer tools switch that was on. The value then goes from true to
    // unset, which the caller sees as a change if it was on before.
    if (!stored->is_private && incoming.is_private && incoming.devtools == true)
        incoming.devtools.reset();

    // `incoming` is copied into the result first and moved into the list after; the other way
    // round the result would hold an emptied record.
    StoredUpdate change{std::move(*stored), incoming};
    *stored = std::move(incoming);
    return change;
}

// Lists the fields whose change calls for a new view. Others, such as the name, the key or the
// mute switch, do not cause a rebuild.
bool needs_view_rebuild(const Service& before, const Service& after)
{
    return before.url != after.url || before.user_agent != after.user_agent || before.css != after.css ||
           before.script != after.script || before.script_off != after.script_off ||
           before.script_own_site != after.script_own_site || before.dark_pages != after.dark_pages ||
           before.is_private != after.is_private || before.unread_selector != after.unread_selector;
}

std::vector<std::string> devtools_to_withdraw(const AppState& state, const RuntimeMap& runtimes)
{
    std::vector<std::string> ids;
    for (const auto& [id, record] : runtimes) {
        // Views that are not loaded, or were not allowed the tools, have nothing to withdraw. A
        // live record whose service is gone from the state is included.
        if (!record.loaded() || !record.devtools_allowed)
            continue;
        const Service* service = find_service(state.services, id);
        if (!service || !devtools_wanted(*service))
            ids.push_back(id);
    }
    return ids;
}

void apply_mute_state(App& app, const std::string& id)
{
    bool muted = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, id);
        if (!service)
            return;
        bool mute_all = shared.state.settings.mute_all;
        muted = mute_all || service->muted;
        auto [record, made] = shared.runtimes.try_emplace(id, id, app.clock().monotonic());
        // True when the global switch alone silences the service. With both switches on, `muted`
        // is true and this is false, so the service's own choice can be told apart.
        record->second.muted_by_all = mute_all && !service->muted;
    }
    if (auto view = app.system().webview(view_label(id)))
        (void)view->set_muted(muted);
}

std::expected<Service, std::string> apply_service_update(App& app, AreaCalls& areas, Service incoming)
{
    auto checked = validate_service(std::move(incoming));
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    // Copied out because the record is moved into the store further down while the id is still
    // needed.
    const std::string id = checked->id;
    auto& shared = app.shared();

    bool leaves_private = false;
    {
        auto guard = shared.lock();
        const Service* stored = find_service(shared.state.services, id);
        leaves_private = stored && stored->is_private && !checked->is_private;
    }
    // The data store is reset before anything is saved. If that fails, the update ends here and
    // the service stays private as it was.
    if (leaves_private) {
        if (auto reset = areas.reset_data_store(app, id); !reset)
            return std::unexpected(std::move(reset.error()));
    }

    std::expected<StoredUpdate, std::string> stored;
    {
        auto guard = shared.lock();
        stored = store_service_update(shared.state, std::move(*checked));
        // Asked for under the same lock as the change, and only when a record was replaced.
        if (stored)
            shared.request_save();
    }
    if (!stored)
        return std::unexpected(std::move(stored.error()));
    const StoredUpdate& change = *stored;
    const Service& now = change.after;
    const bool made_private = turns_private(change);

    // Notifications are dropped when the service turns private or starts hiding its text, since
    // those already gathered were made under the earlier setting.
    if (made_private || (!change.before.hide_text && now.hide_text))
        areas.forget_service_notifications(app, id);
    if (made_private || change.before.url != now.url)
        forget_page_address(app, areas, id);
    if (made_private)
        areas.forget_service_downloads(app, id);
    if (change.before.key != now.key)
        areas.push_keys_to_pages(app);

    if (now.enabled) {
        // A rebuild takes the place of the mute step: when the address and the mute switch change
        // together, only the restart runs.
        if (needs_view_rebuild(change.before, now)) {
            // The record is already stored, so a failed restart becomes a notice to the user and
            // the command still succeeds.
            if (auto restarted = areas.restart_service(app, id); !restarted)
                app.post_notice(fmt::format("Saved, but {} could not be reopened: {}", now.name, restarted.error()));
        } else if (change.before.muted != now.muted) {
            if (!on_main(app, [&app, &id] { apply_mute_state(app, id); }))
                log_line(fmt::format("could not apply the sound switch of {} in time", id));
        }
    } else {
        areas.clear_memory_holds(app, id);
        (void)areas.sleep_service(app, id);
    }
    // Comes after the view was restarted or put to sleep. A change of privacy counts as a rebuild,
    // so an enabled service has had its restart attempted by now.
    if (made_private)
        areas.delete_old_session(app, id);
    // Compares the optional values, so going from unset to false also gets here;
    // devtools_to_withdraw then decides whether any view is affected.
    if (change.before.devtools != now.devtools)
        withdraw_devtools(app, areas);
    refresh_badges(app);
    return now;
}

Answer update_service(CommandContext& ctx)
{
    App& app = ctx.app;
    AreaCalls& areas = ctx.layer.areas();
    Service incoming = ctx.args.take<Service>(0);
    std::expected<Service, std::string> outcome;
    // An exception thrown in the job comes out of run_blocking on this thread. Its text goes to
    // the log and the page gets the fixed UPDATE_JOB_FAILED text, while an ordinary refusal keeps
    // its own words.
    try {
        outcome = TaskRuntime::process().run_blocking(
            [&app, &areas, incoming = std::move(incoming)]() mutable {
                return apply_service_update(app, areas, std::move(incoming));
            });
    } catch (const std::exception& e) {
        log_line(fmt::format("the service update stopped: {}", e.what()));
        return std::unexpected(std::string(UPDATE_JOB_FAILED));
    }
    if (!outcome)
        return std::unexpected(std::move(outcome.error()));
    return service_to_json(*outcome);
}

} // namespace ombrix::commands
