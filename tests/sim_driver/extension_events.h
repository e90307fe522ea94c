#pragma once

#include "platform/sim/sim_system.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ombrix::sim_driver {

// {"profile_extensions":{"fail":"list"|"add"|"remove"|"enable"|"too_old"|null}}. False when the event is
// not this one.
bool extension_event(platform::sim::SimSystem& system, const nlohmann::json& event);

// {"profiles":{service id:[{"id","enabled","folder"}]}} for "profiles"; none for another name.
std::optional<nlohmann::json> inspect_extensions(platform::sim::SimSystem& system, const std::string& what);

} // namespace ombrix::sim_driver
