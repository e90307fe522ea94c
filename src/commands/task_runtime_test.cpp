/*
 * Exercises the hand-over between a task and the blocking job it waits for, watching both the
 * thread list and the in-flight count. The tests share the one process-wide runtime, so the last
 * two wait for it to go idle before they look for leftovers. Results come back through promises
 * with a time limit, which turns a hang into a failure.
 */
#include "commands/task_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace ombrix::commands {
namespace {

using namespace std::chrono_literals;

bool has(const std::vector<std::thread::id>& ids, std::thread::id id)
{
    return std::ranges::find(ids, id) != ids.end();
}

// Only ends a hang: a broken count never reaches zero.
bool wait_until_idle()
{
    auto give_up = std::chrono::steady_clock::now() + 60s;
    while (tasks_in_flight() != 0) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Each flag starts at the opposite of what the test expects, so a probe that did not run fails the
// test.
struct Seen {
    bool task_counted_before = false;
    bool task_counted_while_blocked = true;
    bool job_counted = false;
    bool task_counted_after = false;
    int value = 0;
};

TEST(TaskRuntime, AWaitingTaskHandsItsPlaceToTheBlockingJobAndTakesItBackBeforeGoingOn)
{
    auto& runtime = TaskRuntime::process();
    std::promise<Seen> done;
    auto seen = done.get_future();
    runtime.spawn([&runtime, &done] {
        Seen s;
        const auto task = std::this_thread::get_id();
        s.task_counted_before = has(runtime.running_threads(), task);
        // The lambda runs on a blocking thread and writes to `s` on the task's stack. That works
        // because run_blocking does not return before the job has run.
        s.value = runtime.run_blocking([&] {
            auto running = runtime.running_threads();
            s.task_counted_while_blocked = has(running, task);
            s.job_counted = has(running, std::this_thread::get_id());
            return 7;
        });
        // Reads the list straight after the wait: the job has to list the task's thread again
        // before it lets the task go on.
        s.task_counted_after = has(runtime.running_threads(), task);
        done.set_value(s);
    });
    ASSERT_EQ(seen.wait_for(60s), std::future_status::ready);
    Seen s = seen.get();
    EXPECT_TRUE(s.task_counted_before);
    EXPECT_FALSE(s.task_counted_while_blocked);
    EXPECT_TRUE(s.job_counted);
    EXPECT_TRUE(s.task_counted_after);
    EXPECT_EQ(s.value, 7);
}

// A task that ended while its blocking job was still counting it back in once left its thread counted for
// good, and the scenario driver then waited for a task that no longer existed.
TEST(TaskRuntime, ManyTasksThatWaitOnBlockingJobsLeaveNothingCountedWhenDone)
{
    auto& runtime = TaskRuntime::process();
    // Far more tasks than the 16 blocking threads, so many jobs queue and the hand-overs overlap.
    constexpr int TASKS = 300;
    for (int i = 0; i < TASKS; ++i)
        runtime.spawn([&runtime] { (void)runtime.run_blocking([] { return 1; }); });
    ASSERT_TRUE(wait_until_idle());
    // Can be checked without another wait, since a thread leaves the list before its count is
    // taken off.
    EXPECT_TRUE(runtime.running_threads().empty());
}

TEST(TaskRuntime, ABlockingJobsFailureReachesTheTaskAndTheCountsStillEnd)
{
    auto& runtime = TaskRuntime::process();
    std::promise<bool> done;
    auto caught = done.get_future();
    runtime.spawn([&runtime, &done] {
        try {
            // The packaged task stores the exception and result.get() throws it again on the
            // task's thread. The job itself ends normally, so its counting steps still run.
            runtime.run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
            done.set_value(false);
        } catch (const std::runtime_error&) {
            done.set_value(true);
        }
    });
    ASSERT_EQ(caught.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(caught.get());
    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(runtime.running_threads().empty());
}

} // namespace
} // namespace ombrix::commands
