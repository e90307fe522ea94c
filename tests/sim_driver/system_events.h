#pragma once

#include "platform/sim/sim_system.h"

#include <nlohmann/json.hpp>

namespace ombrix::sim_driver {

// Acts on the system readings that tests/README.md lists ("power", "idle_ms" or "input_idle_ms", "memory",
// "hello_result"). False when the event is none of these, or a "hello_result" names no result.
bool system_event(platform::sim::SimSystem& system, const nlohmann::json& event);

} // namespace ombrix::sim_driver
