#pragma once

// The state step of removing a service: what the persisted record keeps about it. Shared by the removal at
// quit (whose data stores wait for the next start) and the full removal while the program runs.

#include "state/app_state.h"

#include <string>
#include <vector>

namespace ombrix {

// Takes every occurrence of `service_id` out of `held` (the removals held for undo), out of `services`,
// out of every workspace's order and out of the reinstall list of every installed extension, clears
// `activeService` when it names the service, and, when a record existed, lists the id once in
// `pendingDeletes` so that its data stores are deleted at the next start. Answers whether a record existed.
// Called with the state lock held; the caller asks for the save.
bool remove_service_from_state(AppState& state, std::vector<std::string>& held, const std::string& service_id);

} // namespace ombrix
