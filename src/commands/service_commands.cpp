/*
 * Each command reads its arguments, works on the shared state under its lock and answers with JSON
 * text or a refusal. Commands that change the saved state ask for a save before they release the
 * lock, so the change and the request belong together. Reading commands copy under the lock and
 * write their JSON afterwards, which keeps the lock short. Title refreshes and events to the
 * chrome also wait until the lock is free.
 */
#include "commands/service_commands.h"

#include "base/json.h"
#include "base/log.h"
#include "base/uuid.h"
#include "commands/answers.h"
#include "commands/chrome_copies.h"
#include "commands/command_layer.h"
#include "commands/reorder.h"
#include "services/runtime_records.h"
#include "services/runtime_status.h"
#include "shell/app.h"
#include "state/repair.h"
#include "state/validators.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace ombrix::commands {

Answer get_state(CommandContext& ctx)
{
    App& app = ctx.app;
    if (ctx.layer.first_state_request()) {
        auto since = std::chrono::duration_cast<std::chrono::milliseconds>(app.clock().monotonic() - app.started_at);
        log_line(fmt::format("chrome asked for its state {} ms after start", std::max<std::int64_t>(since.count(), 0)));
    }
    // Notices posted before the chrome was ready go out now, joined into one; later ones are sent
    // at once.
    app.notices().hand_over();
    AppState copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        copy = shared.state;
    }
    // Works on the copy, so replacing the stored lock value with a marker for the chrome leaves
    // the real one in the shared state.
    std::string out =
        state_json_compact(state_for_chrome(std::move(copy), app.safe_mode(), app.system().platform_facts()));
    // Where the page cannot be cut around a toast (Wayland), the chrome makes room for the toast instead.
    return with_cut_out(std::move(out), app.system().features().has(platform::WebViewFeature::cut_out));
}

Answer get_runtime(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    auto now = ctx.app.clock().monotonic();
    std::vector<ServiceRuntime> records;
    {
        auto guard = shared.lock();
        // Taken under the same lock as the reset below, so no other holder of the lock can change
        // a record between the two.
        records = runtime_snapshot(shared.state, shared.runtimes, now);
        // Every status after this answer carries its favicon again: the chrome has just been given them all.
        for (auto& [id, record] : shared.runtimes)
            record.favicon_hash_sent.reset();
    }
    std::string out = "[";
    for (const ServiceRuntime& record : records) {
        // Only the opening bracket is there before the first record, so that one gets no comma; no
        // services give [].
        if (out.size() > 1)
            out += ',';
        out += runtime_status_json(record, true);
    }
    out += ']';
    return out;
}

Answer take_open_request(CommandContext& ctx)
{
    // Taking empties the slot, so a request is answered once and the next call gets null.
    auto request = ctx.app.open_request_slot.take();
    if (!request)
        return answer_null();
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_array();
    if (request->service)
        w.string(*request->service);
    else
        w.null();
    w.string(request->url);
    w.end_array();
    return out;
}

Answer add_service(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    bool dark_pages = false;
    {
        auto guard = shared.lock();
        dark_pages = shared.state.settings.dark_pages_for_new;
    }
    // Checked without the lock. A refusal returns the validator's text before anything is stored
    // or a save is asked for.
    auto checked = validate_service(service_from_new(ctx.args.take<NewService>(0), new_uuid(), dark_pages));
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    {
        auto guard = shared.lock();
        // Stored as a copy, because the answer is written from checked after the lock is released,
        // when the list may already have changed.
        shared.state.services.push_back(*checked);
        shared.request_save();
    }
    return service_to_json(*checked);
}

Answer hold_removal(CommandContext& ctx)
{
    const auto& id = ctx.args.get<std::string>(0);
    bool on = ctx.args.get<bool>(1);
    auto& shared = ctx.app.shared();
    auto guard = shared.lock();
    // Removed first in either case, so an id is held at most once and turning it off needs no
    // more. Holding a again in [a, b] gives [b, a].
    std::erase(shared.held_removals, id);
    if (on && find_service(shared.state.services, id))
        shared.held_removals.push_back(id);
    return answer_null();
}

Answer reorder_services(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    {
        auto guard = shared.lock();
        reorder_by_ids(shared.state.services, ctx.args.get<std::vector<std::string>>(0));
        // Asked for even when the order stays as it was, as with an empty list.
        shared.request_save();
    }
    ctx.layer.areas().schedule_title_refresh(ctx.app);
    return answer_null();
}

Answer set_sidebar(CommandContext& ctx)
{
    const auto& workspace_id = ctx.args.get<std::string>(0);
    auto& shared = ctx.app.shared();
    {
        auto guard = shared.lock();
        auto& workspaces = shared.state.workspaces;
        auto it = std::ranges::find(workspaces, workspace_id, &Workspace::id);
        // Left before the order is touched, so a refusal causes no save, title refresh or event.
        if (it == workspaces.end())
            return refuse(UNKNOWN_WORKSPACE);
        it->order = ctx.args.take<std::vector<std::string>>(1);
        // The order is stored as sent and repaired at once under the same lock. With services x
        // and y in the workspace, [y, other, y] becomes [y, x].
        repair_workspace_order(shared.state);
        shared.request_save();
    }
    ctx.layer.areas().schedule_title_refresh(ctx.app);
    ctx.app.emit_to_chrome(ChromeEvent::navigate, R"({"kind":"refresh"})");
    return answer_null();
}

Answer dismiss_restored(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    auto guard = shared.lock();
    shared.state.restored_from.reset();
    shared.request_save();
    return answer_null();
}

} // namespace ombrix::commands
