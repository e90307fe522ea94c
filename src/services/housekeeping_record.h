#pragma once

// What the housekeeping thread, the hibernation rules and the check-while-asleep visits keep in the
// application record, under the state lock. Data only, so that the shell can hold it in `Shared`.

#include "platform/clock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ombrix {

struct PowerState {
    bool on_battery = false;
    bool percent_known = false;
    std::uint8_t percent = 0;
    bool operator==(const PowerState&) const = default;
};

struct HousekeepingRecord {
    using Instant = platform::Clock::Instant;

    // Set by the tick while "main" is hidden or minimised, cleared only by window_back. The monotonic
    // stamp of the same time is Shared::put_away_time.
    bool put_away = false;
    // The wall-clock time (wall_filetime units) at which the window was last seen in place before it was
    // found put away.
    std::optional<std::uint64_t> put_away_wall;
    // Raised by every window_back: a tick whose window query straddles one drops its decisions.
    std::uint64_t window_generation = 0;
    // The wall-clock time of the last tick that reached its decisions.
    std::optional<std::uint64_t> last_tick_wall;
    PowerState power;
    // The active service was put to sleep while the window was away: window_back wakes it.
    bool wake_on_window_back = false;
    // The lock asked for the chrome to take the focus once the window is back.
    bool chrome_focus_pending = false;

    // The running visit (Shared::visited_id): when it started and when its view was first seen ready; and
    // since when a due visit waits for other loads.
    Instant visit_start{};
    std::optional<Instant> visit_ready;
    std::optional<Instant> visit_wait_start;

    // Memory relief: when a held keep-awake service was chosen for its reload, the consecutive ticks with
    // memory fine, and the last tick that put an extra service to sleep.
    std::map<std::string, Instant, std::less<>> recovery_times;
    std::uint32_t memory_fine_ticks = 0;
    std::optional<Instant> last_memory_relief;
};

} // namespace ombrix
