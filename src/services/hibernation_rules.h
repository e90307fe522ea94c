#pragma once

// Which services the housekeeping tick puts to sleep: the idle timeout (shorter on battery), the background
// limit (one less on battery), the active service once the window has been put away past the timeout,
// and, while memory is low, the extra services put to sleep to relieve it. All with the state lock held.

#include "platform/clock.h"
#include "services/service_runtime.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;
class Shared;

// The two readings of "now" a tick works with: the monotonic clock and the wall clock (wall_filetime units).
struct TickTimes {
    platform::Clock::Instant now;
    std::uint64_t wall = 0;
};

// How long the window has been put away: the longer of the monotonic time and the wall-clock time since it
// was found so (the wall counts a suspend the monotonic clock may not); none while it is in place.
std::optional<platform::Clock::Duration> put_away_time(const Shared& shared, const TickTimes& times);

// The idle timeout in force: `hibernateAfterMinutes`, halved on battery but not below 5 minutes and never
// above the setting; zero for none.
std::chrono::seconds sleep_timeout(const Shared& shared);
// The number of background services kept awake: `maxBackground`, one less on battery but at least 1;
// zero for no limit.
std::uint32_t background_limit(const Shared& shared);

// The normal rule for the candidate of rank `rank` (0: the most recently used).
bool should_sleep_candidate(std::uint32_t limit, std::chrono::seconds timeout, std::size_t rank,
                            const ServiceRuntime& record, platform::Clock::Instant now);

enum class ReliefMode : std::uint8_t { none = 0, low = 1, critical = 2 };

// The ids to put to sleep now, in order: the normal list, then the extras the relief mode adds.
std::vector<std::string> hibernation_pass(App& app, const Shared& shared, ReliefMode mode, const TickTimes& times);

// The loaded keep-awake services that critical memory may put to sleep, in the order of the runtime map.
std::vector<const ServiceRuntime*> keep_awake_relief_candidates(App& app, const Shared& shared,
                                                                const std::vector<std::string>& normal_list,
                                                                const std::optional<std::string>& visited_id);

} // namespace ombrix
