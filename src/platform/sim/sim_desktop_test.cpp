/*
 * Drives the simulated desktop the way an application would and checks what it sees: windows, web
 * views, run events, single instance handling, session lock and toasts. Each test gets a fresh
 * system from the fixture and plays two sides, calling the platform interface as the application
 * does and the simulation's own methods as the user or the operating system. Run events, second
 * launches and lock notices are compared after run_pending has let the loop do its queued work,
 * while invokes and page events are checked straight after the call.
 */
#include "platform/sim/sim_system.h"

#include <gtest/gtest.h>

namespace ombrix::platform::sim {
namespace {

// Builds a new system for every test, so windows, handlers and injected failures don't carry over
// from one test to the next.
class SimDesktopTest : public ::testing::Test {
protected:
    std::shared_ptr<Window> make_main()
    {
        auto w = m_system.create_window({.label = "main", .title = "Ombrix", .inner_size = {1280, 820}, .visible = false});
        EXPECT_TRUE(w.has_value());
        // A failed creation gives null after the failure is recorded, so callers that go on to use
        // the window assert on it first.
        return w.value_or(nullptr);
    }

    SimSystem m_system{UserFolders{"/c", "/d", "/k", "/l"}, {"ombrix", "--x"}};
};

TEST_F(SimDesktopTest, AWindowStateRestoredAtCreationAndTheMonitorItLiesOn)
{
    Monitor left{"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
    // This monitor starts at x 1920, where the left one ends, and reaches to 4480.
    Monitor right{"right", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1.5};
    m_system.screen().set_monitors({left, right});
    // Must come before the window is made, since the state is applied at creation. The stored 1000
    // by 700 then wins over the 1280 by 820 that make_main asks for, and x 2000 puts the window on
    // the right monitor.
    m_system.set_window_state("main", {1000, 700}, {2000, 100}, false);
    auto w = make_main();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->outer_size().value(), (PhysicalSize{1000, 700}));
    EXPECT_EQ(w->current_monitor().value()->name, "right");
    EXPECT_EQ(w->scale_factor().value(), 1.5);

    // The window now ends at -4000, -4300, outside both monitors. The call still succeeds and
    // yields an empty optional, which is different from an error.
    ASSERT_TRUE(w->set_position({-5000, -5000}));
    EXPECT_EQ(w->current_monitor().value(), std::nullopt);
    ASSERT_TRUE(w->center());
    EXPECT_EQ(w->current_monitor().value()->name, "left"); // no monitor of its own: the primary one
}

TEST_F(SimDesktopTest, ClosingTheLastWindowEndsTheLoopUnlessTheCloseIsPrevented)
{
    std::vector<RunEventKind> seen;
    // The simulated run returns to the caller, so the test goes on and pumps the loop itself. The
    // handler stays in use, which is why `seen` is declared before it.
    m_system.run([&](RunEvent& e) { seen.push_back(e.kind); });
    auto w = make_main();
    auto sim = m_system.sim_window("main");
    bool prevent = true;
    // Reads `prevent` at each close request, so the same handler first refuses the close and later
    // lets it through.
    w->set_event_handler([&](WindowEvent& e) {
        if (e.kind == WindowEventKind::close_requested)
            e.prevent_close = prevent;
    });
    EXPECT_FALSE(sim->request_close());
    EXPECT_TRUE(m_system.window("main"));
    prevent = false;
    EXPECT_TRUE(sim->request_close());
    EXPECT_FALSE(m_system.window("main"));
    // The shared pointer is still held here, but calls on a closed window report an error.
    EXPECT_FALSE(w->show().has_value());
    m_system.sim_loop().run_pending();
    EXPECT_EQ(seen, (std::vector{RunEventKind::ready, RunEventKind::exit_requested, RunEventKind::exit}));
    EXPECT_EQ(m_system.exit_code(), 0);
}

TEST_F(SimDesktopTest, ClosingEverythingAsksForNoExitUntilAWindowIsMadeAgain)
{
    std::vector<RunEventKind> seen;
    m_system.run([&](RunEvent& e) { seen.push_back(e.kind); });
    ASSERT_TRUE(make_main());
    // Unlike a user closing the last window, this raises no exit_requested and leaves the exit
    // code unset.
    m_system.close_all();
    m_system.sim_loop().run_pending();
    EXPECT_EQ(seen, std::vector{RunEventKind::ready});
    EXPECT_EQ(m_system.exit_code(), std::nullopt);
    EXPECT_FALSE(m_system.window("main"));

    ASSERT_TRUE(make_main());
    // With a window made again, closing the last one ends the loop as usual.
    EXPECT_TRUE(m_system.sim_window("main")->request_close());
    m_system.sim_loop().run_pending();
    EXPECT_EQ(seen, (std::vector{RunEventKind::ready, RunEventKind::exit_requested, RunEventKind::exit}));
    EXPECT_EQ(m_system.exit_code(), 0);
}

TEST_F(SimDesktopTest, AClosedWindowIsHeldUntilTheNextWindowIsMade)
{
    std::weak_ptr<Window> watch;
    {
        auto w = make_main();
        // Only a weak pointer survives the block, so whatever keeps the window alive afterwards is
        // the system's own reference.
        watch = w;
        ASSERT_TRUE(w->destroy());
    }
    EXPECT_FALSE(m_system.window("main"));
    EXPECT_FALSE(watch.expired());
    // Making the next window is what releases the destroyed one.
    ASSERT_TRUE(m_system.create_window({.label = "other", .visible = false}));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(m_system.create_window({.label = "other"}).error(), "a window labelled other exists already");
}

TEST_F(SimDesktopTest, RequestedExitCarriesItsCodeAndClosesEveryWindow)
{
    std::vector<RunEvent> seen;
    m_system.run([&](RunEvent& e) { seen.push_back(e); });
    auto w = make_main();
    ASSERT_TRUE(m_system.create_webview(*w, {.label = "chrome", .url = m_system.asset_url("index.html")}));
    // The code given here has to show up in both exit events and in exit_code().
    EXPECT_TRUE(m_system.request_exit(1));
    m_system.sim_loop().run_pending();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].kind, RunEventKind::exit_requested);
    EXPECT_EQ(seen[1].code, 1);
    EXPECT_EQ(seen[2].code, 1);
    EXPECT_EQ(m_system.exit_code(), 1);
    EXPECT_FALSE(m_system.webview("chrome"));
    // The exit has already happened, so another request is refused and the code stays 1.
    EXPECT_FALSE(m_system.request_exit(0));
}

TEST_F(SimDesktopTest, WebViewFiltersNavigationAndReportsInvokesWithItsOrigin)
{
    auto w = make_main();
    std::vector<std::string> loads;
    WebViewOptions options{.label = "chrome", .url = m_system.asset_url("index.html")};
    // Only addresses beginning with this scheme pass, so the https navigation below is refused and
    // the view keeps its url.
    options.navigation_allowed = [](std::string_view url) { return url.starts_with("ombrix:"); };
    options.on_page_load = [&](const PageLoadEvent& e) { loads.push_back(e.url); };
    ASSERT_TRUE(m_system.create_webview(*w, options));
    auto view = m_system.sim_webview("chrome");
    EXPECT_FALSE(view->page_navigates("https://example.com/"));
    EXPECT_EQ(view->url().value(), "ombrix://localhost/index.html");
    view->page_load(PageLoadStage::started);
    EXPECT_EQ(loads, std::vector<std::string>{"ombrix://localhost/index.html"});

    InvokeCall seen;
    m_system.set_command_handler([&](InvokeCall call, InvokeReply reply) {
        // Copies the call so its fields can be checked after invoke has returned.
        seen = call;
        reply(std::string("null"));
    });
    // An empty optional means no reply yet. The inner expected tells a result from an error.
    std::optional<std::expected<std::string, std::string>> answer;
    EXPECT_TRUE(m_system.invoke("chrome", "get_state", "{}", [&](auto a) { answer = a; }));
    EXPECT_EQ(seen.origin, "ombrix://localhost");
    EXPECT_EQ(seen.window_label, "main");
    EXPECT_EQ(answer->value(), "null");
    // Without a frame argument the call counts as coming from the main frame, number 0.
    EXPECT_EQ((std::pair{seen.frame.id, seen.frame.main}), (std::pair{std::uint64_t{0}, true}));
    // A call from a frame inside the page keeps the page's origin unless it is given one of its own.
    EXPECT_TRUE(m_system.invoke("chrome", "get_state", "{}", [&](auto a) { answer = a; }, std::nullopt, {7, false}));
    EXPECT_EQ((std::pair{seen.frame.id, seen.frame.main}), (std::pair{std::uint64_t{7}, false}));
    EXPECT_EQ(seen.origin, "ombrix://localhost");

    EXPECT_FALSE(m_system.create_webview(*w, {.label = "chrome"}).has_value());
    // Makes the next two creations under this label fail. The third goes through, and the failed
    // ones leave nothing behind in the window's list.
    m_system.fail_webview_creations("other", 2, "no browser");
    EXPECT_EQ(m_system.create_webview(*w, {.label = "other"}).error(), "no browser");
    EXPECT_EQ(m_system.create_webview(*w, {.label = "other"}).error(), "no browser");
    EXPECT_TRUE(m_system.create_webview(*w, {.label = "other"}).has_value());
    EXPECT_EQ(m_system.window_webviews("main").size(), 2u);
}

TEST_F(SimDesktopTest, SecondLaunchesReachTheFirstInstanceOrAreHandedOver)
{
    std::vector<SecondLaunch> got;
    // Nobody has claimed the instance yet, so there is no one to deliver the launch to.
    EXPECT_FALSE(m_system.second_launch({"ombrix"}));
    EXPECT_EQ(m_system.claim_single_instance("id", [&](SecondLaunch l) { got.push_back(l); }), InstanceRole::first);
    EXPECT_TRUE(m_system.second_launch({"ombrix", "--add"}, "/tmp"));
    m_system.sim_loop().run_pending();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args, (std::vector<std::string>{"ombrix", "--add"}));

    SimSystem later(UserFolders{}, {"ombrix", "--service", "mail"});
    // Has to be set before the claim, which then answers `handed` and keeps this process's own
    // arguments as the launch passed on.
    later.set_other_instance_running(true);
    EXPECT_EQ(later.claim_single_instance("id", {}), InstanceRole::handed);
    EXPECT_EQ(later.handed_launch()->args, (std::vector<std::string>{"ombrix", "--service", "mail"}));
}

TEST_F(SimDesktopTest, SessionLockReachesTheWatchUntilItStops)
{
    auto w = make_main();
    int locks = 0;
    EXPECT_FALSE(m_system.lock_session());
    ASSERT_TRUE(m_system.watch_session_lock(*w, [&] { ++locks; }));
    EXPECT_TRUE(m_system.lock_session());
    // Delivers the queued notice before the watch ends, so exactly one lock is counted.
    m_system.sim_loop().run_pending();
    m_system.unwatch_session_lock();
    EXPECT_FALSE(m_system.lock_session());
    EXPECT_EQ(locks, 1);
}

TEST_F(SimDesktopTest, ToastsReplaceTheirTagAndGroupAndAreRemoved)
{
    auto& toasts = m_system.sim_toasts();
    ASSERT_TRUE(toasts.show({.title = "a", .tag = "t", .group = "-1"}));
    // Same tag and group as the first toast, so it takes that one's place. The third differs in
    // group alone and stands beside it, leaving two current out of three ever shown.
    ASSERT_TRUE(toasts.show({.title = "b", .tag = "t", .group = "-1"}));
    ASSERT_TRUE(toasts.show({.title = "c", .tag = "t", .group = "7"}));
    EXPECT_EQ(toasts.current().size(), 2u);
    EXPECT_EQ(toasts.shown_ever().size(), 3u);
    ASSERT_TRUE(toasts.remove("t", "-1"));
    EXPECT_EQ(toasts.current().front().title, "c");
    ASSERT_TRUE(toasts.remove_all());
    EXPECT_TRUE(toasts.current().empty());
    toasts.fail_shows("no notification centre");
    EXPECT_EQ(toasts.show({.title = "d"}).error(), "no notification centre");
}

} // namespace
} // namespace ombrix::platform::sim
