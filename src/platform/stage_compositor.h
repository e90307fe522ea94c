#pragma once

#include "platform/geometry.h"
#include "platform/window.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ombrix::platform {

// A rectangle with rounded corners in a view's own physical pixels, right and bottom exclusive; an ellipse
// of 0 gives square corners.
struct RoundedRegion {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t ellipse = 0;
    bool operator==(const RoundedRegion&) const = default;
};

// The part of a view that is drawn: `base`, less `hole` when there is one.
struct ViewRegion {
    RoundedRegion base;
    std::optional<RoundedRegion> hole;
    bool operator==(const ViewRegion&) const = default;
};

// Four corner bitmaps laid over one top-level window in its client area's physical pixels (top-left,
// top-right, bottom-left, bottom-right), and the regions of that window's views. Main thread only.
class StageCompositor {
public:
    virtual ~StageCompositor() = default;

    // Makes the corner layer for the window; an error says why it cannot be made.
    virtual PlatformResult<void> create(std::string_view window_label) = 0;
    // The layer made for `window_label` can still be drawn with.
    virtual bool valid(std::string_view window_label) = 0;
    virtual void release() = 0;
    // `pixels`: size × size pixels of blue, green, red, alpha, premultiplied.
    virtual PlatformResult<void> paint_corner(int index, std::int32_t size, std::span<const std::uint8_t> pixels) = 0;
    // Puts the corners at their offsets and the layer in sight, and commits.
    virtual PlatformResult<void> show_corners(const std::array<PhysicalPosition, 4>& offsets) = 0;
    // Moves the layer out of sight; failures are ignored.
    virtual void hide_corners() = 0;

    // None removes the view's region.
    virtual PlatformResult<void> set_region(std::string_view view_label, const std::optional<ViewRegion>& region) = 0;
    virtual bool has_region(std::string_view view_label) = 0;
};

} // namespace ombrix::platform
