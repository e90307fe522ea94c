/*
 * Takes one service id out of the lists that name it and queues its data for deletion if a record
 * was there.
 */
#include "state/service_removal.h"

#include <algorithm>

namespace ombrix {

bool remove_service_from_state(AppState& state, std::vector<std::string>& held, const std::string& service_id)
{
    std::erase(held, service_id);
    // Only the queueing depends on this: stray mentions of an id without a record are still
    // cleared below.
    const bool existed =
        std::erase_if(state.services, [&](const Service& s) { return s.id == service_id; }) > 0;
    for (auto& workspace : state.workspaces)
        std::erase(workspace.order, service_id);
    for (auto& extension : state.settings.extensions)
        std::erase(extension.reinstall, service_id);
    if (state.active_service == service_id)
        state.active_service.reset();
    if (existed && std::ranges::find(state.pending_deletes, service_id) == state.pending_deletes.end())
        state.pending_deletes.push_back(service_id);
    return existed;
}

} // namespace ombrix
