#include "platform/posix/real_clock.h"

#include <limits>
#include <thread>

namespace ombrix::platform::posix {

namespace {
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
constexpr std::int64_t NANOSECONDS_PER_TICK = 100;
} // namespace

std::uint64_t filetime_from_timespec(std::int64_t sec, std::int64_t nsec)
{
    // 128-bit arithmetic: seconds times ticks overflows 64 bits for clocks far off, and such a value must
    // clamp, not wrap into a plausible date.
    __int128 ticks = static_cast<__int128>(sec) * TICKS_PER_SECOND + nsec / NANOSECONDS_PER_TICK
                     + static_cast<__int128>(FILETIME_UNIX_EPOCH);
    if (ticks < 0)
        return 0;
    if (ticks > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ticks);
}

Clock::Instant RealClock::monotonic() const
{
    return std::chrono::steady_clock::now();
}

std::uint64_t RealClock::wall_filetime() const
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return filetime_from_timespec(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int64_t>(ts.tv_nsec));
}

void RealClock::sleep_for(Duration d)
{
    std::this_thread::sleep_for(d);
}

bool RealClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                           const std::function<bool()>& ready)
{
    return cv.wait_until(lock, deadline, ready);
}

Clock& real_clock()
{
    // Never destroyed: detached or late threads may read the clock during static destruction.
    static RealClock* const clock = new RealClock;
    return *clock;
}

} // namespace ombrix::platform::posix
