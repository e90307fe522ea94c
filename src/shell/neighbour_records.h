#pragma once

// The records of later areas that the shell already keeps in `Shared`, with only the fields the shell and
// the state area read or write. Their areas extend them.

#include "state/live_download.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {

// The live record of one service's view. TODO: the service-view area completes it (status, title,
// address, timings, draft marks and the rest of its fields).
struct ServiceRuntime {
    std::optional<std::string> favicon; // a PNG data address
    bool loaded = false;                // the service has a view
    bool audio = false;                 // the page plays sound
    bool capturing = false;             // camera, microphone or screen
    std::uint32_t unread = 0;
    bool attention = false;
};

// One row of the session's download list.
struct DownloadRow {
    std::uint64_t number = 0;
    LiveDownload download;
};

// The tray record; it exists only when the tray was built. TODO: the tray area fills in its check items.
struct TrayChecks {};

} // namespace ombrix
