#pragma once

#include "platform/sim/sim_system.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace ombrix::sim_driver {

// The reason and exit code of a "process_failure" event line: its "reason" and "exit_code" keys, or the older
// "details" text (", {reason}, exit code {n}").
std::pair<std::string, std::optional<int>> failure_reason(const nlohmann::json& event);

// Acts on the events of web views that tests/README.md lists for service views ("title", "history", "audio",
// "responsive", "hold", "release", "page", "feature", "cookie", "load_failed", "certificate_error"). False when the event is none of these.
bool service_view_event(platform::sim::SimSystem& system, const nlohmann::json& event);

// {"error_page":[{"label","html","loads"}]}: each live view's substitute page (null when its page is not one)
// and how many it was given.
nlohmann::json inspect_error_pages(platform::sim::SimSystem& system);
// {"views":[…]}: every live web view, in creation order.
nlohmann::json inspect_views(platform::sim::SimSystem& system);
// {"page_calls":[{"label","calls":[…]}]}: each live view's page calls in the order they were posted.
nlohmann::json inspect_page_calls(platform::sim::SimSystem& system);
// Every picture of a view the program asked the engine for, by the view's label, in order.
nlohmann::json inspect_snapshots(platform::sim::SimSystem& system);

} // namespace ombrix::sim_driver
