/*
 * Handles opening, sleeping, reloading and removing services, and placing the stage. Opening,
 * reloading one service and removal run on the blocking pool, and an exception thrown there
 * becomes the command's error. The sleep commands first clear the shared memory lists under the
 * lock, then put services to sleep with the lock released.
 */
#include "commands/lifecycle_commands.h"

#include "bridge/page_call.h"
#include "bridge/recent_notifications.h"
#include "commands/area_calls.h"
#include "commands/command_layer.h"
#include "commands/stage_rect.h"
#include "commands/task_runtime.h"
#include "services/reload.h"
#include "services/remove_service.h"
#include "services/sleep.h"
#include "services/stage_layout.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace ombrix::commands {

namespace {

// The caller must hold the shared lock. An id that is in none of the lists is no error.
void clear_memory_holds(Shared& shared, const std::string& id)
{
    std::erase(shared.memory_slept, id);
    std::erase(shared.memory_deferred, id);
    std::erase(shared.keep_awake_queue, id);
}

} // namespace

Answer activate_service(CommandContext& ctx)
{
    App& app = ctx.app;
    std::string id = ctx.args.get<std::string>(0);
    // Without the argument the service opens but takes no focus.
    bool focus = ctx.args.optional<bool>(1).value_or(false);
    try {
        auto opened = TaskRuntime::process().run_blocking([&app, &id, focus] { return open_service(app, id, focus); });
        if (!opened)
            return std::unexpected(opened.error());
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return "null";
}

Answer hibernate_service(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    std::string id = ctx.args.get<std::string>(0);
    {
        // The guard ends with this block, before sleep_service is called.
        auto guard = shared.lock();
        clear_memory_holds(shared, id);
    }
    (void)sleep_service(ctx.app, id, SleepMode::force);
    // Answered whether or not the service went to sleep, since the result above is dropped.
    return "null";
}

Answer hibernate_inactive(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& shared = app.shared();
    // Ids are gathered under the lock and acted on after it, so the map is not walked while
    // services are being put to sleep.
    std::vector<std::string> to_sleep;
    std::uint64_t kept = 0;
    {
        auto guard = shared.lock();
        shared.memory_slept.clear();
        shared.memory_deferred.clear();
        shared.keep_awake_queue.clear();
        auto now = app.clock().monotonic();
        for (const auto& [id, record] : shared.runtimes) {
            // Unloaded services and the active one count neither as slept nor as kept.
            if (!record.loaded() || (shared.state.active_service && *shared.state.active_service == id))
                continue;
            // Sound, capture or a recent draft keeps a service awake. Of five loaded services,
            // with one active and one playing sound, three are tried and one is kept.
            if (record.audio || record.capturing || has_recent_draft_at(record, now))
                ++kept;
            else
                to_sleep.push_back(id);
        }
    }
    // Counts successes, not attempts: if one of three declines, the answer is [2,1].
    std::uint64_t slept = 0;
    for (const auto& id : to_sleep)
        if (sleep_service(app, id, SleepMode::background))
            ++slept;
    return fmt::format("[{},{}]", slept, kept);
}

Answer reload_all(CommandContext& ctx)
{
    auto result = reload_services(ctx.app);
    // Both outcomes are successful answers whose key tells them apart: 3 queued and 1 left gives
    // {"Ok":[3,1]}.
    if (result)
        return fmt::format(R"({{"Ok":[{},{}]}})", result->queued, result->left);
    return fmt::format(R"({{"Err":[{},{}]}})", result.error().done, result.error().total);
}

Answer reload_service(CommandContext& ctx)
{
    App& app = ctx.app;
    std::string id = ctx.args.get<std::string>(0);
    try {
        auto reloaded = TaskRuntime::process().run_blocking([&app, &id] { return reload_service_view(app, id); });
        if (!reloaded)
            return std::unexpected(reloaded.error());
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return "null";
}

Answer remove_service(CommandContext& ctx)
{
    App& app = ctx.app;
    AreaCalls& areas = ctx.layer.areas();
    std::string id = ctx.args.get<std::string>(0);
    // Starts from the standard steps and replaces two with the layer's own calls, which must be in
    // place before the task starts.
    RemovalSteps steps = removal_steps();
    steps.push_keys_to_pages = areas.push_keys_to_pages;
    steps.forget_service_notifications = areas.forget_service_notifications;
    try {
        // The removal waits for a build and for the browser: the blocking pool, not a task worker.
        TaskRuntime::process().run_blocking([&app, &id, &steps] { remove_service_task(app, id, steps); });
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return "null";
}

Answer set_layout(CommandContext& ctx)
{
    // The rectangle comes from the caller, so it is normalised before the layout sees it.
    StageRect rect = normalise_stage_rect(ctx.args.get<StageRect>(0));
    // An absent value is passed on as absent, not turned into zero.
    auto animate = ctx.args.optional<std::uint32_t>(1);
    set_stage_layout(ctx.app, rect, animate);
    return "null";
}

} // namespace ombrix::commands
