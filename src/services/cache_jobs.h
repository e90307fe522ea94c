#pragma once

// Two jobs of the service views that run on threads of their own: the session cache trim, which empties
// the disk cache of services whose disk cache folders grew over 64 MiB, and the start-up line of the log, which
// sums up the machine, the engine and the settings.

#include <cstdint>
#include <string>

namespace ombrix {

class App;

inline constexpr std::uint64_t CODE_CACHE_LIMIT = 67'108'864;

// The trim must leave the service alone now: no view ready, capturing or sharing, or on the stage.
bool cache_trim_blocked(App& app, const std::string& service_id);

struct StartupFacts {
    std::string os;
    std::string engine;
    std::string memory;
    std::uint32_t cores = 0;
    std::size_t services = 0;
    std::size_t enabled = 0;
    std::size_t keep_awake = 0;
    std::uint32_t max_background = 0;
    std::uint32_t hibernate_after_minutes = 0;
    bool hardware_acceleration = true;
    bool safe_mode = false;
};

std::string startup_line_text(const StartupFacts& facts);

// Logs the start-up line and stores it as the log's start-up line.
void log_startup_line(App& app);
// The daily trim of the services' session caches. A thread body.
void trim_session_caches(App& app);

} // namespace ombrix
