/*
 * Folds a parsed backup into `merged`, with `current` deciding what counts as already here. What
 * the reading left out is worked out first, while the file's state is still untouched. Settings
 * are then layered and repaired, existing services join new workspaces, and new services and
 * workspaces are moved across. Workspace order and service keys are repaired last, on the finished
 * lists.
 */
#include "backup/backup_merge.h"

#include "backup/backup_left_out.h"
#include "base/service_address.h"
#include "base/uuid.h"
#include "state/repair.h"
#include "state/settings_value.h"
#include "state/shortcut_keys.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace ombrix {

namespace {

// The settings that belong to this installation, never to a file.
void keep_installation_settings(Settings& s, const Settings& current)
{
    // A setting that is not copied back here can be changed by an imported file.
    s.download_dir = current.download_dir;
    s.lock = current.lock;
    s.lock_after_minutes = current.lock_after_minutes;
    s.hardware_acceleration = current.hardware_acceleration;
    s.launch_at_login = current.launch_at_login;
    s.lock_on_session_lock = current.lock_on_session_lock;
    s.lock_hello = current.lock_hello;
    s.extensions_on = current.extensions_on;
    s.extensions = current.extensions;
    s.extension_installs = current.extension_installs;
}

void reset_added_service(Service& s, const std::set<std::string_view>& pending_deletes)
{
    s.media = Permission::ask;
    s.screen = Permission::ask;
    s.location = Permission::ask;
    if (s.devtools == true)
        s.devtools.reset();
    s.extensions.clear();
    // A script from another computer runs only once the user has looked at it and switched it on.
    if (s.script)
        s.script_off = true;
    // The old id's data store is about to be deleted: the service must not land in it.
    if (pending_deletes.contains(s.id))
        s.id = new_uuid();
    // The address in the form a service added by hand keeps it: the parser's serialisation, in which no raw
    // control character is left.
    if (auto url = check_service_url(s.url))
        s.url = std::move(*url);
}

} // namespace

void merge_backup(const AppState& current, AppState& merged, ParsedBackup incoming, ImportSummary& summary,
                  std::uint64_t now_ms)
{
    const LeftOutServices left_out = left_out_services(incoming.services, incoming.state.services);
    AppState& in = incoming.state;
    Settings settings = current.settings;
    if (incoming.settings)
        settings = patch_settings(settings, *incoming.settings);
    in.settings = std::move(settings);
    repair_state(in, now_ms);
    in.downloads.clear();
    in.unfinished.clear();
    // Comes after the patch and the repair, so that neither can alter the values taken from
    // `current`.
    keep_installation_settings(in.settings, current.settings);

    std::set<std::string_view> current_workspaces;
    for (const auto& w : current.workspaces)
        current_workspaces.insert(w.id);
    std::set<std::string> new_workspaces;
    for (const auto& w : in.workspaces)
        if (!current_workspaces.contains(w.id))
            new_workspaces.insert(w.id);

    std::set<std::string> ids;
    for (const auto& s : current.services)
        ids.insert(s.id);
    for (const auto& s : in.services) {
        if (!ids.contains(s.id))
            continue;
        Service* present = find_service(merged.services, s.id);
        if (present == nullptr)
            continue;
        // Only workspaces new to this state are joined. One that is already here keeps its
        // members, so a service the user took out of it does not come back through an import.
        for (const auto& w : s.workspace_ids)
            if (new_workspaces.contains(w) && std::ranges::find(present->workspace_ids, w) == present->workspace_ids.end())
                present->workspace_ids.push_back(w);
    }

    const std::set<std::string_view> pending(current.pending_deletes.begin(), current.pending_deletes.end());
    std::uint64_t added = 0;
    for (auto& s : in.services) {
        if (ids.contains(s.id))
            continue;
        // May replace the id, so it has to run before the id is recorded. `ids` holds copies
        // because the service itself is moved away next.
        reset_added_service(s, pending);
        ids.insert(s.id);
        merged.services.push_back(std::move(s));
        ++added;
    }

    std::set<std::string> workspace_ids;
    for (const auto& w : current.workspaces)
        workspace_ids.insert(w.id);
    for (auto& w : in.workspaces) {
        // The insert both tests and records the id, so a second workspace with the same id is
        // passed over too.
        if (!workspace_ids.insert(w.id).second)
            continue;
        merged.workspaces.push_back(std::move(w));
    }

    repair_workspace_order(merged);
    merged.settings = std::move(in.settings);
    // Waits until the services and the settings of `merged` are both final.
    repair_service_keys(merged);
    // Moving services out leaves the size of `in.services` as it was. With 5 services after the
    // repair, 3 of them added and 1 repeat in the file, `existing` is 5 - 3 + 1 = 3.
    summary.existing = in.services.size() - added + left_out.repeats;
    summary.skipped_total = left_out.total;
    summary.skipped = left_out.listed;
}

} // namespace ombrix
