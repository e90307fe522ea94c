/*
 * Works out an import on a copy of the state and returns that copy with its summary. The order
 * counts: extras are removed before the summary is made, so it describes what would be stored, and
 * the limits are checked last, on the final numbers.
 */
#include "backup/import_plan.h"

#include <set>
#include <string_view>

namespace ombrix {

void remove_extras(Service& service)
{
    service.css.reset();
    service.script.reset();
    service.script_off = false;
    service.script_own_site = false;
    service.user_agent.reset();
    service.open_hosts.clear();
    service.extensions.clear();
    service.extra.clear();
}

std::expected<PlannedImport, std::string> plan_import(const AppState& current, ImportChoice choice,
                                                      const ImportMerge& merge)
{
    PlannedImport plan{current, {}};
    merge(current, plan.merged, plan.summary);
    if (choice == ImportChoice::without) {
        plan.merged.settings = current.settings;
        // The views point into the ids of `current`, which outlives the set and is not changed
        // here. Services found in it keep their extras.
        std::set<std::string_view> present;
        for (const auto& s : current.services)
            present.insert(s.id);
        for (auto& s : plan.merged.services)
            if (!present.contains(s.id))
                remove_extras(s);
    }
    complete_import_summary(plan.summary, current, plan.merged);
    if (auto limits = check_import_limits(current.services.size(), current.workspaces.size(),
                                          plan.merged.services.size(), plan.merged.workspaces.size());
        !limits)
        return std::unexpected(std::move(limits.error()));
    return plan;
}

} // namespace ombrix
