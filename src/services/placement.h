#pragma once

// Placing one service view on the stage in physical pixels: its bounds, the four corner masks in the
// backdrop colour and the window region that cuts the chrome's hole out of it (or rounds it when the corner
// layer cannot be used). The maths are pure; the placement runs on the main thread.

#include "platform/stage_compositor.h"
#include "platform/webview.h"
#include "shell/shared_records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;

// Where the fill behind the corners is when the chrome has set no backdrop.
inline constexpr std::array<std::uint8_t, 3> DEFAULT_CORNER_COLOUR = {26, 26, 29};

// In logical pixels of "main"; the cut-out as the stage record keeps it (right-edge distance, top, width,
// height).
struct PlacementRequest {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double right = 0;
    double radius = 0;
    double hole_right = 0;
    double hole_y = 0;
    double hole_width = 0;
    double hole_height = 0;
    double zoom = 1;
    // The page is never laid out narrower than this.
    double layout_width = 0;
    std::array<std::uint8_t, 3> colour = DEFAULT_CORNER_COLOUR;
};

// The request for a view on the stage `stage` at `rect` (logical pixels).
PlacementRequest placement_request(const StageInsets& stage, const platform::LogicalRect& rect, double layout_width,
                                   std::array<std::uint8_t, 3> colour);

// Rounded to the nearest integer, halves away from zero, clamped to 32 bits; not a number gives 0.
std::int32_t to_device(double value);

// In physical pixels of the view's window.
struct PlacementPlan {
    double scale = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t layout_width = 0;
    // Corner mask size; below 1: no corners.
    std::int32_t corner = 0;
    bool operator==(const PlacementPlan&) const = default;
};

// `scale_factor`: the window's; never counted below 1.
PlacementPlan plan_placement(const PlacementRequest& request, double scale_factor);

// Corner `index` (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of size n: n × n pixels of blue,
// green, red, alpha, premultiplied, covering what lies outside the circle of radius n, 4 × 4 samples a pixel.
std::vector<std::uint8_t> corner_mask(std::int32_t n, int index, std::array<std::uint8_t, 3> colour);

std::array<platform::PhysicalPosition, 4> corner_offsets(const PlacementPlan& plan);

// The view's region; none: the view has no region.
std::optional<platform::ViewRegion> view_region(const PlacementRequest& request, const PlacementPlan& plan,
                                                bool corners_usable);

// Where the corner layer stands; failed is final.
enum class CompositionState { none, created, painted, failed };

struct StageComposition {
    CompositionState state = CompositionState::none;
    std::string window_label;
    std::int32_t corner = 0;
    std::array<std::uint8_t, 3> colour{};
    bool shown = false;
};

// Main thread: places the view now.
void place_view_now(App& app, platform::WebView& view, const PlacementRequest& request);
// Any thread: reads the backdrop colour and hands the placement to the main thread.
void place_view(App& app, std::shared_ptr<platform::WebView> view, PlacementRequest request);
// Main thread: takes the corners out of sight.
void commit_stage_composition(App& app);
// Main thread, for tests and diagnostics.
const StageComposition& stage_composition(App& app);

} // namespace ombrix
