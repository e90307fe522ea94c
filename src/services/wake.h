#pragma once

// The wake path of a service: making it the active one, making sure its view exists (building it, or
// waiting for a build or a close under way), settling and revealing a new view under its curtain, and
// handing the stage decision to the main thread. None of it runs on the main thread except where said.

#include "platform/webview.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds LOAD_WAIT_LIMIT{10};
inline constexpr std::chrono::milliseconds LOAD_WAIT_POLL{50};
inline constexpr std::chrono::milliseconds LOAD_WAIT_NOTED{250};
inline constexpr std::chrono::seconds SETTLE_AFTER{8};
inline constexpr std::string_view SERVICE_GONE = "service removed or disabled";
inline constexpr std::string_view STILL_LOADING = "still loading, try again in a moment";

// Makes the service active, loads its view when needed and shows it.
std::expected<void, std::string> open_service(App& app, const std::string& service_id, bool focus);
// Makes sure the service's view exists, without making it active or showing it.
std::expected<void, std::string> load_service_view(App& app, const std::string& service_id);
// Puts each service to sleep and loads the enabled ones again; a thread body.
void restart_services(App& app, std::vector<std::string> service_ids);
// One loaded service: its view closes and, when it is enabled, is built again; the stage is applied anew.
// Nothing to do for a service without a live view. Answers why it could not be built; blocks
// (services/service_restart.cpp).
std::expected<void, std::string> restart_service(App& app, const std::string& service_id);

std::shared_ptr<platform::WebView> service_webview(App& app, std::string_view service_id);
bool is_current_view(App& app, std::string_view service_id, std::uint32_t generation);
bool is_active_service(App& app, std::string_view service_id);

} // namespace ombrix
