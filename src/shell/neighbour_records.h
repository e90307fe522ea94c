#pragma once

// The records of later areas that the shell already keeps in `Shared`, with only the fields the shell and
// the state area read or write. Their areas extend them.

#include "services/service_runtime.h"
#include "state/live_download.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {


// One row of the session's download list.
struct DownloadRow {
    std::uint64_t number = 0;
    LiveDownload download;
    // Milliseconds of Unix time at which it ended; none while it runs.
    std::optional<std::uint64_t> finished_ms;
    // When it last made progress; none until the downloads area records some.
    std::optional<platform::Clock::Instant> last_progress;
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

// The tray record; it exists only when the tray was built. TODO: the tray area fills in its check items.
struct TrayChecks {};

} // namespace ombrix
