#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <ctime>

namespace ombrix::platform::posix {

// The system's clocks: steady_clock for monotonic time, CLOCK_REALTIME for the wall.
class RealClock final : public Clock {
public:
    Instant monotonic() const override;
    std::uint64_t wall_filetime() const override;
    void sleep_for(Duration d) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                    const std::function<bool()>& ready) override;
    // An absolute CLOCK_REALTIME timer that the kernel cancels when the clock is set: a set that does not
    // reach `due` arms it again for the rest of the bound.
    bool wait_wall(std::uint64_t due, Duration bound) override;
};

// The process-wide real clock; lives until the process ends, so threads still running at exit may use it.
Clock& real_clock();

// A CLOCK_REALTIME reading (`nsec` in [0, 1e9), as the system normalises it, also before 1970) in the units
// of Clock::wall_filetime. Times before 1601 answer 0 and times beyond the range answer its maximum rather
// than wrapping.
std::uint64_t filetime_from_timespec(std::int64_t sec, std::int64_t nsec);

} // namespace ombrix::platform::posix
