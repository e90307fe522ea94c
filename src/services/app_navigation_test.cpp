/*
 * Checks the marks with made-up instants: a new mark replaces the old one, and the life ends at
 * exactly three seconds.
 */
#include "services/app_navigation.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using Instant = platform::Clock::Instant;

TEST(AppNavigationMarks, OneMarkPerServiceThatCountsForLessThanThreeSeconds)
{
    AppNavigationMarks marks;
    const Instant t0 = Instant{} + 100s;
    EXPECT_FALSE(marks.marked("a", t0));
    marks.mark("a", t0);
    marks.mark("b", t0 + 1s);
    // Restarts the life of "a": the first mark would have ended at 3 s, this one ends at 5 s.
    marks.mark("a", t0 + 2s);
    EXPECT_TRUE(marks.marked("a", t0 + 4900ms)) << "the second mark replaced the first";
    EXPECT_FALSE(marks.marked("a", t0 + 5s));
    EXPECT_TRUE(marks.marked("b", t0 + 3999ms));
    EXPECT_FALSE(marks.marked("b", t0 + 4s));
    EXPECT_FALSE(marks.marked("c", t0 + 1s));
}

} // namespace
} // namespace ombrix
