#pragma once

// Where the chrome puts the stage of "main": the record of the latest layout, the record the placement
// applies, and the re-placing of the view on show.

#include "shell/shared_records.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ombrix {

class App;

// A layout from the chrome in logical pixels of "main": four insets, a corner radius and the cut-out (x, y,
// width, height from the top-left corner of the client area; all 0 when there is none).
struct LayoutRequest {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double radius = 0;
    std::array<double, 4> hole{};
    bool operator==(const LayoutRequest&) const = default;
};

// Stores the layout as the stage target and the placed stage, raises the layout generation, tells the
// pages whose toolbar offset moved, and re-places the view on show at once or, with `animate_ms`, slides it
// there on a thread of its own. Not on the main thread.
void set_stage_layout(App& app, const LayoutRequest& request, std::optional<std::uint32_t> animate_ms);

// The stage record of a layout on a window `window_width` logical pixels wide (none: unknown), the cut-out
// anchored to the right edge; `previous` gives the cut-out when the width is unknown.
StageInsets stage_record(const LayoutRequest& request, std::optional<double> window_width, const StageInsets& previous,
                         double zoom);

} // namespace ombrix
