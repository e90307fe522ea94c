/*
 * Drives the throttle with made-up times, so no test waits or reads a clock. The cases cover the
 * growing waits, refusals during a wait, stored values at their extremes and the reset. They call
 * the AppState overloads, so `changed` and the reset's answer are checked directly and no save is
 * involved.
 */
#include "lock/unlock_throttle.h"

#include "state/app_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::lock {
namespace {

constexpr std::uint64_t T0 = 1'800'000'000;

TEST(UnlockThrottle, TheFifthAttemptStartsThirtySecondsAndEachLaterOneDoublesUpToFiveMinutes)
{
    AppState state;
    std::uint64_t now = T0;
    // One entry for each attempt in turn; none stands for an attempt that starts no wait.
    const std::optional<std::uint64_t> waits[] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 30, 60,
                                                  120,          240,          300,          300,          300};
    for (std::size_t i = 0; i < std::size(waits); ++i) {
        SCOPED_TRACE("attempt " + std::to_string(i + 1));
        bool changed = false;
        EXPECT_EQ(unlock_throttle(state, now, changed), std::nullopt);
        EXPECT_TRUE(changed);
        EXPECT_EQ(state.unlock_fails, i + 1);
        if (waits[i]) {
            ASSERT_TRUE(state.unlock_after);
            EXPECT_EQ(*state.unlock_after - now, *waits[i]);
            // Moves to the exact end of the wait, so the next attempt also proves that the wait is
            // over at that second.
            now = *state.unlock_after;
        } else {
            EXPECT_EQ(state.unlock_after, std::nullopt);
        }
    }
}

TEST(UnlockThrottle, ARefusalDuringTheWaitNeitherCountsNorLengthensIt)
{
    AppState state;
    // The state as the fifth attempt leaves it at T0; all steps work on this one state in order.
    state.unlock_fails = 5;
    state.unlock_after = T0 + 30;
    struct Step {
        std::uint64_t now;
        std::optional<std::string> refusal;
    };
    const Step steps[] = {
        {T0, "Too many tries. Try again in 30 s"},
        {T0 + 1, "Too many tries. Try again in 29 s"},
        {T0 + 29, "Too many tries. Try again in 1 s"},
        {T0 + 30, std::nullopt},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.now - T0);
        // Starts as true so that a refusal has to clear it, not merely leave it alone.
        bool changed = true;
        const bool refused = s.refusal.has_value();
        EXPECT_EQ(unlock_throttle(state, s.now, changed), s.refusal);
        EXPECT_EQ(changed, !refused);
        EXPECT_EQ(state.unlock_fails, refused ? 5u : 6u);
        // The step at T0 + 30 is the sixth attempt: it earns 60 s counted from its own time, so
        // the wait ends at T0 + 90.
        EXPECT_EQ(state.unlock_after, refused ? T0 + 30 : T0 + 30 + 60);
    }
}

TEST(UnlockThrottle, AWaitFurtherAheadThanFiveMinutesIsCutAtTheNextAttempt)
{
    struct Case {
        const char* name;
        std::uint32_t fails;
        std::optional<std::uint64_t> after;
        std::optional<std::string> refusal;
        // What the state must hold after the one call at T0.
        std::optional<std::uint64_t> after_then;
        std::uint32_t fails_then;
    };
    constexpr auto MAX = std::numeric_limits<std::uint32_t>::max();
    // In the first case the end moves from a day ahead to T0 + 300 and the count stays 8. At MAX
    // the count cannot grow, yet a wait of 300 s still starts. In the last case the third attempt
    // is still free, so nothing writes a new end over the old one.
    const Case cases[] = {
        {"clock set back by a day", 8, T0 + 86'400, "Too many tries. Try again in 300 s", T0 + 300, 8},
        {"the counter at its end, no wait", MAX, std::nullopt, std::nullopt, T0 + 300, MAX},
        {"the counter at its end, the wait over", MAX, T0 - 1, std::nullopt, T0 + 300, MAX},
        {"a wait in the past stays until overwritten", 2, T0 - 50, std::nullopt, T0 - 50, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        state.unlock_fails = c.fails;
        state.unlock_after = c.after;
        bool changed = false;
        EXPECT_EQ(unlock_throttle(state, T0, changed), c.refusal);
        EXPECT_EQ(state.unlock_after, c.after_then);
        EXPECT_EQ(state.unlock_fails, c.fails_then);
    }
}

TEST(UnlockThrottle, ResetClearsBothCountersAndSaysWhetherAnythingChanged)
{
    struct Case {
        std::uint32_t fails;
        std::optional<std::uint64_t> after;
        bool changed;
    };
    // Either counter alone is enough to report a change. The reset compares no times, so T0 only
    // stands for an end being present.
    const Case cases[] = {{0, std::nullopt, false}, {3, std::nullopt, true}, {0, T0, true}, {9, T0, true}};
    for (const auto& c : cases) {
        AppState state;
        state.unlock_fails = c.fails;
        state.unlock_after = c.after;
        EXPECT_EQ(reset_unlock_attempts(state), c.changed);
        EXPECT_EQ(state.unlock_fails, 0u);
        EXPECT_EQ(state.unlock_after, std::nullopt);
    }
}

} // namespace
} // namespace ombrix::lock
