/*
 * Builds the view of a service "a" with create_service_view against a simulated system, then
 * checks the view's options, the runtime record, the statuses, the log and the order of the set-up
 * jobs. The call blocks its thread until main-thread work is done, so the fixture runs it on a
 * second thread while the test thread plays the main thread and moves the simulated clock. Each
 * test arranges services, settings, folders or engine failures first, builds, and then reads the
 * results. Shared state is written without the lock only while no builder runs. A test that builds
 * a view again closes the earlier one first.
 */
#include "services/create_view.h"

#include "services/data_folders.h"
#include "services/runtime_records.h"
#include "services/services_test_fixture.h"

#include "base/log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;

// The lines of the process log that say a build of "a" failed and is tried again. The log goes to one
// folder for the whole test program, so tests compare counts before and after.
std::vector<std::string> log_lines()
{
    return testing::process_log_lines();
}

// Matches on the service id and the reason together, so a test has to make the engine fail with
// "engine busy" for its retries to be counted here.
std::size_t retry_lines()
{
    std::size_t n = 0;
    for (const auto& line : log_lines())
        if (line.ends_with(" a not ready yet (engine busy), retrying"))
            ++n;
    return n;
}

// The build times of "a" that the log reports, in milliseconds.
std::vector<long> slow_build_lines()
{
    // The ending fixes both flags to false, so a slow build with a folder of its own, or the first
    // one in the shared folder, is not collected.
    static const std::string START = " ms a page's view took ";
    static const std::string END = " ms to build (own folder: false, first use of the shared folder: false)";
    std::vector<long> found;
    for (const auto& line : log_lines()) {
        // The number starts right after START, and stol stops at the first character that is no
        // digit: "... view took 1250 ms to build ..." gives 1250.
        auto at = line.find(START);
        if (at != std::string::npos && line.ends_with(END))
            found.push_back(std::stol(line.substr(at + START.size())));
    }
    return found;
}

class CreateView : public ::testing::Test {
protected:
    CreateView() : f(state_with_services({"a"}))
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ombrix-create-XXXXXX";
        root = mkdtemp(pattern);
        f.app.local_data_folder = root;
        // The shared folder has been used before, unless a test says otherwise.
        fs::create_directories(root / "EBWebView");
        // Keeps the set-up steps in the order they are traced. The prefix "view job: " is 10
        // characters long, so "view job: hide svc-a" is stored as "hide svc-a". The list grows
        // over all builds of a test, so the tests that compare it whole build once.
        f.app.set_tracer([this](std::string_view step) {
            if (step.starts_with("view job: "))
                jobs.emplace_back(step.substr(10));
        });
    }
    ~CreateView() override { fs::remove_all(root); }

    // Refers into the services vector without the lock: use it while no builder runs, and call it
    // again after adding a service, since the vector may have moved.
    Service& service()
    {
        return f.shared->state.services.front();
    }

    void size_window(int width, int height)
    {
        // ASSERT_TRUE needs a function that returns void, and a failure here leaves this helper,
        // not the test that called it.
        ASSERT_TRUE(f.system.sim_window("main")->set_size({width, height}));
    }

    // Builds on a thread of its own while this thread runs the main loop and moves the simulated clock on
    // by 250 ms whenever the builder sleeps, or its build is held, with nothing queued; `on_advance` sees
    // each step's number.
    std::expected<BuiltServiceView, std::string> build(std::function<void(int)> on_advance = {})
    {
        // Written by the builder before it sets `done` and read here after the join, so the two
        // threads never touch it at once.
        std::optional<std::expected<BuiltServiceView, std::string>> result;
        std::atomic<bool> done{false};
        std::thread builder([&] {
            result = create_service_view(f.app, "a");
            done = true;
        });
        auto& loop = f.system.sim_loop();
        auto& clock = f.system.sim_clock();
        // Measured on the real clock, because the simulated one is moved by this very loop and
        // could not show that the builder is stuck.
        auto give_up = std::chrono::steady_clock::now() + 30s;
        int steps = 0;
        while (!done && std::chrono::steady_clock::now() < give_up) {
            loop.run_pending();
            // The work just run may have let the builder finish. Looking again keeps the clock
            // from taking a further step after the build is over.
            if (done)
                break;
            // A builder that waits for a held answer is not asleep on the clock, so sleepers()
            // alone would leave time standing still.
            bool held = f.system.web_engine().held_answers(platform::sim::SimHeld::build) > 0;
            // Time moves only with the queue empty, so that posted work is run at the moment it
            // was posted and not a step later.
            if ((clock.sleepers() > 0 || held) && loop.pending() == 0) {
                // One step is as long as VIEW_BUILD_RETRY_PAUSE, so each step can end at most one
                // pause between attempts.
                clock.advance(250ms);
                if (on_advance)
                    on_advance(++steps);
            } else {
                std::this_thread::yield();
            }
        }
        builder.join();
        // Runs what the builder posted just before it returned, so that the jobs and calls are
        // complete when the test reads them.
        loop.run_pending();
        return std::move(*result);
    }

    ServiceRuntime record()
    {
        // Hands out a copy taken under the lock, so the expectations need no hold of their own.
        // at() throws without a record, so call this after a build that made one.
        auto guard = f.shared->lock();
        return f.shared->runtimes.at("a");
    }

    std::shared_ptr<platform::sim::SimWebView> view() { return f.system.sim_webview("svc-a"); }

    std::vector<std::string> calls()
    {
        // Only "create" and "navigate" keep their argument, since the tests care which address
        // they were given.
        std::vector<std::string> names;
        for (const auto& c : f.system.web_engine().calls_of("svc-a"))
            names.push_back(c.call == "navigate" || c.call == "create" ? c.call + " " + c.argument : c.call);
        return names;
    }

    ServicesFixture f;
    fs::path root;
    std::vector<std::string> jobs;
};

TEST_F(CreateView, TwentyFailuresAreRetriedAndTheTwentyFirstAttemptBuilds)
{
    // Attempts 1 to 20 fail and the 21st succeeds: the first attempt plus VIEW_BUILD_RETRIES
    // retries. The pauses add up to at least 20 * 250 = 5000 ms of simulated time.
    f.system.fail_webview_creations("svc-a", 20, "engine busy");
    std::size_t before = retry_lines();
    auto start = f.system.clock().monotonic();
    auto built = build();
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(retry_lines() - before, 20U);
    EXPECT_GE(f.system.clock().monotonic() - start, 20 * VIEW_BUILD_RETRY_PAUSE) << "a pause before each retry";
    EXPECT_EQ(built->generation, 1U);
    EXPECT_EQ(record().sleep_generation, 1U);
    EXPECT_EQ(record().status, ViewState::loading);
    ASSERT_TRUE(view());
    EXPECT_EQ(f.system.sim_webviews().size(), 2U) << "the chrome and one service view";
}

TEST_F(CreateView, TwentyOneFailuresGiveTheEnginesReasonAndTheServiceSleeps)
{
    // One failure more than in the test before, which uses up the first attempt and all 20
    // retries.
    f.system.fail_webview_creations("svc-a", 21, "engine busy");
    std::size_t before = retry_lines();
    auto built = build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "engine busy");
    EXPECT_EQ(retry_lines() - before, 20U) << "the 21st failure is answered, not retried";
    EXPECT_EQ(record().status, ViewState::hibernated);
    EXPECT_FALSE(view());
    // The record alone is not enough: the last status sent out has to say that the service sleeps,
    // too.
    ASSERT_FALSE(f.statuses.empty());
    EXPECT_EQ(nlohmann::json::parse(f.statuses.back()).at("status"), "hibernated");
}

TEST_F(CreateView, ASleepDuringTheRetriesEndsTheBuildWithinOneMoreAttempt)
{
    f.system.fail_webview_creations("svc-a", -1, "engine busy");
    std::size_t before = retry_lines();
    bool slept = false;
    auto built = build([&](int) {
        // Waits for three logged retries, so that the sleep falls in the middle of the build, and
        // then acts once.
        if (slept || retry_lines() - before < 3)
            return;
        slept = true;
        auto guard = f.shared->lock();
        auto& r = f.shared->runtimes.at("a");
        // Stands in for a real sleep: the raised generation no longer matches the one the build
        // began with. The lock is needed because the builder is running.
        ++r.sleep_generation;
        r.status = ViewState::hibernated;
    });
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), PUT_TO_SLEEP_WHILE_BUILDING);
    EXPECT_TRUE(slept);
    // Three retries were logged before the sleep, and an attempt already under way may log one
    // more: 3 + 1 = 4.
    EXPECT_LE(retry_lines() - before, 4U) << "the attempt after the sleep is the last";
    EXPECT_EQ(record().status, ViewState::hibernated);
}

TEST_F(CreateView, OnlyABuildOfASecondOrMoreIsLoggedWithItsTime)
{
    std::size_t before = slow_build_lines().size();
    ASSERT_TRUE(build());
    EXPECT_EQ(slow_build_lines().size(), before) << "a quick build says nothing";
    (void)view()->close();

    auto& engine = f.system.web_engine();
    // Keeps back the engine's answer to the build, so its length is set by the simulated clock and
    // not by the speed of the machine.
    engine.hold(platform::sim::SimHeld::build);
    auto start = f.system.clock().monotonic();
    std::optional<platform::Clock::Instant> held_seen;
    ASSERT_TRUE(build([&](int) {
        auto now = f.system.clock().monotonic();
        if (!held_seen && engine.held_answers(platform::sim::SimHeld::build) > 0)
            held_seen = now;
        // The callback sees the time after each step. If the hold is first seen at 250 ms, the
        // release comes at 1250 ms, four steps later, so the build lasts at least a second. The
        // last check prevents a second release.
        if (held_seen && now - *held_seen >= 1000ms && engine.holding(platform::sim::SimHeld::build))
            engine.release(platform::sim::SimHeld::build);
    }));
    auto lines = slow_build_lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_GE(lines.back(), 1000);
    // The logged time cannot be longer than the simulated time of the whole call, which would
    // catch a wrong unit or a wrong starting point.
    EXPECT_LE(lines.back(),
              std::chrono::duration_cast<std::chrono::milliseconds>(f.system.clock().monotonic() - start).count());
}

TEST_F(CreateView, TheSetUpJobsRunInTheirOrderAfterTheBuild)
{
    // Each setting here brings in one optional job: zoom, mute and extensions. The extension must
    // be listed by the service, installed in the settings and switched on there.
    service().zoom = 1.5;
    service().muted = true;
    service().extensions = {"e1"};
    f.shared->state.settings.extensions_on = true;
    f.shared->state.settings.theme = "dark";
    Extension e;
    e.id = "e1";
    e.folder = "e1-folder";
    f.shared->state.settings.extensions.push_back(e);
    ASSERT_TRUE(build());
    EXPECT_EQ(jobs, (std::vector<std::string>{"hide svc-a", "navigation start svc-a", "zoom svc-a", "mute svc-a",
                                              "colour scheme svc-a", "password autosave svc-a", "extensions svc-a",
                                              "handlers svc-a", "context menu svc-a"}));
    // The pass's completions come after the set-up jobs: the page's first load then meets its handlers.
    EXPECT_EQ(calls(), (std::vector<std::string>{"create about:blank", "hide", "set_zoom", "set_muted",
                                                 "navigate https://a.example.com/", "post_page_message"}))
        << "with extensions the view starts blank and goes to its address once the pass is over";
    EXPECT_EQ(f.system.sim_window_frame().preferred_color_scheme("svc-a"),
              std::optional<std::optional<platform::Theme>>(platform::Theme::dark));
    EXPECT_TRUE(view()->muted());
    EXPECT_EQ(view()->zoom(), 1.5);
    EXPECT_FALSE(view()->visible());
    EXPECT_TRUE(record().muted_by_all == false) << "muted by its own switch";
}

TEST_F(CreateView, WithoutZoomMuteOrExtensionsThoseJobsAreLeftOut)
{
    ASSERT_TRUE(build());
    EXPECT_EQ(jobs, (std::vector<std::string>{"hide svc-a", "navigation start svc-a", "colour scheme svc-a",
                                              "password autosave svc-a", "handlers svc-a", "context menu svc-a"}));
    // With no extension pass to wait for, the view is created at its address, without the blank
    // page and the later navigation.
    EXPECT_EQ(calls(), (std::vector<std::string>{"create https://a.example.com/", "hide"}));
}

TEST_F(CreateView, AFeatureTheEngineLacksSkipsOnlyItsOwnJob)
{
    service().zoom = 2.0;
    // Muted through the switch for all services this time. The engine lacks the feature, so the
    // mute job is missing below while the jobs after it still run.
    f.shared->state.settings.mute_all = true;
    f.system.web_engine().set_feature(platform::WebViewFeature::mute, false);
    ASSERT_TRUE(build());
    EXPECT_EQ(jobs, (std::vector<std::string>{"hide svc-a", "navigation start svc-a", "zoom svc-a",
                                              "colour scheme svc-a", "password autosave svc-a", "handlers svc-a",
                                              "context menu svc-a"}));
    // The record notes that the switch for all asked for the mute, even though the engine could
    // not carry it out.
    EXPECT_TRUE(record().muted_by_all);
}

TEST_F(CreateView, TheViewFillsTheStageOffScreenAndA0By0WindowCountsAs1024By768)
{
    struct Case {
        int width;
        int height;
        StageInsets insets;
        platform::LogicalRect bounds;
    };
    // The insets come off the window: 1024 - 60 - 10 = 954 and 768 - 40 - 8 = 720. In the last
    // case 1280 - 1000 - 400 and 820 - 900 are below zero, and each side is raised to 1.
    const Case cases[] = {
        {0, 0, {60, 40, 10, 8}, {-20000, -20000, 954, 720}},
        {1280, 820, {60, 40, 0, 0}, {-20000, -20000, 1220, 780}},
        {1280, 820, {1000, 0, 400, 900}, {-20000, -20000, 1, 1}},
    };
    for (const auto& c : cases) {
        // Closes the view of the case before, so that view() below finds the newly built one.
        if (auto v = view())
            (void)v->close();
        size_window(c.width, c.height);
        f.shared->stage = c.insets;
        ASSERT_TRUE(build());
        EXPECT_EQ(view()->options().bounds, c.bounds) << c.width << "x" << c.height;
    }
}

TEST_F(CreateView, ARebuiltViewGoesBackToItsPageOnlyOnTheServicesOrigin)
{
    struct Case {
        std::string current;
        std::string start;
    };
    // Host, scheme and port each have to match, so one case differs in each. The long address is
    // on the right origin but has 22 + 2100 = 2122 bytes, above MAX_START_ADDRESS_BYTES. An empty
    // one means there is no page to go back to.
    const Case cases[] = {
        {"https://a.example.com/deep/page?x=1", "https://a.example.com/deep/page?x=1"},
        {"https://other.example.org/away", "https://a.example.com/"},
        {"http://a.example.com/deep", "https://a.example.com/"},
        {"https://a.example.com:8443/deep", "https://a.example.com/"},
        {"https://a.example.com/" + std::string(2100, 'x'), "https://a.example.com/"},
        {"", "https://a.example.com/"},
    };
    for (const auto& c : cases) {
        if (auto v = view())
            (void)v->close();
        f.with_record("a", [&](ServiceRuntime& r) { r.url = c.current; });
        ASSERT_TRUE(build());
        EXPECT_EQ(view()->options().url, c.start) << c.current.substr(0, 60);
    }
}

TEST_F(CreateView, TheDataFolderIsTheOwnOneOrTheSharedOneWithTheStoreId)
{
    ASSERT_TRUE(build());
    EXPECT_EQ(view()->options().data_folder, root);
    // Services that share the folder are kept apart by the store id, which a service with its own
    // folder does not get.
    EXPECT_EQ(view()->options().store_id, store_uuid("a"));
    EXPECT_TRUE(record().shared_browser);
    (void)view()->close();

    // The folder's existence alone makes the build use it; no setting changes here.
    fs::create_directories(root / "sessions" / "a");
    ASSERT_TRUE(build());
    EXPECT_EQ(view()->options().data_folder, root / "sessions" / "a");
    EXPECT_FALSE(view()->options().store_id);
    EXPECT_FALSE(record().shared_browser);
    (void)view()->close();

    // The folder sessions/a still exists, so this also shows that being private goes before having
    // an own folder.
    service().is_private = true;
    service().devtools = true;
    fs::create_directories(root / "private-sessions" / "a");
    // The stream is a temporary and closes at the end of this statement, so the file is on disk
    // before the build starts.
    std::ofstream(root / "private-sessions" / "a" / "Cookies") << "old";
    ASSERT_TRUE(build());
    EXPECT_EQ(view()->options().data_folder, root / "private-sessions" / "a");
    EXPECT_FALSE(fs::exists(root / "private-sessions" / "a" / "Cookies")) << "a private view starts empty";
    EXPECT_FALSE(record().devtools_allowed) << "never developer tools for a private service";
}

TEST_F(CreateView, TheFirstUseOfTheSharedFolderWarmsTheService)
{
    // Undoes what the fixture set up: this folder's absence is what marks the first use.
    fs::remove_all(root / "EBWebView");
    ASSERT_TRUE(build());
    // The flag's changes as the statuses show them (other statuses of the build may come between).
    std::vector<bool> warming;
    // Keeps a value only when it differs from the one before, so false, false, true, true, false
    // becomes false, true, false.
    for (const auto& s : f.statuses) {
        bool now = nlohmann::json::parse(s).at("warming").get<bool>();
        if (warming.empty() || warming.back() != now)
            warming.push_back(now);
    }
    EXPECT_EQ(warming, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(record().warming);
}

TEST_F(CreateView, TheViewCarriesItsScriptsAgentAndArguments)
{
    service().recipe_id = "none";
    service().unread_selector = ".count";
    service().dark_pages = true;
    service().script = "go()";
    service().script_own_site = true;
    service().user_agent = "  Agent/1  ";
    service().devtools = true;
    f.shared->state.settings.hardware_acceleration = false;
    ASSERT_TRUE(build());
    const auto& o = view()->options();
    // The selector has to arrive as a quoted script string, not as bare text.
    EXPECT_NE(o.init_script.find("const unreadSelector = \".count\";"), std::string::npos) << o.init_script;
    EXPECT_EQ(o.init_script.find("/*"), std::string::npos) << "every placeholder is filled";
    ASSERT_EQ(o.document_start_scripts.size(), 1U);
    EXPECT_NE(o.document_start_scripts[0].find("--ombrix-dark"), std::string::npos);
    ASSERT_EQ(o.site_scripts.size(), 1U);
    EXPECT_NE(o.site_scripts[0].source.find("go()"), std::string::npos);
    // The service lives at a.example.com, yet its script is allowed on the whole of example.com
    // and its subdomains.
    EXPECT_EQ(o.site_scripts[0].allow,
              (std::vector<std::string>{"https://example.com/*", "https://*.example.com/*"}));
    EXPECT_EQ(o.site_scripts[0].block.size(), 24U);
    EXPECT_EQ(o.user_agent, "Agent/1");
    // The leading space shows that the switch is added after other arguments and does not replace
    // them.
    EXPECT_TRUE(o.browser_arguments.ends_with(" --disable-gpu"));
    EXPECT_FALSE(o.hardware_acceleration);
    EXPECT_TRUE(o.devtools);
    EXPECT_TRUE(record().devtools_allowed);
    EXPECT_EQ(o.background, (platform::Rgba{255, 255, 255, 255}));
}

TEST_F(CreateView, RefusesWithoutAWindowOrAnEnabledService)
{
    service().enabled = false;
    auto built = build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "service removed or disabled");
    {
        auto guard = f.shared->lock();
        EXPECT_FALSE(runtime_entry(f.shared->runtimes, "a")) << "nothing is changed";
    }

    // Leaves two enabled services, "A" in front and "a" behind it. The first is for the refused
    // id, the second for the build() at the end, which asks for "a".
    service().enabled = true;
    service().id = "A";
    f.shared->state.services.push_back(service());
    f.shared->state.services.back().id = "a";
    {
        // A service whose id makes no safe folder name is refused before its record changes.
        std::optional<std::expected<BuiltServiceView, std::string>> bad;
        std::atomic<bool> done{false};
        // build() is tied to "a", so this call gets its own thread. Running the loop without
        // moving the clock is enough, as the refusal comes before any pause.
        std::thread t([&] {
            bad = create_service_view(f.app, "A");
            done = true;
        });
        f.system.sim_loop().run_until([&] { return done.load(); });
        t.join();
        ASSERT_FALSE(*bad);
        EXPECT_EQ(bad->error(), "bad service id A");
        auto guard = f.shared->lock();
        EXPECT_FALSE(runtime_entry(f.shared->runtimes, "A"));
    }

    // Service "a" is enabled again by now, so the missing window is the one reason left to refuse.
    f.system.sim_window("main")->discard();
    built = build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "main window missing");
}

TEST_F(CreateView, ExtensionFoldersFollowTheServicesOrderAndSkipTheUnusable)
{
    AppState state = state_with_services({"a", "p"});
    state.services[1].is_private = true;
    // "gone" is not installed and the folder of "bad" breaks the naming rule, so both drop out.
    // "two" stays ahead of "one", although the settings list them the other way round.
    state.services[0].extensions = {"two", "gone", "bad", "one"};
    state.services[1].extensions = {"one"};
    for (auto [id, folder] : {std::pair{"one", "f-1"}, std::pair{"two", "f-2"}, std::pair{"bad", "../x"}}) {
        Extension e;
        e.id = id;
        e.folder = folder;
        state.settings.extensions.push_back(e);
    }
    EXPECT_FALSE(service_extension_folders(state, "a", "/ext")) << "extensions are off";
    state.settings.extensions_on = true;
    auto list = service_extension_folders(state, "a", "/ext");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2U);
    EXPECT_EQ((*list)[0].folder, fs::path("/ext/f-2"));
    EXPECT_EQ((*list)[1].folder, fs::path("/ext/f-1"));
    EXPECT_FALSE(service_extension_folders(state, "p", "/ext")) << "a private service runs none";
    EXPECT_FALSE(service_extension_folders(state, "gone", "/ext"));
    // 65 characters is one above the limit, and the empty name is one below the least length. The
    // last name mixes each permitted kind of character.
    EXPECT_FALSE(join_extension_folder("/ext", std::string(65, 'a')));
    EXPECT_FALSE(join_extension_folder("/ext", ""));
    EXPECT_TRUE(join_extension_folder("/ext", "A-z-09"));
}

} // namespace
} // namespace ombrix
