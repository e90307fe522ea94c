#pragma once

#include "platform/sim/sim_system.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ombrix::sim_driver {

// A page's permission request ("permission"), a page's script dialog ("dialog") and the user's answer to
// the oldest open message box ("message_answer"). False when the event is none of these.
bool page_ask_event(platform::sim::SimSystem& system, const nlohmann::json& event);

// {"messages":[…]}; none for another name.
std::optional<nlohmann::json> inspect_page_asks(platform::sim::SimSystem& system, const std::string& what);

} // namespace ombrix::sim_driver
