/*
 * Checks the accent texts directly and the blocking command across two threads. The test thread
 * plays the main loop while ask() runs system_accent on another, so a test that expects a colour
 * has to pump the loop. Timeouts run on the simulated clock.
 */
#include "shell/accent.h"

#include "shell/tray_test_support.h"

#include <gtest/gtest.h>

#include <future>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using platform::Rgba;

TEST(Accent, HexTextKeepsLeadingZerosAndDropsAlpha)
{
    EXPECT_EQ(accent_text({10, 0, 255}), "#0a00ff");
    EXPECT_EQ(accent_text({0, 120, 215, 255}), "#0078d7");
    EXPECT_EQ(accent_text({0, 120, 215, 3}), "#0078d7");
    EXPECT_EQ(accent_info_json("#0a00ff"), R"({"accent":"#0a00ff","contrast":false})");
    EXPECT_EQ(accent_info_json(std::nullopt), R"({"accent":null,"contrast":false})");
}

class AccentTest : public testing::DesktopTest {
protected:
    // The command's blocking job runs on a thread of its own while the test thread is the main thread.
    std::future<std::expected<std::string, std::string>> ask()
    {
        // The async policy is needed: a deferred job would start only in get(), on the very thread
        // that has to run the loop.
        return std::async(std::launch::async, [this] { return system_accent(app); });
    }

    std::expected<std::string, std::string> answer_on_time()
    {
        auto job = ask();
        // Calling get() straight away would block the test thread, and the posted read would never
        // run.
        loop().run_until([&] { return job.wait_for(0s) == std::future_status::ready; });
        return job.get();
    }
};

TEST_F(AccentTest, AnswersTheColourOrNull)
{
    system.set_accent_color(Rgba{10, 0, 255, 128});
    EXPECT_EQ(answer_on_time(), R"({"accent":"#0a00ff","contrast":false})");
    system.set_accent_color(std::nullopt);
    EXPECT_EQ(answer_on_time(), R"({"accent":null,"contrast":false})");
}

TEST_F(AccentTest, ABusyMainThreadFailsTheRequestAfterTwoSeconds)
{
    system.set_accent_color(Rgba{0, 120, 215});
    loop().stall();
    auto job = ask();
    // The clock may move only once the job is waiting on it; advanced earlier, the 2000 ms
    // deadline would be reckoned from the later time and 1999 + 1 ms would not reach it.
    ASSERT_TRUE(system.sim_clock().wait_for_sleepers(1));
    system.sim_clock().advance(1999ms);
    EXPECT_EQ(job.wait_for(50ms), std::future_status::timeout);
    system.sim_clock().advance(1ms);
    EXPECT_EQ(job.get(), std::unexpected(std::string("timed out waiting on channel")));

    // The late job answers nobody; the next request starts afresh.
    loop().unstall();
    loop().run_pending();
    EXPECT_EQ(answer_on_time(), R"({"accent":"#0078d7","contrast":false})");
}

TEST_F(AccentTest, AnEndedLoopNeverAnswers)
{
    // A closed loop refuses the job, so get() returns without the loop being pumped.
    loop().close();
    EXPECT_EQ(ask().get(), std::unexpected(std::string("channel is empty and sending half is closed")));
}

} // namespace
} // namespace ombrix
