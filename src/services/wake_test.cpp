/*
 * Exercises the wake path on a simulated platform, where the clock moves only when a test moves
 * it. The fixture's drive runs the calls under test on threads of their own while the test thread
 * plays the main loop and steps the clock once the others are asleep. Tests then compare runtime
 * records, the calls the simulated engine noted and the messages posted to the page. Opening
 * returns before the reveal is over, so most tests drive once to open and again until the sign
 * they look for appears.
 */
#include "services/wake.h"

#include "base/log.h"
#include "services/app_navigation.h"
#include "services/create_view.h"
#include "services/services_test_fixture.h"
#include "services/sleep.h"
#include "services/stage_layout.h"
#include "shell/background_thread.h"
#include "state/save_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;
using Outcome = std::expected<void, std::string>;

// Matched by ending, so whatever the log puts in front of a message does not matter. The lines
// belong to the whole process, so a test compares the count before and after.
std::size_t lines_ending(std::string_view tail)
{
    auto lines = testing::process_log_lines();
    return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const auto& l) { return l.ends_with(tail); }));
}

// The service "a" (and "b") on the simulated platform with a data folder and a stage; every view's page
// finishes loading after 300 ms of the simulated clock unless a test scripts it otherwise.
class Wake : public ::testing::Test {
protected:
    Wake() : f(state_with_services({"a", "b"}))
    {
        // An array and not a literal, because mkdtemp writes the chosen name into it.
        char pattern[] = "/tmp/ombrix-wake-XXXXXX";
        root = mkdtemp(pattern);
        f.app.local_data_folder = root;
        fs::create_directories(root / "EBWebView");
        saves = std::make_shared<SaveRequestQueue>();
        f.shared->set_save_channel(saves);
        // The window size is the basis for the view bounds that the first test expects.
        EXPECT_TRUE(f.system.sim_window("main")->set_size({1280, 800}));
        EXPECT_TRUE(f.system.sim_window("main")->set_focus());
        f.system.web_engine().script_page("https://a.example.com/", {.load_time = 300ms});
        f.system.web_engine().script_page("https://b.example.com/", {.load_time = 300ms});
        set_stage_layout(f.app, {240, 8, 8, 8, 8, {}}, std::nullopt);
        // Runs what the setup queued, so that each test starts with an empty main loop.
        f.system.sim_loop().run_pending();
    }
    ~Wake() override
    {
        // Past every settle timer, so that no reveal still waits on the clock when it goes.
        drive({}, 0ms, 50ms, [] { return background_threads_running() == 0; });
        // Only after the background threads have ended, so that none of them still uses the
        // folder.
        fs::remove_all(root);
    }

    // Runs each job on a thread of its own while this thread runs the main loop, moving the clock on by
    // `step` whenever every other thread sleeps on it and nothing is queued, until the jobs, and the
    // threads they started, are done and the clock has reached `until` after the start.
    // A thread waiting for the main thread sleeps on the clock too, so a step may slip in while it wakes:
    // tests wait for what they look for (`until_seen`), never for a number of steps.
    std::vector<Outcome> drive(std::vector<std::function<Outcome()>> jobs, std::chrono::milliseconds until = 0ms,
                               std::chrono::milliseconds step = 50ms, std::function<bool()> until_seen = {})
    {
        // Sized before the threads start: each job writes its own slot and the vector does not
        // move under them.
        std::vector<Outcome> results(jobs.size());
        std::atomic<std::size_t> done{0};
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([&, i] {
                // The result is stored before the counter goes up, so a full count means that all
                // results are in.
                results[i] = jobs[i]();
                ++done;
            });
        auto& loop = f.system.sim_loop();
        auto& clock = f.system.sim_clock();
        auto end = clock.monotonic() + until;
        // Measured in real time, since the simulated clock stands still when the code under test
        // is stuck.
        auto give_up = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < give_up) {
            // A job may have given a sleeping thread what it waits for: it counts as awake until it looked.
            if (loop.run_pending() > 0)
                clock.note_activity();
            // A thread waiting for a held build is not asleep on the clock, so without this
            // exception time would stop and a test could not reach a timeout during the hold.
            bool held = f.system.web_engine().held_answers(platform::sim::SimHeld::build) > 0;
            // The number of threads that must be asleep before time may move: with two jobs, one
            // of them finished, and one reveal thread running, that is two.
            auto others = static_cast<std::size_t>(background_threads_running()) + (jobs.size() - done);
            // The queue after the sleepers: a job posted just before its poster fell asleep is seen.
            bool quiet = (held || clock.settled({}, others)) && loop.pending() == 0;
            // Quiet is part of the condition, so threads the jobs started have at least reached a
            // sleep on the clock. They need not have ended; a test that needs that says so in
            // `until_seen`.
            if (done == jobs.size() && clock.monotonic() >= end && quiet && (!until_seen || until_seen()))
                break;
            // Time moves only when nobody has work left at the present instant; otherwise the
            // other threads get the processor.
            if (quiet)
                clock.advance(step);
            else
                std::this_thread::yield();
        }
        for (auto& t : threads)
            t.join();
        // Runs jobs that were posted between the last look at the queue and the end of the
        // threads.
        loop.run_pending();
        return results;
    }
    // Returns when open_service has answered, which may be before the view is settled or revealed.
    Outcome open(bool focus = true)
    {
        return drive({[&] { return open_service(f.app, "a", focus); }})[0];
    }
    // A copy taken under the lock, so a test can read it while other threads go on. A service
    // without a record makes at() throw.
    ServiceRuntime record(const std::string& id = "a")
    {
        auto guard = f.shared->lock();
        return f.shared->runtimes.at(id);
    }
    std::shared_ptr<platform::sim::SimWebView> view(const std::string& id = "a")
    {
        return f.system.sim_webview("svc-" + id);
    }
    // Counts the engine's calls for the label and not the live views, so a view that was closed
    // and built again counts as two.
    int creations(const std::string& id = "a")
    {
        auto calls = f.system.web_engine().calls_of("svc-" + id);
        return static_cast<int>(std::ranges::count_if(calls, [](const auto& c) { return c.call == "create"; }));
    }
    // The curtain messages sent to the view of "a", oldest first: one draws it, one lifts it, so a
    // size of two means the reveal is over. Without a view the list is empty, which lets tests
    // poll it before the build ends.
    std::vector<std::string> curtains()
    {
        std::vector<std::string> out;
        if (auto v = view())
            for (const auto& m : v->page_messages())
                if (m.find("__ombrixCurtain") != std::string::npos)
                    out.push_back(m);
        return out;
    }

    ServicesFixture f;
    fs::path root;
    // Keeps hold of the save channel, so that tests can count the save requests.
    std::shared_ptr<SaveRequestQueue> saves;
};

// The plain case from start to end: the page loads in 300 ms, settles the view, and the reveal
// draws and lifts the curtain.
TEST_F(Wake, OpeningBuildsSettlesRevealsAndShowsTheViewAtTheStage)
{
    ASSERT_EQ(open(), Outcome{});
    drive({}, 0ms, 50ms, [&] { return curtains().size() == 2; });
    ASSERT_TRUE(view());
    EXPECT_TRUE(view()->visible());
    EXPECT_TRUE(view()->focused());
    // The 1280 by 800 window less 240 on the left and 8 on each other side: 1280 - 240 - 8 = 1032
    // wide, 800 - 8 - 8 = 784 high.
    EXPECT_EQ(view()->options().bounds, (platform::LogicalRect{240, 8, 1032, 784}));
    EXPECT_EQ(record().status, ViewState::ready);
    EXPECT_TRUE(record().settled);
    EXPECT_EQ(curtains(), (std::vector<std::string>{R"({"ombrix":"__ombrixCurtain","args":[[255,255,255]]})",
                                                    R"({"ombrix":"__ombrixCurtain","args":[null]})"}));
    EXPECT_EQ(f.shared->state.active_service, "a");
}

// The chrome shows its loading sign on the stage until the view is ready: a view shown under its curtain but not
// yet on the stage is still loading to it.
TEST_F(Wake, AViewIsReadyOnlyOnceTheStageTookIt)
{
    // The load takes 300 ms, past the 280 ms mark, so the curtain pauses for 100 ms. Steps of 10
    // ms let the test stop inside that pause, where the default 50 ms could easily jump past it.
    ASSERT_EQ(drive({[&] { return open_service(f.app, "a", true); }}, 0ms, 10ms,
                    [&] { return curtains().size() == 1 && view()->visible(); })[0],
              Outcome{});
    EXPECT_TRUE(record().settled);
    EXPECT_NE(record().shown_state, 1) << "off the stage during the curtain's pause";
    EXPECT_EQ(record().status, ViewState::loading);
    drive({}, 0ms, 10ms, [&] { return curtains().size() == 2; });
    EXPECT_EQ(record().shown_state, 1);
    EXPECT_EQ(record().status, ViewState::ready);
}

TEST_F(Wake, OpeningTriesAFailedPageAgainOnlyWhereTheAutomaticRetriesHaveStopped)
{
    // The first three values set the conditions that retry_on_open checks; `reloads` is how many
    // reload calls one open should add.
    struct Case {
        const char* name;
        bool pending;
        bool cert;
        std::uint32_t failures;
        int reloads;
    };
    // The retrying case last: its retry takes the pending mark away.
    const Case cases[] = {
        {"nothing planned", false, false, 9, 0},
        {"still retried by itself after 8 failures", true, false, 8, 0},
        {"refused for its certificate", true, true, 12, 0},
        {"nine failures", true, false, 9, 1},
    };
    // The view has to be loaded and settled first, so that a later reload can only come from the
    // retry and not from the build.
    ASSERT_EQ(open(), Outcome{});
    drive({}, 0ms, 50ms, [&] { return record().settled; });
    auto reloads = [&] {
        auto calls = f.system.web_engine().calls_of("svc-a");
        return static_cast<int>(std::ranges::count_if(calls, [](const auto& c) { return c.call == "reload"; }));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto guard = f.shared->lock();
            auto& r = f.shared->runtimes.at("a");
            r.retry_pending = c.pending;
            r.failed_cert = c.cert;
            r.failed_loads = c.failures;
            r.failed_address = "https://a.example.com/";
        }
        // The engine's calls add up over the cases, so each case looks only at the difference.
        auto before = reloads();
        ASSERT_EQ(open(), Outcome{});
        // The retry runs on a thread of its own after the open has returned; counting earlier
        // could miss its reload.
        drive({}, 0ms, 50ms, [] { return background_threads_running() == 0; });
        EXPECT_EQ(reloads() - before, c.reloads);
    }
}

TEST_F(Wake, LeavingAServiceStampsItsLastUseSoItsSleepCountsFromThen)
{
    ASSERT_EQ(open(), Outcome{});
    auto opened_a = record("a").last_use_time;
    // Five simulated minutes with "a" active, so that the time it was opened and the time it was
    // left cannot be confused.
    f.system.sim_clock().advance(300s);
    auto left_a = f.system.clock().monotonic();
    ASSERT_EQ(drive({[&] { return open_service(f.app, "b", true); }})[0], Outcome{});
    EXPECT_GT(left_a, opened_a);
    EXPECT_EQ(record("a").last_use_time, left_a) << "stamped when it stopped being the active one";
    EXPECT_EQ(record("b").last_use_time, left_a);

    // Opening the active service again leaves the others where they were.
    f.system.sim_clock().advance(300s);
    auto again = f.system.clock().monotonic();
    // The same service again: the branch that stamps the previous one is skipped, and only the
    // record of "b" moves on.
    ASSERT_EQ(drive({[&] { return open_service(f.app, "b", true); }})[0], Outcome{});
    EXPECT_EQ(record("a").last_use_time, left_a);
    EXPECT_EQ(record("b").last_use_time, again);
}

// One caller claims the build; the other finds the claim, polls, and returns once the record is
// loaded. Both succeed, yet the engine sees a single create.
TEST_F(Wake, TwoOpensOfAnAsleepServiceBuildOneView)
{
    auto results = drive({[&] { return open_service(f.app, "a", false); },
                          [&] { return open_service(f.app, "a", false); }},
                         0ms, 1ms);
    for (const auto& r : results)
        EXPECT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(creations(), 1);
}

TEST_F(Wake, ReopeningTheActiveServiceSendsNoSave)
{
    ASSERT_EQ(open(), Outcome{});
    // Taking the requests also empties the queue, so the next count covers the second open alone.
    EXPECT_GE(saves->take_all(), 1U) << "the first open makes it active";
    ASSERT_EQ(open(), Outcome{});
    EXPECT_EQ(saves->take_all(), 0U);
    EXPECT_EQ(creations(), 1) << "the loaded view is used";
}

TEST_F(Wake, ADisabledOrUnknownServiceIsRefusedAndNothingChanges)
{
    // The first service is "a", the one that open() asks for. The disabled one and the unknown
    // "zz" take the same refusal, before the active service is set or a save requested.
    f.shared->state.services.front().enabled = false;
    EXPECT_EQ(open(), std::unexpected(std::string("service removed or disabled")));
    EXPECT_EQ(drive({[&] { return open_service(f.app, "zz", true); }})[0],
              std::unexpected(std::string("service removed or disabled")));
    EXPECT_FALSE(f.shared->state.active_service);
    EXPECT_EQ(saves->take_all(), 0U);
    EXPECT_FALSE(view());
}

TEST_F(Wake, ASleepDuringTheBuildClosesTheNewViewAndTheOpenSucceeds)
{
    // The engine keeps its answer back, which holds the build open long enough for the sleep to
    // fall inside it.
    f.system.web_engine().hold(platform::sim::SimHeld::build);
    std::atomic<bool> opened{false};
    auto results = drive({[&] {
                              auto r = open_service(f.app, "a", true);
                              opened = true;
                              return r;
                          },
                          [&]() -> Outcome {
                              // Once the build is under way, the service is put to sleep and the engine answers.
                              while (f.system.web_engine().held_answers(platform::sim::SimHeld::build) == 0)
                                  std::this_thread::yield();
                              // The sleep comes before the release, so the builder finds the
                              // service asleep when its answer arrives. That still counts as
                              // success for the opener, who gets no view.
                              sleep_service(f.app, "a", SleepMode::force);
                              f.app.loop().post([&] { f.system.web_engine().release(platform::sim::SimHeld::build); });
                              return {};
                          }},
                         10s);
    // The drive went on to 10 s, past the 8 s settle timer, so the settled check below would
    // notice a timer left for the closed view.
    EXPECT_EQ(results[0], Outcome{});
    EXPECT_FALSE(view()) << "the builder closed what it built";
    EXPECT_EQ(record().status, ViewState::hibernated);
    EXPECT_FALSE(record().settled) << "no settle timer for the closed view";
}

// Two loads of one service: the first holds the claim with a build that gets no answer, the second
// runs into the wait limit.
TEST_F(Wake, ABuildHeldPastTenSecondsIsLeftAsIsAndTheSecondLoadSaysSo)
{
    f.system.web_engine().hold(platform::sim::SimHeld::build);
    auto before = lines_ending("a still loading or closing after 10 s; left as is");
    std::atomic<bool> first_started{false};
    auto results = drive({[&] {
                              first_started = true;
                              return load_service_view(f.app, "a");
                          },
                          [&] {
                              // Waits until the first load's build is held, so that it is certain
                              // which of the two has to wait.
                              while (f.system.web_engine().held_answers(platform::sim::SimHeld::build) == 0)
                                  std::this_thread::yield();
                              auto r = load_service_view(f.app, "a");
                              // Released only after the second load has given up; the first then
                              // finishes its build and succeeds. With steps of 250 ms the 10 s
                              // take about 40 steps.
                              f.app.loop().post([&] { f.system.web_engine().release(platform::sim::SimHeld::build); });
                              return r;
                          }},
                         0ms, 250ms);
    EXPECT_EQ(results[0], Outcome{});
    EXPECT_EQ(results[1], std::unexpected(std::string("still loading, try again in a moment")));
    EXPECT_EQ(lines_ending("a still loading or closing after 10 s; left as is"), before + 1);
    EXPECT_EQ(creations(), 1);
}

TEST_F(Wake, APageThatNeverFinishesIsRevealedAtEightSeconds)
{
    f.shared->state.services.front().url = "https://slow.example.com/";
    // An hour of loading is far beyond anything the test drives, so only the settle timer can
    // reveal the view.
    f.system.web_engine().script_page("https://slow.example.com/", {.load_time = 3600s});
    ASSERT_EQ(open(), Outcome{});
    // The timer starts when the build ends, which is at the earliest when the view began loading.
    auto began = record().loading_time.value();
    // Turns a point on the simulated clock into the time left from now, which is what drive
    // expects.
    auto until = [&](platform::Clock::Instant t) {
        drive({}, std::chrono::duration_cast<std::chrono::milliseconds>(t - f.system.clock().monotonic()));
    };
    // A step can overshoot by up to 50 ms, and 7950 ms is still short of the 8 s timer.
    until(began + 7900ms);
    EXPECT_FALSE(view()->visible());
    EXPECT_FALSE(record().settled);
    drive({}, 0ms, 50ms, [&] { return curtains().size() == 2; });
    // Only a lower bound: the timer starts when the build ends, and the reveal adds its own pause.
    EXPECT_GE(f.system.clock().monotonic() - began, 8s);
    EXPECT_TRUE(record().settled);
    EXPECT_TRUE(view()->visible());
    EXPECT_EQ(record().status, ViewState::ready);
}

TEST_F(Wake, AViewLoadsInTheWindowsColourAndIsRevealedOnOpaqueWhite)
{
    struct Case {
        std::string id;
        platform::Theme theme;
        platform::Rgba loading;
    };
    const platform::Rgba white{255, 255, 255, 255};
    // Only the dark row shows a change of colour. In the light row the view loads on white and has
    // to stay white.
    const Case cases[] = {
        {"a", platform::Theme::dark, {22, 22, 25, 255}},
        {"b", platform::Theme::light, white},
    };
    // Pages that do not finish keep the view in its loading colour long enough to be looked at;
    // the settle timer then reveals it.
    for (auto& service : f.shared->state.services)
        service.url = "https://slow-" + service.id + ".example.com/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        f.system.web_engine().script_page("https://slow-" + c.id + ".example.com/", {.load_time = 3600s});
        // Set before the open, because the view takes its colour from the window when it is built.
        ASSERT_TRUE(f.system.sim_window("main")->set_theme(c.theme));
        auto opened = drive({[&] { return open_service(f.app, c.id, true); }})[0];
        ASSERT_EQ(opened, Outcome{});
        ASSERT_TRUE(view(c.id));
        EXPECT_EQ(view(c.id)->background(), c.loading) << "while the page loads";
        drive({}, 0ms, 50ms, [&] { return record(c.id).status == ViewState::ready && view(c.id)->visible(); });
        EXPECT_EQ(view(c.id)->background(), white) << "once revealed";
    }
}

TEST_F(Wake, AViewSettledByItsFirstLoadIsRevealedOnceNotAgainAtEightSeconds)
{
    ASSERT_EQ(open(), Outcome{});
    drive({}, 0ms, 50ms, [&] { return curtains().size() == 2; });
    ASSERT_TRUE(view()->visible());
    auto shown = curtains().size();
    // Goes past the 8 s timer, which finds the view settled and must not start a second reveal.
    drive({}, 9s);
    EXPECT_EQ(curtains().size(), shown) << "no second curtain";
    auto calls = f.system.web_engine().calls_of("svc-a");
    EXPECT_EQ(std::ranges::count_if(calls, [](const auto& c) { return c.call == "show"; }), 2)
        << "revealed once, then put on the stage once";
}

TEST_F(Wake, AViewSettlingWhileTheAppIsNotInFrontIsShownWithoutFocus)
{
    // The app loses its place in front before the open. The open still asks for focus, but the
    // reveal follows the real foreground state, notes the focus as pending and shows the view
    // without it.
    f.system.sim_window("main")->fire({.kind = platform::WindowEventKind::focus_lost});
    ASSERT_EQ(open(true), Outcome{});
    drive({}, 0ms, 50ms, [&] { return curtains().size() == 2; });
    EXPECT_TRUE(view()->visible());
    EXPECT_EQ(view()->focused(), false);
    auto calls = f.system.web_engine().calls_of("svc-a");
    EXPECT_EQ(std::ranges::count_if(calls, [](const auto& c) { return c.call == "focus"; }), 0);
    auto guard = f.shared->lock();
    EXPECT_TRUE(f.shared->focus_pending);
}

TEST_F(Wake, RestartingSleepsAndReloadsTheEnabledServicesAndLogsTheOthers)
{
    ASSERT_EQ(open(), Outcome{});
    drive({}, 0ms, 50ms, [&] { return curtains().size() == 2; });
    auto first = record().sleep_generation;
    // Both start out in the list so that its emptying can be seen, and "b" is disabled so that
    // only "a" is built again.
    f.shared->memory_slept = {"a", "b"};
    f.shared->state.services[1].enabled = false;
    // Run as a job, since restarting blocks on builds that need the main loop to turn.
    drive({[&]() -> Outcome {
        restart_services(f.app, {"a", "b"});
        return {};
    }});
    EXPECT_EQ(f.shared->memory_slept, std::vector<std::string>{}) << "both leave the memory-held list";
    EXPECT_EQ(creations("a"), 2) << "a was slept and built again";
    EXPECT_EQ(creations("b"), 0) << "a disabled one stays asleep";
    // The generation moves on by at least two across the sleep and the new build, so late steps
    // meant for the first view no longer match.
    EXPECT_GT(record().sleep_generation, first + 1);
}

TEST_F(Wake, RaisingBringsTheMinimisedWindowBackFocused)
{
    auto main = f.system.sim_window("main");
    ASSERT_TRUE(main->minimize());
    raise_main_window(f.app);
    // Both jobs that raise_main_window posts run here, in order; the test thread is the main
    // thread, so no drive is needed.
    f.system.sim_loop().run_pending();
    EXPECT_EQ(main->is_minimized(), platform::PlatformResult<bool>(false));
    EXPECT_EQ(main->is_focused(), platform::PlatformResult<bool>(true));
    EXPECT_EQ(main->is_visible(), platform::PlatformResult<bool>(true));
}

TEST_F(Wake, NavigatingToAServiceOpensItLoadsTheAddressMarksTheMoveAndTellsTheChrome)
{
    const std::string deep = "https://a.example.com/thread/7";
    drive({[&]() -> Outcome {
        navigate_to_service(f.app, "a", deep, false);
        return {};
    }});
    // The view may not exist yet when this is first asked, so it is checked before its address.
    // The address is loaded by a job posted after the build.
    drive({}, 0ms, 50ms, [&] { return view() && view()->current_url() == deep; });
    EXPECT_EQ(view()->current_url(), deep);
    EXPECT_EQ(f.shared->state.active_service, std::optional<std::string>("a"));
    auto chrome = f.system.sim_webview("chrome");
    ASSERT_TRUE(chrome);
    EXPECT_NE(std::ranges::find(chrome->emitted(), std::pair<std::string, std::string>(
                                                       "navigate", R"({"id":"a","kind":"service"})")),
              chrome->emitted().end());
    EXPECT_FALSE(is_app_navigation(f.app, "a")) << "it was on screen when the page moved: the move is the user's";
    // Here "a" is the service on the stage, so "b" is moved to its address from elsewhere, unlike
    // the first call.
    drive({[&]() -> Outcome {
        navigate_to_service(f.app, "b", "https://b.example.com/x", true);
        return {};
    }});
    EXPECT_TRUE(is_app_navigation(f.app, "b")) << "raised from elsewhere: the app moved the page";
}

} // namespace
} // namespace ombrix
