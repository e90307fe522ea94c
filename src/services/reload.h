#pragma once

// Reloading services: every open service at once, one every 2 s on a thread of its own, busy ones and
// those with a planned retry or on a visit left alone; and the reload of one service, which rebuilds the
// view instead when a reload in place would not help.

#include <chrono>
#include <expected>
#include <string>
#include <cstdint>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds RELOAD_SPACING{2};

// Reloads the service's page, or rebuilds its view when it shows about:blank, does not respond or was
// built with other developer tools than the service now asks for. Ends the service's pending permission
// ask. Answers why a rebuild failed. Blocks; not on the main thread.
std::expected<void, std::string> reload_service_view(App& app, const std::string& service_id);

struct ReloadProgress {
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};
struct ReloadQueued {
    std::uint32_t queued = 0;
    std::uint32_t left = 0; // open services left alone because they are busy
};
// Starts reloading every open service that is not busy on a thread of its own; the running reload's
// progress when one runs already.
std::expected<ReloadQueued, ReloadProgress> reload_services(App& app);

} // namespace ombrix
