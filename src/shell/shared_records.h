#pragma once

// The records `Shared` keeps for the areas built on the shell (notifications, downloads, the taskbar, the
// stage), and the mark that the tray was built.

#include "services/service_runtime.h"
#include "state/live_download.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace ombrix {

// One notification of the recent list (the chrome's palette lists them): shown, or kept from showing
// (`silenced`). The texts are already made fit to show, a one-time code masked. Never saved.
struct RecentNotification {
    std::uint64_t seq = 0;
    std::string service_id;
    bool silenced = false;
    std::optional<std::string> from;
    std::string title;
    std::string body;
    std::uint64_t at = 0; // Unix milliseconds
    std::optional<std::uint32_t> page_number;
    std::optional<std::string> data;
    std::optional<std::string> tag;
};

// A download that `retry_download` asked a page to start again: the next download of that service and
// address skips the activity gate and replaces the record `id`. It lives 10 seconds.
struct RecentDownloadRequest {
    std::string service;
    std::string url; // the address in its normalised form
    std::uint32_t id = 0;
    platform::Clock::Instant created{};
};

// A download waiting for its save dialog: its id and the place proposed in the downloads folder.
struct SaveAsk {
    std::uint32_t id = 0;
    std::filesystem::path place;
};

// The taskbar progress last applied to the main window, and the one waiting for its 500 ms: each behind a
// lock of its own, taken shown first, never together with the state lock. Kinds: 0 none, 1 indeterminate,
// 2 a percentage; 255 pending means nothing waits.
struct TaskbarShown {
    std::mutex mutex;
    std::uint8_t kind = 0;
    int value = 0;
    std::optional<platform::Clock::Instant> at;
};
struct TaskbarPending {
    std::mutex mutex;
    std::uint8_t kind = 255;
    int value = 0;
};

// The stage as the chrome last laid it out: insets from the window's inner edges, in logical pixels, the
// corner radius, the cut-out (its x kept as the distance of its right edge from the window's right edge,
// so that it stays anchored there) and the chrome's zoom when the layout was set.
struct StageInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double radius = 0;
    double hole_right = 0;
    double hole_y = 0;
    double hole_width = 0;
    double hole_height = 0;
    double zoom = 1;
    bool operator==(const StageInsets&) const = default;
};

// Registered (App::register_tray) once the tray was built; what it shows is the TrayRecord of
// shell/tray_values.h.
struct TrayChecks {};

} // namespace ombrix
