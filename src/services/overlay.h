#pragma once

// Covering the stage while the chrome shows something over it: a blurred picture of the view for the chrome
// to paint in its place, the view kept until that picture is painted, and the backdrop colour around it.

#include "platform/clock.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ombrix {

class App;

// The whole cover request is bounded by this from its start.
inline constexpr std::chrono::milliseconds OVERLAY_BUDGET{250};
inline constexpr std::chrono::milliseconds PAINTED_GRACE{40};
// An early snapshot older than this is not the picture of the cover that follows.
inline constexpr std::chrono::seconds EARLY_SNAPSHOT_AGE{1};

struct OverlayShot {
    std::string image;
    std::uint64_t gen = 0;
};

// {"image":…,"blurred":true,"gen":N}
std::string overlay_shot_json(const OverlayShot& shot);

// A screen point (physical pixels) and strip length at which the chrome's paint shows.
struct PaintAnchor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t n = 1;
    bool operator==(const PaintAnchor&) const = default;
};

struct WindowSnapshot {
    std::optional<std::string> image;
    std::optional<PaintAnchor> anchor;
};

// Stores the colour; a changed one re-colours the window and its title bar and re-places the stage.
void set_backdrop(App& app, std::array<std::uint8_t, 3> rgb);

// Covers (or uncovers) the stage; the picture and its generation when one was taken.
std::optional<OverlayShot> capture_overlay(App& app, bool cover, bool backdrop);

// The view kept for generation `gen` leaves the covered stage.
void release_kept_view(App& app, std::uint64_t gen);

// The chrome has painted the picture of generation `gen`.
void backdrop_painted(App& app, std::uint64_t gen);

// A blurred picture of the service's view within `budget`, and where the chrome's paint will show.
WindowSnapshot snapshot_window(App& app, const std::string& service_id, platform::Clock::Duration budget);

// The anchor of a client area of w × h physical pixels at `origin` with scale s; none below 200 × 100.
std::optional<PaintAnchor> anchor_for(std::int32_t origin_x, std::int32_t origin_y, std::int32_t width,
                                      std::int32_t height, double scale);

// The strip at the anchor shows two colours: the chrome has painted there. A screen that cannot be read
// shows none.
bool probe_strip(App& app, const PaintAnchor& anchor);

// Starts a snapshot of the service's view ahead of the cover request that the palette shortcut will bring,
// for capture_overlay to use. `finished` runs on the snapshot's thread once the picture is handed over.
void start_early_snapshot(App& app, const std::string& service_id, std::function<void()> finished = {});

} // namespace ombrix
