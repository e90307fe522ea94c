/*
 * Checks restarting a service and clearing its cache against the simulated platform, where the
 * calls to the engine are recorded and time is simulated. The blocking functions are called
 * through the fixture's run, or on a background thread when the test has to act while they wait.
 * Outcomes are judged by the returned value, by the calls counted for a view label and by the
 * lines added to the log. Holding and releasing the engine's answers lets a test place a timeout
 * or a closing view at a chosen point.
 */
#include "services/service_restart.h"

#include "services/data_test_support.h"
#include "services/wake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DataFixture;
using Outcome = std::expected<void, std::string>;

class Restart : public DataFixture {
protected:
    void open(const std::string& id)
    {
        auto opened = run([&] { return open_service(f.app, id, true); });
        ASSERT_TRUE(opened.has_value()) << opened.error();
    }
    // Counts the recorded calls of one name under one view label, which is "svc-" and the service
    // id.
    std::size_t calls(const std::string& label, std::string_view call)
    {
        auto all = f.system.web_engine().calls_of(label);
        return static_cast<std::size_t>(std::ranges::count_if(all, [&](const auto& c) { return c.call == call; }));
    }
    Outcome restart(const std::string& id)
    {
        return run([&] { return restart_service(f.app, id); });
    }
};

TEST_F(Restart, ALoadedEnabledServiceIsBuiltAgain)
{
    open("a");
    EXPECT_EQ(restart("a"), Outcome{});
    // One creation comes from open, the second from the restart.
    EXPECT_EQ(calls("svc-a", "create"), 2U);
    EXPECT_NE(f.system.webview("svc-a"), nullptr);
}

TEST_F(Restart, ASleepingServiceHasNothingToRestart)
{
    EXPECT_EQ(restart("a"), Outcome{});
    // An id with no record takes the same early return as a service that is asleep.
    EXPECT_EQ(restart("nobody"), Outcome{});
    EXPECT_EQ(calls("svc-a", "create"), 0U);
}

TEST_F(Restart, ADisabledLoadedServiceIsClosedAndTheStageAppliedAgain)
{
    open("b");
    open("a");
    drive({}, 9s); // both pages loaded and settled
    set([](AppState& s) { s.services[0].enabled = false; });
    set([](AppState& s) { s.active_service = "b"; });
    // Placing and showing are added together, as either one tells that the stage was applied; only
    // growth after the restart matters.
    auto placed = calls("svc-b", "set_bounds") + calls("svc-b", "show");

    EXPECT_EQ(restart("a"), Outcome{});

    EXPECT_EQ(f.system.webview("svc-a"), nullptr);
    // Still the single creation made by open: the disabled service was put to sleep and not loaded
    // again.
    EXPECT_EQ(calls("svc-a", "create"), 1U);
    EXPECT_GT(calls("svc-b", "set_bounds") + calls("svc-b", "show"), placed);
}

TEST_F(Restart, AFailedBuildIsTheAnswerAndIsLogged)
{
    open("a");
    f.system.fail_webview_creations("svc-a", -1, "no memory for it");
    // The tests of one process share a log, so the count before is compared instead of expecting a
    // fixed number.
    auto before = log_lines_with("could not restart a: ");
    auto restarted = restart("a");
    ASSERT_FALSE(restarted.has_value());
    // A search and not an equality, which leaves room for other words around the engine's message.
    EXPECT_NE(restarted.error().find("no memory for it"), std::string::npos) << restarted.error();
    EXPECT_EQ(log_lines_with("could not restart a: "), before + 1);
    f.system.fail_webview_creations("svc-a", 0, "");
}

TEST_F(Restart, ForgettingThePageAddressSendsNothing)
{
    open("a");
    f.with_record("a", [](ServiceRuntime& r) {
        r.url = "https://a.example.com/inbox";
        r.favicon = "data:image/png;base64,AAAA";
    });
    auto sent = f.statuses.size();
    forget_page_address(f.app, "a");
    forget_page_address(f.app, "nobody");
    // Runs what is still queued on the main loop, so that a status sent late would be counted as
    // well.
    f.system.sim_loop().run_pending();
    f.with_record("a", [](ServiceRuntime& r) {
        EXPECT_EQ(r.url, "");
        EXPECT_EQ(r.favicon, std::nullopt);
    });
    EXPECT_EQ(f.statuses.size(), sent);
    auto guard = f.shared->lock();
    // Forgetting the address of an unknown id must not create a record for it.
    EXPECT_FALSE(f.shared->runtimes.contains("nobody"));
}

// --- the cache

TEST_F(Restart, TheCacheFoldersOfEachKindOfService)
{
    set([](AppState& s) {
        s.services.push_back(s.services[0]);
        s.services.back().id = "p";
        s.services.back().is_private = true;
    });
    // With a file in it, b's own folder is expected to be the store, while a, given none here, is
    // expected to use its profile folder.
    write_file(sessions() / "b" / "EBWebView" / "Default" / "Cookies");
    using Dirs = std::vector<fs::path>;
    EXPECT_EQ(service_cache_dirs(f.app, "a"), (Dirs{profile("a") / "Cache", profile("a") / "Code Cache"}));
    fs::path own = sessions() / "b" / "EBWebView" / "Default";
    EXPECT_EQ(service_cache_dirs(f.app, "b"), (Dirs{own / "Cache", own / "Code Cache"}));
    EXPECT_EQ(service_cache_dirs(f.app, "p"), Dirs{});
    EXPECT_EQ(service_cache_dirs(f.app, "nobody"), Dirs{});
}

TEST_F(Restart, ClearingTheCacheAnswersOnceWhateverTheEngineDoes)
{
    open("a");
    EXPECT_EQ(run([&] { return clear_disk_cache(f.app, "svc-a"); }), Outcome{});
    EXPECT_EQ(calls("svc-a", "clear_cache"), 1U);

    f.system.web_engine().hold(platform::sim::SimHeld::cache_clear);
    auto started = f.system.clock().monotonic();
    EXPECT_EQ(run([&] { return clear_disk_cache(f.app, "svc-a"); }),
              (Outcome{std::unexpect, std::string(CACHE_CLEAR_TIMED_OUT)}));
    // Measured on the simulated clock: the wait lasts the full 30 s and less than one second more.
    EXPECT_GE(f.system.clock().monotonic() - started, CACHE_CLEAR_DEADLINE);
    EXPECT_LT(f.system.clock().monotonic() - started, CACHE_CLEAR_DEADLINE + 1s);
    // The caller has already given up here; the late answer must still find its channel alive.
    f.system.web_engine().release(platform::sim::SimHeld::cache_clear);
    f.system.sim_loop().run_pending();

    started = f.system.clock().monotonic();
    EXPECT_EQ(run([&] { return clear_disk_cache(f.app, "svc-gone"); }),
              (Outcome{std::unexpect, std::string(CACHE_CLEAR_TIMED_OUT)}));
    EXPECT_LT(f.system.clock().monotonic() - started, 1s) << "a view that is gone is not waited for";

    // The view closes while the engine works: its answer is a failure.
    f.system.web_engine().hold(platform::sim::SimHeld::cache_clear);
    // Owned by both the thread and the test; it stays empty until the clearing has returned.
    auto closing = std::make_shared<std::optional<Outcome>>();
    ASSERT_TRUE(start_background_thread("test", [this, closing] { *closing = clear_disk_cache(f.app, "svc-a"); }));
    // Waits until the request has reached the engine. Were the view closed earlier, the job would
    // find no view and the answer would be the timed-out text, not the failed one.
    drive({}, 0ms, [&] { return f.system.web_engine().held_answers(platform::sim::SimHeld::cache_clear) > 0; });
    (void)f.system.webview("svc-a")->close();
    f.system.web_engine().release(platform::sim::SimHeld::cache_clear);
    drive({}, 0ms, [] { return background_threads_running() == 0; });
    EXPECT_EQ(*closing, std::optional<Outcome>(Outcome{std::unexpect, std::string(CACHE_CLEAR_FAILED)}));

    f.system.web_engine().set_feature(platform::WebViewFeature::cache_clear, false);
    open("b");
    auto before = log_lines_with("clearing cache failed: ");
    // The engine reports an error here, so the caller gets the failed text and the reason goes to
    // the log in exactly one line.
    EXPECT_EQ(run([&] { return clear_disk_cache(f.app, "svc-b"); }),
              (Outcome{std::unexpect, std::string(CACHE_CLEAR_FAILED)}));
    EXPECT_EQ(log_lines_with("clearing cache failed: "), before + 1);
}

} // namespace
} // namespace ombrix
