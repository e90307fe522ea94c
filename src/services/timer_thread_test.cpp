/*
 * Runs a real timer thread against a simulated clock, so a test makes jobs due by advancing the
 * clock and not by sleeping. Jobs add their names to a shared list under the fixture's mutex,
 * which the test thread reads through a wait of at most ten real seconds. Where a test advances
 * the clock, it first waits for the thread to sleep, so that the advance finds it waiting.
 */
#include "services/timer_thread.h"

#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix {
namespace {

using namespace std::chrono_literals;

class TimerThreadTest : public ::testing::Test {
protected:
    void add(std::chrono::milliseconds at, std::string name)
    {
        timer.schedule(clock.monotonic() + at, [this, name] {
            std::lock_guard lock(mutex);
            ran.push_back(name);
            cv.notify_all();
        });
    }
    std::vector<std::string> wait_for(std::size_t n)
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, 10s, [&] { return ran.size() >= n; });
        return ran;
    }

    platform::sim::SimClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> ran;
    // Declared last so that it is destroyed first: its destructor joins the thread while the
    // clock, mutex and list that jobs use still exist.
    TimerThread timer{clock};
};

TEST_F(TimerThreadTest, DueJobsRunInArrivalOrderNotDeadlineOrder)
{
    // At 100 ms three jobs are due, and the 50 ms one still runs second.
    add(100ms, "first");
    add(50ms, "second");
    add(100ms, "third");
    add(500ms, "later");
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(100ms);
    EXPECT_EQ(wait_for(3), (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ran.size(), 3U) << "a job ran before its time";
    }
    clock.advance(400ms);
    EXPECT_EQ(wait_for(4).back(), "later");
}

TEST_F(TimerThreadTest, AnEarlierDeadlineWakesTheWait)
{
    add(1000ms, "far");
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    add(10ms, "near");
    // The thread must be waiting for the near deadline now, not the far one.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(10ms);
    EXPECT_EQ(wait_for(1), (std::vector<std::string>{"near"}));
}

TEST_F(TimerThreadTest, AJobWhoseTimeHasPassedRunsAtOnce)
{
    timer.schedule(clock.monotonic() - 1s, [this] {
        std::lock_guard lock(mutex);
        ran.push_back("late");
        cv.notify_all();
    });
    EXPECT_EQ(wait_for(1), (std::vector<std::string>{"late"}));
}

} // namespace
} // namespace ombrix
