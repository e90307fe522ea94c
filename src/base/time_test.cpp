/*
 * Sets a simulated clock to chosen FILETIME values and checks now_ms at the edges of the epoch, of
 * one millisecond and of the 64-bit range.
 */
#include "base/time.h"

#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using platform::FILETIME_UNIX_EPOCH;

TEST(NowMs, MillisecondsSinceTheEpochRoundedDownAndZeroBefore)
{
    struct Case {
        std::uint64_t filetime;
        std::uint64_t ms;
    };
    // One millisecond is 10'000 ticks, so 9'999 still gives 0 and 12'345'678 gives 1'234, the
    // remainder dropped.
    const Case cases[] = {
        {0, 0},
        {FILETIME_UNIX_EPOCH - 1, 0},
        {FILETIME_UNIX_EPOCH, 0},
        {FILETIME_UNIX_EPOCH + 9'999, 0},
        {FILETIME_UNIX_EPOCH + 10'000, 1},
        {FILETIME_UNIX_EPOCH + 12'345'678, 1'234},
        {platform::sim::SIM_START_WALL_FILETIME, 1'767'225'600'000},
        {~std::uint64_t{0}, (~std::uint64_t{0} - FILETIME_UNIX_EPOCH) / 10'000},
    };
    platform::sim::SimClock clock;
    for (const Case& c : cases) {
        clock.set_wall_filetime(c.filetime);
        EXPECT_EQ(now_ms(clock), c.ms) << c.filetime;
    }
}

} // namespace
} // namespace ombrix
