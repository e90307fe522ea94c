/*
 * Checks the tick conversion with a table of edge values and the live clock by bracketing it
 * between other readings. The waiting tests use wide margins for upper limits, so that a slow
 * machine does not fail them, and exact lower limits where ending early would be wrong.
 */
#include "platform/posix/real_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace ombrix::platform::posix {
namespace {

// 369 years with 89 leap days are 134,774 days of 86,400 seconds.
constexpr std::int64_t SECONDS_1601_TO_1970 = 11'644'473'600;

struct FiletimeCase {
    const char* what;
    std::int64_t sec;
    std::int64_t nsec;
    std::uint64_t expected;
};

TEST(RealClock, ConvertsTimespecToFiletime)
{
    // The rows with the smallest and largest seconds would overflow a 64-bit product, so they hold
    // only with the wider arithmetic. In the second row 199 ns give one full tick and the other 99
    // ns are dropped.
    const FiletimeCase cases[] = {
        {"the Unix epoch", 0, 0, FILETIME_UNIX_EPOCH},
        {"sub-tick nanoseconds round down", 1, 199, FILETIME_UNIX_EPOCH + 10'000'000 + 1},
        // The system normalises a time just before 1970 to tv_sec -1 plus a positive tv_nsec.
        {"one tick before 1970", -1, 999'999'900, FILETIME_UNIX_EPOCH - 1},
        {"a day before 1970", -86'400, 0, FILETIME_UNIX_EPOCH - 86'400ULL * 10'000'000},
        {"exactly 1601", -SECONDS_1601_TO_1970, 0, 0},
        {"before 1601 clamps", -SECONDS_1601_TO_1970 - 1, 0, 0},
        {"far before 1601 clamps", std::numeric_limits<std::int64_t>::min(), 0, 0},
        {"beyond the range saturates", std::numeric_limits<std::int64_t>::max(), 999'999'999,
         std::numeric_limits<std::uint64_t>::max()},
    };
    // EXPECT lets the remaining rows run after a failure, and `what` tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(filetime_from_timespec(c.sec, c.nsec), c.expected) << c.what;
}

TEST(RealClock, WallTimeAgreesWithTheSystemClockInSeconds)
{
    // Not time(): it reads a coarser clock that can lag the precise one across a second's turn.
    auto realtime_seconds = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    // The two readings enclose the one under test; this holds as long as nobody sets the clock
    // back in between.
    std::time_t before = realtime_seconds();
    std::uint64_t filetime = real_clock().wall_filetime();
    std::time_t after = realtime_seconds();
    // Integer division drops the fraction just as tv_sec does, so all three values are whole
    // seconds and may be equal.
    auto seconds = static_cast<std::time_t>((filetime - FILETIME_UNIX_EPOCH) / 10'000'000);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(RealClock, WaitAnswersTheLastReadinessAtTheDeadline)
{
    Clock& clock = real_clock();
    EXPECT_EQ(&clock, &real_clock());

    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    // The deadline is already a second past, so the answer can come only from the predicate.
    EXPECT_TRUE(clock.wait_until(cv, lock, clock.monotonic() - std::chrono::seconds(1), [] { return true; }));
    EXPECT_FALSE(clock.wait_for(cv, lock, std::chrono::milliseconds(1), [] { return false; }));
    // The wait gives the lock up while it sleeps and must hold it again on return.
    EXPECT_TRUE(lock.owns_lock());
}

TEST(RealClock, AWallWaitEndsAtItsDueTimeOrItsBoundWhicheverComesFirst)
{
    Clock& clock = real_clock();
    constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;
    auto now = clock.wall_filetime();

    auto begun = clock.monotonic();
    EXPECT_TRUE(clock.wait_wall(now - TICKS_PER_SECOND, std::chrono::hours(1))) << "due already: it ends at once";
    // Far above what an immediate return takes, and still below the hour that waiting out the
    // bound would take.
    EXPECT_LT(clock.monotonic() - begun, std::chrono::minutes(59));

    begun = clock.monotonic();
    EXPECT_TRUE(clock.wait_wall(now + 3600 * TICKS_PER_SECOND, std::chrono::milliseconds(20)));
    // This lower limit depends on the wait rounding its remaining time up to whole milliseconds.
    EXPECT_GE(clock.monotonic() - begun, std::chrono::milliseconds(20)) << "the bound, not the far due time";

    EXPECT_FALSE(clock.wait_wall(FILETIME_UNIX_EPOCH - 1, std::chrono::milliseconds(1))) << "before 1970";
}

} // namespace
} // namespace ombrix::platform::posix
