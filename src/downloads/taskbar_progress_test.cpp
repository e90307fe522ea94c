/*
 * Checks how running downloads become a taskbar bar, first as a plain calculation from byte
 * counts, then as paced delivery to a simulated taskbar. The pacing tests change a download under
 * the state lock, call update_taskbar_progress and settle, then read the calls the taskbar
 * recorded. Time is moved by hand on a simulated clock, so the delayed thread has to be asleep on
 * it before a test advances it.
 */
#include "downloads/taskbar_progress.h"

#include "downloads_test_fixture.h"
#include "shell/background_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using platform::ProgressKind;
using Call = platform::sim::SimTaskbar::ProgressCall;
using testing::DownloadsFixture;

TEST(TaskbarState, TheBarShowsTheShareOfKnownBytesOrThatASizeIsUnknown)
{
    using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // A total of 0 means an unknown size. Received bytes are capped per download: 500 of 200
    // beside 0 of 200 counts as 200 of 400, so 50. The share rounds down, so 199 of 200 gives 99.
    // The last case would overflow a 64-bit sum and lies just under 75 percent.
    const std::pair<Pairs, TaskbarState> cases[] = {
        {{}, {0, 0}},
        {{{50, 200}}, {2, 25}},
        {{{100, 100}, {0, 300}}, {2, 25}},
        {{{500, 200}}, {2, 100}},
        {{{500, 200}, {0, 200}}, {2, 50}},
        {{{10, 100}, {5, 0}}, {1, 0}},
        {{{199, 200}}, {2, 99}},
        {{{UINT64_MAX, UINT64_MAX}, {UINT64_MAX / 2, UINT64_MAX}}, {2, 74}},
    };
    for (const auto& [running, expected] : cases)
        EXPECT_EQ(taskbar_state(running), expected) << running.size();
}

class TaskbarPacing : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The delayed thread reaches the application: it must be gone before the application is.
        while (background_threads_running() > 0) {
            f.system.sim_clock().advance(100ms);
            std::this_thread::sleep_for(1ms);
        }
    }
    void progress(std::uint64_t received)
    {
        {
            // The lock ends with this block because update_taskbar_progress takes it again.
            auto guard = f.shared->lock();
            f.shared->downloads.front().received = received;
        }
        update_taskbar_progress(f.app);
        f.settle();
    }
    const std::vector<Call>& calls() { return f.system.sim_taskbar().progress_calls(); }
    // Moves the clock once the delayed thread sleeps, waits for it to end and runs what it posted.
    void let_the_delay_pass(std::chrono::milliseconds d)
    {
        // A thread that fell asleep after the advance could wait for a time that never comes, and
        // the loop below would not end.
        ASSERT_TRUE(f.system.sim_clock().wait_for_sleepers(1));
        f.system.sim_clock().advance(d);
        while (background_threads_running() > 0)
            std::this_thread::sleep_for(1ms);
        f.settle();
    }

    DownloadsFixture f;
};

TEST_F(TaskbarPacing, UpdatesCloserThanTheirPaceArriveTogetherAndTheLastEndClearsAtOnce)
{
    auto& d = f.add("active");
    d.total = 200;
    progress(50);
    ASSERT_EQ(calls(), (std::vector<Call>{{"main", ProgressKind::normal, 25}})) << "the first bar shows at once";
    f.system.sim_clock().advance(100ms);
    progress(100);
    f.system.sim_clock().advance(100ms);
    progress(150);
    EXPECT_EQ(calls().size(), 1u) << "within 500 ms nothing reaches the window";
    // 100 + 100 + 300 ms makes the full 500 ms since the first bar.
    let_the_delay_pass(300ms);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1], (Call{"main", ProgressKind::normal, 75})) << "the newest value, once";

    f.system.sim_clock().advance(100ms);
    {
        auto guard = f.shared->lock();
        f.shared->downloads.front().state = "done";
    }
    update_taskbar_progress(f.app);
    f.settle();
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[2], (Call{"main", ProgressKind::none, 0})) << "cleared within 500 ms of the last change";
}

TEST_F(TaskbarPacing, AChangeBackToTheShownBarSendsNothing)
{
    auto& d = f.add("active");
    d.total = 100;
    progress(10);
    f.system.sim_clock().advance(100ms);
    progress(20);
    f.system.sim_clock().advance(100ms);
    progress(10);
    // When the delay ends the bar is at 10 percent again, equal to the one shown.
    let_the_delay_pass(500ms);
    f.settle();
    EXPECT_EQ(calls(), (std::vector<Call>{{"main", ProgressKind::normal, 10}}));
}

TEST_F(TaskbarPacing, AnUnknownSizeShowsTheIndeterminateBar)
{
    f.add("active");
    progress(10);
    EXPECT_EQ(calls(), (std::vector<Call>{{"main", ProgressKind::indeterminate, 0}}));
}

} // namespace
} // namespace ombrix
