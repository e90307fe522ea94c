/*
 * Turns the wall clock's FILETIME ticks of 100 ns into milliseconds or seconds since 1970, with
 * one shared helper moving the epoch.
 */
#include "base/time.h"

#include "base/log.h"

namespace ombrix {

namespace {
constexpr std::uint64_t TICKS_PER_MILLISECOND = 10'000;
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;

std::uint64_t ticks_since_unix_epoch(const platform::Clock& clock)
{
    std::uint64_t filetime = clock.wall_filetime();
    // Unsigned subtraction would wrap to a huge time for a clock set before 1970.
    return filetime < platform::FILETIME_UNIX_EPOCH ? 0 : filetime - platform::FILETIME_UNIX_EPOCH;
}
} // namespace

std::uint64_t now_ms(const platform::Clock& clock)
{
    return ticks_since_unix_epoch(clock) / TICKS_PER_MILLISECOND;
}

std::uint64_t now_ms()
{
    return now_ms(log_clock());
}

std::uint64_t unix_seconds(const platform::Clock& clock)
{
    return ticks_since_unix_epoch(clock) / TICKS_PER_SECOND;
}

} // namespace ombrix
