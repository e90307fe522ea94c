/*
 * Applies the workspace edits to the shared state and answers with JSON text or a refusal. Each
 * handler takes its arguments from the context, changes the state under the lock and requests a
 * save before letting the lock go. Adding and updating validate before they lock, so a rejected
 * workspace touches nothing, and they answer with the workspace as stored; the other commands
 * answer null. An unknown id is refused by an update, ignored by a removal and read as no choice
 * when setting the active workspace.
 */
#include "commands/workspace_commands.h"

#include "base/json.h"
#include "base/uuid.h"
#include "commands/answers.h"
#include "commands/command_layer.h"
#include "commands/reorder.h"
#include "commands/service_commands.h"
#include "shell/app.h"
#include "state/repair.h"
#include "state/validators.h"

#include <algorithm>

namespace ombrix::commands {

namespace {

std::string workspace_json(const Workspace& workspace)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    ser_workspace(w, workspace);
    return out;
}

} // namespace

Answer add_workspace(CommandContext& ctx)
{
    Workspace added;
    added.id = new_uuid();
    added.name = ctx.args.take<std::string>(0);
    added.color = ctx.args.take<std::string>(1);
    auto checked = validate_workspace(std::move(added));
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    auto& shared = ctx.app.shared();
    {
        auto guard = shared.lock();
        // Copied, not moved, because the answer is written from the same value after the lock is
        // released.
        shared.state.workspaces.push_back(*checked);
        shared.request_save();
    }
    return workspace_json(*checked);
}

Answer update_workspace(CommandContext& ctx)
{
    auto checked = validate_workspace(ctx.args.take<Workspace>(0));
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    auto& shared = ctx.app.shared();
    Workspace stored;
    {
        auto guard = shared.lock();
        auto& workspaces = shared.state.workspaces;
        auto it = std::ranges::find(workspaces, checked->id, &Workspace::id);
        if (it == workspaces.end())
            return refuse(UNKNOWN_WORKSPACE);
        // The order is the sidebar's (set_sidebar) and the unknown keys are the file's: neither is the
        // editor's to change.
        it->name = std::move(checked->name);
        it->color = std::move(checked->color);
        // Label and sleep flag are overwritten, not merged: a request without them clears what was
        // stored.
        it->label = std::move(checked->label);
        it->sleep_on_leave = checked->sleep_on_leave;
        // The copy is taken after the edit, so the answer shows the kept order and unknown keys
        // too, and the JSON is written outside the lock.
        stored = *it;
        shared.request_save();
    }
    return workspace_json(stored);
}

Answer reorder_workspaces(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    auto guard = shared.lock();
    reorder_by_ids(shared.state.workspaces, ctx.args.get<std::vector<std::string>>(0));
    shared.request_save();
    return answer_null();
}

Answer remove_workspace(CommandContext& ctx)
{
    const auto& id = ctx.args.get<std::string>(0);
    auto& shared = ctx.app.shared();
    auto guard = shared.lock();
    auto& state = shared.state;
    // An id that matches nothing removes nothing, and the command still saves and answers null.
    std::erase_if(state.workspaces, [&](const Workspace& w) { return w.id == id; });
    for (Service& service : state.services)
        std::erase(service.workspace_ids, id);
    if (state.active_workspace == id)
        state.active_workspace.reset();
    // Runs after the services have dropped the id, so it sees the final membership.
    repair_workspace_order(state);
    shared.request_save();
    return answer_null();
}

Answer set_active_workspace(CommandContext& ctx)
{
    auto id = ctx.args.optional<std::string>(0);
    auto& shared = ctx.app.shared();
    {
        auto guard = shared.lock();
        auto& state = shared.state;
        // The test for a value comes first, since the lookup dereferences the id. A workspace that
        // is gone leaves no active one instead of a dangling id.
        if (id && std::ranges::find(state.workspaces, *id, &Workspace::id) == state.workspaces.end())
            id.reset();
        state.active_workspace = std::move(id);
        shared.request_save();
    }
    // The lock's scope has ended: this step can close views through the main thread and must not
    // run while the state is locked.
    ctx.layer.areas().enforce_awake_limit(ctx.app);
    return answer_null();
}

} // namespace ombrix::commands
