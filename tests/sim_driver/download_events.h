#pragma once

#include "platform/sim/sim_system.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ombrix::sim_driver {

// The events of downloads, the file dialogs and the opener ("download", "download_progress",
// "download_end", "mark", "external_scheme", "dialog_answer", "fail_dialogs", "fail_opener"). False when
// the event is none of these.
bool download_event(platform::sim::SimSystem& system, const nlohmann::json& event);

// {"dialogs":[…]}, {"opened":[…]}, {"progress":[…]} and {"marks":{…}}; none for another name.
std::optional<nlohmann::json> inspect_downloads(platform::sim::SimSystem& system, const std::string& what);

} // namespace ombrix::sim_driver
