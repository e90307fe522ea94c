/*
 * Checks the simulated main loop together with MainLoop::call, often with a worker thread that
 * calls while the test's own thread plays the main thread. Time is a simulated clock that the
 * tests advance themselves, so a deadline passes just when a test lets it. The usual order is to
 * stall the loop, start the worker, wait until the clock has a sleeper, and then unstall, advance
 * or close; without that wait the worker could arrive after the step meant for it.
 */
#include "platform/sim/sim_main_loop.h"

#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::platform::sim {
namespace {

using namespace std::chrono_literals;

class SimMainLoopTest : public ::testing::Test {
protected:
    // A worker thread making one MainLoop::call; its answer is read after join().
    template <class F>
    auto call_from_worker(F fn, std::chrono::milliseconds deadline)
    {
        using Answer = decltype(m_loop.call(fn, deadline));
        auto answer = std::make_shared<std::optional<Answer>>();
        std::thread worker([this, answer, fn, deadline] { answer->emplace(m_loop.call(fn, deadline)); });
        return std::pair{std::move(worker), answer};
    }

    // Declared before the loop, which keeps a reference to it and is destroyed first.
    SimClock m_clock;
    SimMainLoop m_loop{m_clock};
};

TEST_F(SimMainLoopTest, CallAnswersTheValueComputedOnTheMainThread)
{
    std::thread::id ran_on;
    // Stalled until the worker is known to wait, so that the answer cannot come before the job has run.
    m_loop.stall();
    auto [worker, answer] = call_from_worker(
        [&] {
            ran_on = std::this_thread::get_id();
            return std::string("main");
        },
        1s);
    ASSERT_TRUE(m_clock.wait_for_sleepers(1));
    m_loop.unstall();
    // `ran_on` needs no lock: the job that sets it and the predicate both run on this thread,
    // inside run_until.
    EXPECT_TRUE(m_loop.run_until([&] { return ran_on != std::thread::id(); }));
    worker.join();
    ASSERT_TRUE(answer->value().has_value());
    EXPECT_EQ(**answer, "main");
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(SimMainLoopTest, CallOnTheMainThreadRunsAtOnce)
{
    // A stalled loop runs no queued job and the deadline is zero, so the answers below can only
    // come from running the function in place.
    m_loop.stall();
    int runs = 0;
    auto answer = m_loop.call([&] { return ++runs; }, 0ms);
    EXPECT_EQ(answer, 1);
    auto done = m_loop.call([&] { ++runs; }, 0ms);
    EXPECT_TRUE(done.has_value());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(m_loop.pending(), 0u);
}

TEST_F(SimMainLoopTest, ACallAbandonedAtItsDeadlineNeverRunsItsJob)
{
    m_loop.stall();
    std::atomic<int> runs = 0;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    // `held` moves into the function, so the test keeps only the weak pointer and can see when the
    // last owner is gone.
    auto [worker, answer] = call_from_worker([&runs, held = std::move(held)] { return ++runs + *held; }, 250ms);
    ASSERT_TRUE(m_clock.wait_for_sleepers(1));
    EXPECT_EQ(m_loop.run_pending(), 0u);
    // 249 ms leaves the call 1 ms short; the next step makes 250 ms, and reaching the deadline
    // exactly is enough to end the wait.
    m_clock.advance(249ms);
    m_clock.advance(1ms);
    worker.join();
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, std::unexpected(CallError::timeout));

    // The queued job comes up when the loop is free again and does nothing; what it held goes with it.
    m_loop.unstall();
    // The count is of jobs taken from the queue, so the abandoned one counts though its function
    // doesn't run.
    EXPECT_EQ(m_loop.run_pending(), 1u);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(watch.expired());
}

TEST_F(SimMainLoopTest, ACallWhoseJobBeganBeforeTheDeadlineWaitsForItsEnd)
{
    std::atomic<bool> returned = false;
    std::optional<std::expected<std::string, CallError>> answer;
    std::mutex returned_mutex;
    std::condition_variable returned_cv;
    m_loop.stall();
    std::thread worker([&] {
        std::string borrowed = "from the caller's frame";
        auto got = m_loop.call(
            [&] {
                m_clock.advance(1s);
                // The waiter's deadline has passed while its job runs: it leaves the clock's wait at once
                // and must keep its frame until this job is done with it.
                std::unique_lock lock(returned_mutex);
                // Gives a call that returns too early 200 ms of real time to show itself; in a
                // passing run the wait lasts the full time.
                returned_cv.wait_for(lock, 200ms, [&] { return returned.load(); });
                EXPECT_FALSE(returned.load());
                return borrowed;
            },
            100ms);
        std::lock_guard lock(returned_mutex);
        answer = std::move(got);
        returned = true;
        returned_cv.notify_all();
    });
    ASSERT_TRUE(m_clock.wait_for_sleepers(1));
    m_loop.unstall();
    EXPECT_EQ(m_loop.run_pending(), 1u);
    worker.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::string("from the caller's frame"));
}

// Deadlines racing the main thread: whichever side wins, a job runs exactly when its call answers a value,
// and never after its caller has gone on.
TEST_F(SimMainLoopTest, CallsRacingTheirDeadlinesRunTheirJobsOnlyWhileTheCallerWaits)
{
    constexpr int WORKERS = 4;
    constexpr int CALLS = 400;
    // The loop needs a thread of its own here, as this one has to keep the clock moving.
    m_loop.start_thread();
    std::atomic<int> ran = 0;
    std::atomic<int> answered = 0;
    std::atomic<int> late = 0;
    std::atomic<int> working = WORKERS;
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < CALLS; ++i) {
                std::atomic<bool> waiting = true;
                // Differs for each call, such as 2 * 400 + 5 = 805 for worker 2 and call 5, so an
                // answer that reached the wrong caller would show.
                int own = w * CALLS + i;
                auto got = m_loop.call(
                    [&] {
                        if (!waiting.load())
                            ++late;
                        ++ran;
                        return own;
                    },
                    std::chrono::milliseconds(i % 3));
                waiting = false;
                if (got) {
                    EXPECT_EQ(*got, own);
                    ++answered;
                } else {
                    EXPECT_EQ(got.error(), CallError::timeout);
                }
            }
            --working;
        });
    }
    while (working.load() > 0) {
        m_clock.advance(1ms);
        std::this_thread::yield();
    }
    for (auto& t : workers)
        t.join();
    // Stopping binds the loop to this thread again, without which run_pending would abort. That
    // run takes up any abandoned jobs still queued, so one that wrongly ran its function would
    // upset the counts below.
    m_loop.stop_thread();
    (void)m_loop.run_pending();
    EXPECT_EQ(late.load(), 0);
    EXPECT_EQ(ran.load(), answered.load());
}

TEST_F(SimMainLoopTest, CallLearnsClosedWhenTheLoopEndsWhileWaitingOrBefore)
{
    m_loop.stall();
    std::atomic<int> runs = 0;
    auto [worker, answer] = call_from_worker([&] { return ++runs; }, 1h);
    ASSERT_TRUE(m_clock.wait_for_sleepers(1));
    m_loop.close();
    worker.join();
    EXPECT_EQ(**answer, std::unexpected(CallError::closed));

    auto [late, late_answer] = call_from_worker([&] { ++runs; }, 1h);
    late.join();
    EXPECT_EQ(**late_answer, std::unexpected(CallError::closed));
    EXPECT_EQ(runs.load(), 0);
    // The clock never moved, so neither answer came from the one-hour deadline.
    EXPECT_EQ(m_clock.monotonic(), SimClock::START);
}

TEST_F(SimMainLoopTest, RunPendingRunsJobsPostedByJobsAndStopsWhenStalled)
{
    std::string order;
    m_loop.post([&] {
        order += 'a';
        m_loop.post([&] { order += 'c'; });
    });
    m_loop.post([&] { order += 'b'; });
    EXPECT_EQ(m_loop.pending(), 2u);
    // The first job posts 'c' while 'b' is already queued, so 'c' goes behind it and the same run
    // still takes it.
    EXPECT_EQ(m_loop.run_pending(), 3u);
    EXPECT_EQ(order, "abc");

    // Jobs run with the loop's mutex free, so one may stall the loop; it still finishes and
    // counts, and 'e' stays queued.
    m_loop.post([&] {
        order += 'd';
        m_loop.stall();
    });
    m_loop.post([&] { order += 'e'; });
    EXPECT_EQ(m_loop.run_pending(), 1u);
    EXPECT_EQ(m_loop.pending(), 1u);
    m_loop.unstall();
    EXPECT_EQ(m_loop.run_pending(), 1u);
    EXPECT_EQ(order, "abcde");
}

TEST_F(SimMainLoopTest, ClosedLoopDropsQueuedJobsAndRefusesNewOnes)
{
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    EXPECT_TRUE(m_loop.post([alive = std::move(alive)] { ++*alive; }));
    m_loop.close();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(m_loop.closed());
    EXPECT_FALSE(m_loop.post([] {}));
    EXPECT_EQ(m_loop.pending(), 0u);
    EXPECT_EQ(m_loop.run_pending(), 0u);
}

TEST_F(SimMainLoopTest, RunUntilStopsAtTheJobLimit)
{
    int runs = 0;
    for (int i = 0; i < 5; ++i)
        m_loop.post([&] { ++runs; });
    // Gives up after three jobs with two still queued; the second call runs those and stops as
    // soon as the predicate holds.
    EXPECT_FALSE(m_loop.run_until([&] { return runs == 5; }, 3));
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(m_loop.run_until([&] { return runs == 5; }));
}

TEST_F(SimMainLoopTest, LoopThreadServesCallsUntilStopped)
{
    m_loop.start_thread();
    EXPECT_FALSE(m_loop.on_main_thread());
    auto answer = m_loop.call([this] { return m_loop.on_main_thread(); }, 1h);
    EXPECT_EQ(answer, true);

    m_loop.stall();
    auto [worker, stalled_answer] = call_from_worker([] { return 1; }, 100ms);
    ASSERT_TRUE(m_clock.wait_for_sleepers(1));
    m_clock.advance(100ms);
    worker.join();
    EXPECT_EQ(**stalled_answer, std::unexpected(CallError::timeout));

    m_loop.stop_thread();
    EXPECT_TRUE(m_loop.on_main_thread());
    // The timed-out job is still here: the stalled thread didn't take it, and stop_thread leaves
    // the queue as it is.
    EXPECT_EQ(m_loop.pending(), 1u);
}

} // namespace
} // namespace ombrix::platform::sim
