/*
 * Checks the job queue on a private GLib context with a simulated clock, so that no test depends
 * on the default context or on real delays for its timeouts. The test thread builds the fixture
 * and so counts as the main thread; workers post or call from the side. Jobs move only when a test
 * iterates the context through run_queued(), an explicit iteration or run().
 */
#include "platform/gtk/gtk_main_loop.h"

#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using namespace std::chrono_literals;

class GtkMainLoopTest : public ::testing::Test {
protected:
    ~GtkMainLoopTest() override { g_main_context_unref(m_context); }

    // Runs what is queued on the loop's context without waiting for more.
    void run_queued()
    {
        while (g_main_context_iteration(m_context, FALSE)) {
        }
    }

    // Declared before m_loop, which is built on it. The fixture's destructor gives up the creation
    // reference while the loop still holds its own, so the context lasts until the loop is
    // destroyed.
    GMainContext* m_context = g_main_context_new();
    sim::SimClock m_clock;
    GtkMainLoop m_loop{m_clock, m_context};
};

TEST_F(GtkMainLoopTest, JobsPostedFromAnyThreadRunOnTheMainThreadInOrder)
{
    std::vector<std::pair<int, std::thread::id>> ran;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(m_loop.post([&ran, i] { ran.emplace_back(i, std::this_thread::get_id()); }));
    });
    worker.join();
    EXPECT_TRUE(ran.empty()); // nothing runs until the main thread iterates
    run_queued();
    ASSERT_EQ(ran.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ran[i].first, i);
        EXPECT_EQ(ran[i].second, std::this_thread::get_id());
    }
}

TEST_F(GtkMainLoopTest, CallFromAWorkerAnswersTheMainThreadsValue)
{
    std::optional<std::expected<std::string, CallError>> answer;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        answer = m_loop.call([] { return std::string("from main"); }, 10s);
        done = true;
        // The main thread may already be blocked in its next iteration when done is set; without
        // this wakeup it could sleep on and not see the flag.
        g_main_context_wakeup(m_context);
    });
    while (!done)
        g_main_context_iteration(m_context, TRUE);
    worker.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::string("from main"));
}

TEST_F(GtkMainLoopTest, ACallThatTimedOutLeavesAJobThatDoesNothingWhenTheLoopComesToIt)
{
    // The worker borrows its own local; had its job run after the call gave up, it would touch a dead frame.
    std::atomic<int> runs = 0;
    std::optional<std::expected<int, CallError>> answer;
    std::thread worker([&] {
        int borrowed = 41;
        answer = m_loop.call([&] { return ++runs + borrowed; }, 250ms);
    });
    // The worker has to be waiting on the sim clock before time moves; the advance then covers
    // exactly its 250ms limit.
    ASSERT_TRUE(m_clock.wait_for_sleepers(1));
    m_clock.advance(250ms);
    worker.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::unexpected(CallError::timeout));
    // The timed-out job may still be queued; this gives it the chance to run, and runs must stay
    // 0.
    run_queued();
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(GtkMainLoopTest, CallOnTheMainThreadRunsAtOnce)
{
    EXPECT_TRUE(m_loop.on_main_thread());
    EXPECT_EQ(m_loop.call([] { return 7; }, 0ms), 7);
    std::thread([&] { EXPECT_FALSE(m_loop.on_main_thread()); }).join();
}

TEST_F(GtkMainLoopTest, CloseDestroysQueuedJobsUnrunAndAWaitingCallLearnsClosed)
{
    auto captured = std::make_shared<int>(0);
    bool ran = false;
    ASSERT_TRUE(m_loop.post([captured, &ran] { ran = true; }));
    // One reference here and one in the queued job; the count of 1 after close() shows that the
    // job's captures were destroyed, not just skipped.
    EXPECT_EQ(captured.use_count(), 2);

    // The worker's deadline is on the sim clock, which never moves here: only "closed" can end its wait.
    std::optional<std::expected<int, CallError>> answer;
    std::thread worker([&] { answer = m_loop.call([] { return 1; }, 1h); });
    ASSERT_TRUE(m_clock.wait_for_sleepers(1));
    m_loop.close();
    worker.join();

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::unexpected(CallError::closed));
    EXPECT_EQ(captured.use_count(), 1);
    run_queued();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(m_loop.post([] {}));
    EXPECT_EQ(m_loop.call([] { return 2; }, 0ms), 2); // the main thread itself still runs at once
}

TEST_F(GtkMainLoopTest, AJobPostedByAJobRunsAfterItAndRunStopsOnQuit)
{
    std::vector<std::string> order;
    m_loop.post([&] {
        order.push_back("first");
        m_loop.post([&] {
            // The quit comes from the nested job because run() blocks this thread until then.
            order.push_back("posted by first");
            m_loop.quit();
        });
        order.push_back("first done");
    });
    m_loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first done", "posted by first"}));
}

} // namespace
} // namespace ombrix::platform::gtk
