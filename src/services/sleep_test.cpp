/*
 * Drives the sleep rules, the awake limit and the memory level through the fixture's simulated
 * system, clock and event loop. World holds a fixture with five services and records the events
 * sent to "chrome"; FiveLoaded adds live records with staggered last uses, so that the awake limit
 * has an order to work on. Tests that look at events run the pending loop work first and then
 * compare names and payloads in order. The table tests over services build a new fixture for each
 * row, because a successful sleep changes the record, its generation and the downloads.
 */
#include "services/sleep.h"

#include "base/json.h"
#include "base/time.h"
#include "services/services_test_fixture.h"
#include "shell/tray_values.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;

constexpr std::uint64_t MIB = 1ULL << 20;
constexpr std::uint64_t GIB = 1ULL << 30;

// The observer set in the constructor captures `this`, so a World has to stay where it was built:
// copying or moving one would leave the observer writing to the old object.
struct World {
    World() : f(state_with_services({"a", "b", "c", "d", "e"}))
    {
        // Events for other labels are dropped here, so the indexes the tests use into `events`
        // count the chrome's events alone.
        f.system.set_emit_observer([this](const std::string& label, std::string_view event, std::string_view payload) {
            if (label == "chrome")
                events.emplace_back(std::string(event), std::string(payload));
        });
    }

    // Gives the service a live record as if its view were loaded, used `ago` before now.
    void loaded(const std::string& id, std::chrono::seconds ago = 0s)
    {
        // Only the status and the last use are written. Calling this again on a loaded service
        // therefore moves it in the order of use and leaves flags such as `audio` as they were.
        f.with_record(id, [&](ServiceRuntime& r) {
            r.status = ViewState::ready;
            r.last_use_time = f.system.clock().monotonic() - ago;
        });
    }
    ViewState status(const std::string& id)
    {
        // The guard lives until the status has been copied out. A service without a record makes
        // `at` throw, which fails the test.
        auto guard = f.shared->lock();
        return f.shared->runtimes.at(id).status;
    }
    Service& service(const std::string& id) { return *find_service(f.shared->state.services, id); }
    void set_active(const std::string& id) { f.shared->state.active_service = id; }
    // The state defaults to a running download; pass another one, such as "completed", for an
    // entry that a sleep should leave alone.
    void add_download(const std::string& id, std::string state = "active")
    {
        LiveDownload d;
        d.id = static_cast<std::uint32_t>(f.shared->download_counter++);
        d.state = std::move(state);
        d.service = id;
        d.name = "report.pdf";
        f.shared->downloads.push_back(d);
    }
    // Keeps the order of arrival, so one comparison checks both which events were sent and their
    // sequence.
    std::vector<std::string> event_names()
    {
        std::vector<std::string> names;
        for (const auto& [name, payload] : events)
            names.push_back(name);
        return names;
    }

    ServicesFixture f;
    std::vector<std::pair<std::string, std::string>> events;
};

class Sleep : public ::testing::Test, public World {};

TEST_F(Sleep, ARefusedSleepChangesNothingAndEmitsNothing)
{
    // The flags describe service "a" before the call. `asleep` is its state at the start, while
    // `slept` is the expected answer of sleep_service.
    struct Case {
        const char* name;
        SleepMode mode;
        bool active;
        bool put_away;
        bool download;
        bool asleep;
        bool slept;
    };
    // Force passes over the active service and a running download, but still refuses a service
    // that is asleep already. The background mode refuses the active service even while the window
    // is put away; that case belongs to put_away, which needs both conditions together.
    const Case cases[] = {
        {"asleep already", SleepMode::force, false, false, false, true, false},
        {"background, the active one", SleepMode::background, true, false, false, false, false},
        {"background, the active one while put away", SleepMode::background, true, true, false, false, false},
        {"background, a running download", SleepMode::background, false, false, true, false, false},
        {"background, another one", SleepMode::background, false, false, false, false, true},
        {"put away, not put away", SleepMode::put_away, true, false, false, false, false},
        {"put away, another one", SleepMode::put_away, false, true, false, false, false},
        {"put away, while put away", SleepMode::put_away, true, true, false, false, true},
        {"put away, a running download", SleepMode::put_away, true, true, true, false, false},
        {"forced, the active one", SleepMode::force, true, false, false, false, true},
        {"forced, a running download", SleepMode::force, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServicesFixture g(state_with_services({"a", "b"}));
        std::vector<std::string> seen;
        // This observer takes events for any label, so a refused sleep is shown to be silent
        // everywhere and not just towards the chrome.
        g.system.set_emit_observer([&](const std::string&, std::string_view event, std::string_view) {
            seen.emplace_back(event);
        });
        g.with_record("a", [&](ServiceRuntime& r) { r.status = c.asleep ? ViewState::hibernated : ViewState::ready; });
        g.shared->state.active_service = c.active ? "a" : "b";
        // A set `put_away_time` is what marks the window as put away; the other rows leave it as
        // the fixture made it.
        if (c.put_away)
            g.shared->put_away_time = g.system.clock().monotonic();
        if (c.download) {
            LiveDownload d;
            d.state = "active";
            d.service = "a";
            g.shared->downloads.push_back(d);
        }
        // Read before the call, because a successful sleep raises it by exactly one and a refusal
        // has to leave it alone.
        auto generation = g.shared->runtimes.at("a").sleep_generation;
        EXPECT_EQ(sleep_service(g.app, "a", c.mode), c.slept);
        // Drained before the checks, so that an event queued by a refused sleep would be caught
        // too.
        g.system.sim_loop().run_pending();
        EXPECT_EQ(g.shared->runtimes.at("a").status == ViewState::hibernated, c.slept || c.asleep);
        EXPECT_EQ(g.shared->runtimes.at("a").sleep_generation, generation + (c.slept ? 1 : 0));
        // Both events are expected after any successful sleep, in this order, even in the rows
        // where the service has no download.
        if (!c.slept)
            EXPECT_TRUE(seen.empty());
        else
            EXPECT_EQ(seen, (std::vector<std::string>{"downloads", "runtime"}));
    }
}

// The mismatched generation is tried first: the refusal leaves the record as it was, so the same
// `generation` still fits the second call. In the opposite order the service would be asleep
// before the mismatch was tested.
TEST_F(Sleep, TheGenerationGuardedSleepHitsOnlyTheViewItNames)
{
    loaded("a");
    auto generation = f.shared->runtimes.at("a").sleep_generation;
    EXPECT_FALSE(sleep_service(f.app, "a", SleepMode::generation, generation + 1));
    EXPECT_EQ(status("a"), ViewState::ready);
    EXPECT_TRUE(sleep_service(f.app, "a", SleepMode::generation, generation));
    EXPECT_EQ(status("a"), ViewState::hibernated);
}

// The list holds a running download of "a", a running one of "b" and a completed one of "a". Only
// the first may change, which checks that the sleep matches on both the service and the state.
TEST_F(Sleep, AForcedSleepFailsTheRunningDownloadThenSendsTheListAndTheRecord)
{
    loaded("a");
    add_download("a");
    add_download("b");
    add_download("a", "completed");
    // Taken before the sleep and compared for equality with `finished`, which works because the
    // test clock does not move in between.
    auto now = now_ms(f.system.clock());
    ASSERT_TRUE(sleep_service(f.app, "a", SleepMode::force));
    f.system.sim_loop().run_pending();
    ASSERT_EQ(event_names(), (std::vector<std::string>{"downloads", "runtime"}));
    auto list = json::parse(events[0].second);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3U);
    EXPECT_EQ((*list)[0]["state"], "failed");
    EXPECT_EQ((*list)[0]["finished"], now);
    EXPECT_EQ((*list)[1]["state"], "active") << "another service's download runs on";
    EXPECT_TRUE((*list)[1]["finished"].is_null());
    EXPECT_EQ((*list)[2]["state"], "completed");
    auto record = json::parse(events[1].second);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["status"], "hibernated");
}

// Both services start with the same page data and differ only in `is_private`, so a difference in
// the results comes from that flag.
TEST_F(Sleep, SleepClearsWhatAPageReportsAndAPrivateServiceForgetsItsPage)
{
    service("a").is_private = true;
    for (const std::string id : {"a", "b"}) {
        f.with_record(id, [](ServiceRuntime& r) {
            r.status = ViewState::ready;
            r.audio = true;
            r.capturing = true;
            r.settled = true;
            r.shown_state = 1;
            r.url = "https://site.example.com/inbox";
            r.favicon = "data:image/png;base64,AAAA";
            r.pending_address = "https://site.example.com/later";
        });
        ASSERT_TRUE(sleep_service(f.app, id, SleepMode::force));
    }
    f.system.sim_loop().run_pending();
    // Two events per sleep: "downloads" at 0 and 2, "runtime" at 1 for "a" and at 3 for "b".
    ASSERT_EQ(events.size(), 4U);
    auto a = json::parse(events[1].second);
    auto b = json::parse(events[3].second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["url"], "");
    // The fallback is null as well, so the check accepts a payload that leaves the key out and one
    // that sends null.
    EXPECT_TRUE(a->value("favicon", json::Value()).is_null()) << "the favicon is dropped";
    EXPECT_EQ(b->value("favicon", json::Value()), "data:image/png;base64,AAAA");
    EXPECT_EQ((*a)["audio"], false) << "a sleeping page plays nothing";
    EXPECT_EQ((*a)["capturing"], false);
    EXPECT_EQ((*b)["url"], "https://site.example.com/inbox");
    // These fields are read from the live record. They are reset for the ordinary service "b" too,
    // which otherwise keeps its address and favicon.
    auto guard = f.shared->lock();
    const auto& record = f.shared->runtimes.at("b");
    EXPECT_FALSE(record.settled);
    EXPECT_EQ(record.shown_state, 2);
    EXPECT_FALSE(record.pending_address);
}

// The labels with "ab" begin with the same letters as those of "a", so a plain prefix comparison
// would close them as well and fail the test.
TEST_F(Sleep, SleepClosesTheViewAndThePopupsOfTheServiceOnly)
{
    auto main = f.system.window("main");
    ASSERT_TRUE(f.system.create_webview(*main, {.label = "svc-a", .url = "https://a.example.com/"}));
    ASSERT_TRUE(f.system.create_webview(*main, {.label = "svc-ab", .url = "https://ab.example.com/"}));
    ASSERT_TRUE(f.system.create_window({.label = "popup-a-1", .title = "p"}));
    ASSERT_TRUE(f.system.create_window({.label = "popup-ab-1", .title = "p"}));
    f.shared->popup_windows = {"popup-a-1", "popup-ab-1"};
    loaded("a");
    ASSERT_TRUE(sleep_service(f.app, "a", SleepMode::force));
    EXPECT_FALSE(f.system.webview("svc-a"));
    EXPECT_TRUE(f.system.webview("svc-ab"));
    EXPECT_FALSE(f.system.window("popup-a-1"));
    EXPECT_TRUE(f.system.window("popup-ab-1"));
}

// At least one digit has to follow the dash and nothing else may come after: "popup-a-" has no
// digit, "popup-a-1x" ends in a letter, and in "popup-a--1" the second dash stands where a digit
// is needed.
TEST(PopupLabels, OnlyTheServiceIdFollowedByADashAndDigitsMatches)
{
    struct Case {
        const char* label;
        bool matches;
    };
    const Case cases[] = {{"popup-a-1", true},  {"popup-a-123", true}, {"popup-a-", false}, {"popup-a-1x", false},
                          {"popup-ab-1", false}, {"popup-a", false},    {"svc-a-1", false}, {"popup-a--1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(is_popup_of(c.label, "a"), c.matches) << c.label;
}

// The services loaded in the background, most recently used first: b (1 s ago) … e (4 s ago).
struct FiveLoaded : World {
    // "a" is the active service, so it stays outside the limit and appears in the expected results
    // of all the limit tests.
    FiveLoaded()
    {
        loaded("a");
        set_active("a");
        loaded("b", 1s);
        loaded("c", 2s);
        loaded("d", 3s);
        loaded("e", 4s);
    }
    // Lists the ids in the order in which `runtimes` yields them; the expected lists are written
    // in id order and depend on that.
    std::vector<std::string> awake()
    {
        std::vector<std::string> ids;
        for (const auto& [id, r] : f.shared->runtimes)
            if (r.loaded())
                ids.push_back(id);
        return ids;
    }
};

class AwakeLimit : public ::testing::Test, public FiveLoaded {};

TEST_F(AwakeLimit, TheMostRecentlyUsedStayAwakeOneFewerOnBattery)
{
    struct Case {
        std::uint32_t max;
        bool battery;
        std::vector<std::string> awake;
    };
    // With a limit of 3, b, c and d stay and e sleeps; on battery the limit becomes 2 and d sleeps
    // too. A limit of 1 is not lowered to none on battery, so b stays. Zero means no limit, not
    // that all must sleep.
    const std::vector<Case> cases = {
        {3, false, {"a", "b", "c", "d"}},
        {3, true, {"a", "b", "c"}},
        {1, true, {"a", "b"}},
        {1, false, {"a", "b"}},
        {0, true, {"a", "b", "c", "d", "e"}},
    };
    for (const auto& c : cases) {
        FiveLoaded t;
        t.f.shared->state.settings.max_background = c.max;
        tray_values(t.f.app).on_battery = c.battery;
        enforce_awake_limit(t.f.app);
        EXPECT_EQ(t.awake(), c.awake) << c.max << (c.battery ? " on battery" : "");
    }
}

// One reason per service keeps b to e out of the count: the keep-awake setting, audio, capturing
// and an open popup. With no candidate left, a limit of 1 puts nothing to sleep although four
// background services are loaded.
TEST_F(AwakeLimit, BusyServicesAreNeverChosenNorCounted)
{
    f.shared->state.settings.max_background = 1;
    service("b").keep_awake = true;
    f.with_record("c", [](ServiceRuntime& r) { r.audio = true; });
    f.with_record("d", [](ServiceRuntime& r) { r.capturing = true; });
    f.shared->popup_windows = {"popup-e-3"};
    // Makes c the most recently used. If a service playing audio were counted, c would take the
    // single place and e would fall asleep in the second half of the test.
    loaded("c");
    enforce_awake_limit(f.app);
    EXPECT_EQ(awake(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // Without the popup, e is the one background service counted: it stays as the one allowed.
    f.shared->popup_windows.clear();
    enforce_awake_limit(f.app);
    EXPECT_EQ(awake(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// b has no draft and takes the one counted place. c (11 h) and e (11 h 59 min) are kept by their
// drafts, while d at exactly 12 h is past the limit and sleeps. Both `draft_time` and the entries
// of `draft_frames` count as drafts.
TEST_F(AwakeLimit, ADraftKeepsAServiceAwakeForTwelveHours)
{
    f.shared->state.settings.max_background = 1;
    auto now = f.system.clock().monotonic();
    f.with_record("c", [&](ServiceRuntime& r) { r.draft_time = now - 11h; });
    f.with_record("d", [&](ServiceRuntime& r) { r.draft_frames[7] = now - 12h; });
    f.with_record("e", [&](ServiceRuntime& r) { r.draft_frames[2] = now - 11h - 59min; });
    enforce_awake_limit(f.app);
    EXPECT_EQ(awake(), (std::vector<std::string>{"a", "b", "c", "e"}));
}

TEST(SleepOnLeave, TheSwitchesOfTheServicesOwnWorkspacesDecideNotTheOneEntered)
{
    // "w" is entered; its own switch says nothing about services elsewhere.
    struct Case {
        // `entered` is the switch of the active workspace "w", `own` lists the workspaces of
        // service b, and `sleeps` says whether b is put to sleep.
        std::optional<bool> entered;
        std::vector<std::string> own;
        bool sleeps;
    };
    // b sleeps when at least one of its workspaces is switched on, none is switched off and the
    // active one is not among them. An unset switch or an unknown id such as "gone" has no say:
    // alone it keeps b awake, beside "on" it changes nothing.
    const Case cases[] = {
        {true, {"on"}, true},
        {false, {"on"}, true},
        {std::nullopt, {"on"}, true},
        {true, {"unset"}, false},
        {true, {"off"}, false},
        {false, {"on", "off"}, false},
        {false, {"on", "unset"}, true},
        {false, {"on", "w"}, false},
        {true, {"gone"}, false},
        {false, {"gone", "on"}, true},
        {true, {}, false},
    };
    for (const auto& c : cases) {
        FiveLoaded t;
        // Zero turns the awake limit off, so a sleep in this test can only come from the workspace
        // switches.
        t.f.shared->state.settings.max_background = 0;
        auto workspace = [](std::string id, std::optional<bool> on) {
            Workspace w;
            // The id is copied before the parameter is moved into the name; the other way round,
            // the workspace could end up without its id.
            w.id = id;
            w.name = std::move(id);
            w.sleep_on_leave = on;
            return w;
        };
        t.f.shared->state.workspaces = {workspace("w", c.entered), workspace("on", true), workspace("off", false),
                                        workspace("unset", std::nullopt)};
        t.service("b").workspace_ids = c.own;
        // c belongs to the workspace entered and must stay awake in all the rows, even where that
        // workspace's own switch is on.
        t.service("c").workspace_ids = {"w"};
        t.f.shared->state.active_workspace = "w";
        enforce_awake_limit(t.f.app);
        std::vector<std::string> expected = {"a", "b", "c", "d", "e"};
        if (c.sleeps)
            std::erase(expected, "b");
        std::string own;
        for (const auto& id : c.own)
            own += id + " ";
        EXPECT_EQ(t.awake(), expected) << "b in: " << own << "entered switch "
                                       << (c.entered ? (*c.entered ? "on" : "off") : "unset");
    }
}

TEST(MemoryLevel, TheThresholdIsATenthBetweenItsBoundsAndCommitCounts)
{
    struct Case {
        std::uint64_t total;
        std::uint64_t available;
        std::uint64_t commit_total;
        std::uint64_t commit_available;
        std::uint64_t threshold;
        MemoryLevel level;
    };
    // A tenth of 1, 2 and 16 GiB is about 102, 205 and 1638 MiB, so these rows all land on a
    // bound: 256, 400 and 1024 MiB. With 1 GiB, 100 MiB free is below half the threshold (128) and
    // critical, while 200 MiB is merely low. Short commit gives low even with 12 GiB of physical
    // memory free: 511 MiB is just under the 512 MiB cap.
    const Case cases[] = {
        {1 * GIB, 100 * MIB, 2 * GIB, GIB, 256 * MIB, MemoryLevel::critical},
        {1 * GIB, 200 * MIB, 2 * GIB, GIB, 256 * MIB, MemoryLevel::low},
        {1 * GIB, 300 * MIB, 2 * GIB, GIB, 256 * MIB, MemoryLevel::normal},
        {2 * GIB, 399 * MIB, 4 * GIB, GIB, 400 * MIB, MemoryLevel::low},
        {2 * GIB, 401 * MIB, 4 * GIB, GIB, 400 * MIB, MemoryLevel::normal},
        {16 * GIB, 1023 * MIB, 24 * GIB, 8 * GIB, GIB, MemoryLevel::low},
        {16 * GIB, 12 * GIB, 24 * GIB, 8 * GIB, GIB, MemoryLevel::normal},
        {16 * GIB, 12 * GIB, 24 * GIB, 511 * MIB, GIB, MemoryLevel::low},
        // A twentieth of 4 GiB is 204.8 MiB, below the 512 MiB cap.
        {16 * GIB, 12 * GIB, 4 * GIB, 205 * MIB, GIB, MemoryLevel::normal},
        {16 * GIB, 12 * GIB, 4 * GIB, 204 * MIB, GIB, MemoryLevel::low},
    };
    for (const auto& c : cases) {
        // Filled by position with four values of the same type, so a changed member order would
        // still compile and mix up physical and commit figures.
        platform::MemoryFigures m{c.total, c.available, c.commit_total, c.commit_available};
        EXPECT_EQ(memory_threshold(c.total), c.threshold) << c.total;
        // The same figures go in as both readings, so the level depends on the row alone and not
        // on how two readings are combined.
        EXPECT_EQ(memory_level_of(m, m), c.level) << c.total << " " << c.available << " " << c.commit_available;
    }
}

// 100 MiB of commit is under the 512 MiB cap, so the first reading alone gives low, and the failed
// second one does not cancel it. When both fail there is nothing to judge by and the level is
// normal.
TEST(MemoryLevel, AFailedReadingCountsAsNoPressureButKeepsCommitSeenFirst)
{
    platform::MemoryFigures low_commit{16 * GIB, 12 * GIB, 24 * GIB, 100 * MIB};
    EXPECT_EQ(memory_level_of(std::nullopt, std::nullopt), MemoryLevel::normal);
    EXPECT_EQ(memory_level_of(low_commit, std::nullopt), MemoryLevel::low);
    ServicesFixture f;
    f.system.set_memory_figures(platform::MemoryFigures{1 * GIB, 100 * MIB, 2 * GIB, GIB});
    EXPECT_EQ(memory_level(f.app), MemoryLevel::critical);
    f.system.set_memory_figures(std::nullopt);
    EXPECT_EQ(memory_level(f.app), MemoryLevel::normal);
}

} // namespace
} // namespace ombrix
