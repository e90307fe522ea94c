#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ombrix::platform {

// The one source of time for the core. The sim backend's clock only moves when a test moves it, so that
// hours of timers run in milliseconds and the same way every time; waits and sleeps therefore go through
// here and never through std::this_thread or a bare condition variable timeout.
class Clock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    virtual Instant monotonic() const = 0;

    // System time in 100 ns units since 1601-01-01 00:00 UTC; below the Unix epoch when the system clock is
    // set before 1970.
    virtual std::uint64_t wall_filetime() const = 0;

    virtual void sleep_for(Duration d) = 0;

    // Waits on `cv` (with `lock` held on entry and exit) until `ready()` is true or the clock passes
    // `deadline`. Answers ready()'s last value. Spurious wake-ups are absorbed here.
    virtual bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                            const std::function<bool()>& ready) = 0;

    // Waits until the wall clock reads `due` (units of wall_filetime) or later, also when it is set or jumps
    // there, or until `bound` has passed on the monotonic clock, whichever comes first. False when no such
    // wait could be made; the caller then waits in short sleeps of its own.
    virtual bool wait_wall(std::uint64_t due, Duration bound)
    {
        (void)due;
        (void)bound;
        return false;
    }

    bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration d,
                  const std::function<bool()>& ready)
    {
        return wait_until(cv, lock, monotonic() + d, ready);
    }
};

// Unix epoch in the units of Clock::wall_filetime.
inline constexpr std::uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ULL;

} // namespace ombrix::platform
