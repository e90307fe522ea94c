/*
 * Checks a simulated clock whose monotonic and wall time stand still until a test moves them, and
 * the sleeps and condition variable waits that run on it. The threaded tests share one pattern:
 * start a thread that blocks on the clock, use wait_for_sleepers until it is counted, then advance
 * or notify, and join. That order matters, because a thread that begins its wait after the advance
 * would measure its time from the later instant and the join would hang. Results written by a
 * thread are read after the join or through atomics.
 */
#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <condition_variable>
#include <thread>

namespace ombrix::platform::sim {
namespace {

using namespace std::chrono_literals;

// Wall time counts in FILETIME ticks of 100 ns, so one second is ten million of them.
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;

TEST(SimClock, StartsAtFixedTimesAndMovesOnlyWhenAdvanced)
{
    SimClock clock;
    // 2026-01-01 00:00 UTC, worked out independently of the constant's definition.
    EXPECT_EQ(clock.wall_filetime(), 134'116'992'000'000'000ULL);
    EXPECT_EQ(clock.monotonic(), SimClock::START);

    clock.advance(90min);
    EXPECT_EQ(clock.monotonic(), SimClock::START + 90min);
    EXPECT_EQ(clock.wall_filetime(), SIM_START_WALL_FILETIME + 90 * 60 * TICKS_PER_SECOND);

    // Less than one wall tick at a time still adds up.
    clock.advance(50ns);
    // The first 50 ns is only half a tick. The clock has to keep that remainder so that the second
    // half completes one tick.
    clock.advance(50ns);
    EXPECT_EQ(clock.wall_filetime(), SIM_START_WALL_FILETIME + 90 * 60 * TICKS_PER_SECOND + 1);
}

TEST(SimClock, WallJumpsLeaveMonotonicTimeAlone)
{
    SimClock clock;
    clock.set_wall_filetime(FILETIME_UNIX_EPOCH + 5 * TICKS_PER_SECOND);
    // Five seconds after 1970 minus ten gives five before it, so a jump is relative to the wall
    // time that was set.
    clock.jump_wall(-10s);
    EXPECT_EQ(clock.wall_filetime(), FILETIME_UNIX_EPOCH - 5 * TICKS_PER_SECOND);
    EXPECT_EQ(clock.monotonic(), SimClock::START);

    clock.advance(1s);
    EXPECT_EQ(clock.wall_filetime(), FILETIME_UNIX_EPOCH - 4 * TICKS_PER_SECOND);

    // Far before 1601 the wall stays at its lowest value instead of wrapping to a date far ahead.
    clock.jump_wall(-std::chrono::hours(24 * 365 * 200));
    // The first jump from about 1970 lands near 1770, still a valid FILETIME. This second one
    // would reach about 1570, before the 1601 origin, and is held at 0.
    clock.jump_wall(-std::chrono::hours(24 * 365 * 200));
    EXPECT_EQ(clock.wall_filetime(), 0u);
    clock.set_wall_filetime(UINT64_MAX - 1);
    // One second is ten million ticks but only one is left before the maximum, so the sum has to
    // stop there.
    clock.jump_wall(1s);
    EXPECT_EQ(clock.wall_filetime(), UINT64_MAX);
}

TEST(SimClock, SleepEndsOnlyWhenTheClockPassesItsEnd)
{
    SimClock clock;
    std::atomic<bool> woke = false;
    std::thread sleeper([&] {
        clock.sleep_for(10s);
        woke = true;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(9s);
    // At 9 s of 10 the thread must still be counted as blocked.
    EXPECT_EQ(clock.sleepers(), 1u);
    EXPECT_FALSE(woke);
    clock.advance(1s);
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.sleepers(), 0u);

    // Nobody is left to advance the clock here, so a zero or negative sleep has to return at once
    // or the test would hang.
    clock.sleep_for(0s);
    clock.sleep_for(-1s);
}

TEST(SimClock, SleepsOfTheSelfAdvancingThreadMoveTheClockForEveryone)
{
    SimClock clock;
    // From here a sleep on the test's own thread advances the clock by its length instead of
    // blocking.
    clock.advance_on_sleep_of(std::this_thread::get_id());
    std::atomic<bool> other_woke = false;
    std::thread other([&] {
        clock.sleep_for(250ms);
        other_woke = true;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));

    // Time moves to 100 ms, short of the 250 ms at which the other thread's sleep ends.
    clock.sleep_for(100ms);
    EXPECT_EQ(clock.monotonic(), SimClock::START + 100ms);
    EXPECT_EQ(clock.wall_filetime(), SIM_START_WALL_FILETIME + TICKS_PER_SECOND / 10);
    EXPECT_FALSE(other_woke);
    EXPECT_EQ(clock.sleepers(), 1u);

    // Takes the clock to 300 ms, past the other sleep's end at 250 ms, so the join can return.
    clock.sleep_for(200ms);
    other.join();
    EXPECT_TRUE(other_woke);
    EXPECT_EQ(clock.monotonic(), SimClock::START + 300ms);

    // Another thread's sleep still waits for an advance.
    std::atomic<bool> returned = false;
    std::thread late([&] {
        clock.sleep_for(1s);
        returned = true;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_FALSE(returned);
    clock.advance(1s);
    late.join();
    EXPECT_TRUE(returned);
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
};

TEST(SimClock, WaitEndsOnNotifyWhenReady)
{
    SimClock clock;
    Waiter w;
    std::optional<bool> answer;
    std::thread waiting([&] {
        std::unique_lock lock(w.mutex);
        answer = clock.wait_for(w.cv, lock, 1h, [&] { return w.ready; });
    });
    // A wait on a condition variable is counted as a sleeper just as a plain sleep is.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    {
        // The flag changes under the waiter's mutex, so the change can't slip in between its check
        // of the condition and its blocking.
        std::lock_guard lock(w.mutex);
        w.ready = true;
    }
    w.cv.notify_all();
    waiting.join();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(clock.monotonic(), SimClock::START);
}

TEST(SimClock, WaitEndsWhenAnAdvancePassesTheDeadline)
{
    SimClock clock;
    Waiter w;
    std::optional<bool> answer;
    std::atomic<bool> returned = false;
    std::thread waiting([&] {
        std::unique_lock lock(w.mutex);
        answer = clock.wait_until(w.cv, lock, SimClock::START + 30s, [&] { return w.ready; });
        returned = true;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(29s);
    EXPECT_FALSE(returned);
    clock.advance(1s);
    waiting.join();
    EXPECT_EQ(answer, false);

    // Ready already: no wait at all, even with the deadline behind.
    std::unique_lock lock(w.mutex);
    w.ready = true;
    EXPECT_TRUE(clock.wait_until(w.cv, lock, SimClock::START, [&] { return w.ready; }));
}

TEST(SimClock, OneAdvanceWakesEveryWaiterSharingAVariable)
{
    SimClock clock;
    Waiter w;
    std::atomic<int> timed_out = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            std::unique_lock lock(w.mutex);
            if (!clock.wait_for(w.cv, lock, 1min, [&] { return w.ready; }))
                ++timed_out;
        });
    }
    // All three must be waiting first, so that each deadline is one minute after the start and a
    // single advance reaches them all.
    ASSERT_TRUE(clock.wait_for_sleepers(3));
    clock.advance(1min);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(timed_out.load(), 3);
    EXPECT_EQ(clock.sleepers(), 0u);
}

// The scenario driver reads its next line only when this answers true: a waiter whose condition came true
// without a notify, or a sleep whose end has come, must never look idle.
TEST(SimClock, AllBlockedOnlyWhileNoBlockedThreadHasAnythingToDo)
{
    SimClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::thread sleeper([&] { clock.sleep_for(1s); });
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        clock.wait_until(cv, lock, SimClock::START + 1h, [&] { return ready; });
    });
    ASSERT_TRUE(clock.wait_for_sleepers(2));
    // The callback receives the number of blocked threads and decides whether that is enough.
    const auto two_blocked = [](std::size_t n) { return n >= 2; };
    EXPECT_TRUE(clock.all_blocked(two_blocked, 10s));

    {
        std::lock_guard lock(mutex);
        ready = true; // nobody told
    }
    // False whether the waiter has left already (too few blocked) or is seen leaving: the limit only bounds
    // the wait.
    EXPECT_FALSE(clock.all_blocked(two_blocked, 100ms));
    // No notify was sent and the clock has not moved, so this returns only if the waiter looks at
    // its condition again without either.
    waiter.join();
    EXPECT_TRUE(clock.all_blocked([](std::size_t n) { return n == 1; }, 10s));

    // The sleeper's end has come. Whether it is still counted or has already left, the next answer
    // must be false.
    clock.advance(1s);
    EXPECT_FALSE(clock.all_blocked([](std::size_t n) { return n == 1; }, 100ms));
    sleeper.join();
    EXPECT_TRUE(clock.all_blocked([](std::size_t n) { return n == 0; }, 10s));
}

} // namespace
} // namespace ombrix::platform::sim
