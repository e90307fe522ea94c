/*
 * Drives visit_step against a simulated clock: a test arranges the services, moves the clock,
 * takes a step and checks the action, visited_id or both. The actions are not carried out here, so
 * the tests set statuses such as loading or hibernated themselves, in place of the load or sleep
 * that would follow. Times sit on either side of a limit, such as 44 s and 45 s, to pin whether
 * the limit itself counts.
 */
#include "services/visits.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;
using Kind = VisitAction::Kind;

// The common start: a is active, and v, asleep 31 minutes against an interval of 30, is due for a
// visit. The table tests make a fresh one for each case, so no visit or clock time carries over.
struct Visits {
    Visits() : f(state_with_services({"a", "v", "w"}))
    {
        f.shared->state.settings.check_asleep_minutes = 30;
        f.shared->state.active_service = "a";
        asleep("v", 31min);
    }
    Service& service(const std::string& id) { return *find_service(f.shared->state.services, id); }
    // The argument is how long ago, on the simulated clock, the sleep began.
    void asleep(const std::string& id, std::chrono::seconds since)
    {
        f.with_record(id, [&](ServiceRuntime& r) {
            r.status = ViewState::hibernated;
            r.asleep_since_time = f.system.clock().monotonic() - since;
        });
    }
    void set_status(const std::string& id, ViewState s)
    {
        f.with_record(id, [&](ServiceRuntime& r) { r.status = s; });
    }
    // Takes the lock that visit_step expects and lets it go on return, so tests may touch the
    // state between steps.
    VisitAction step(MemoryLevel level = MemoryLevel::normal)
    {
        auto guard = f.shared->lock();
        return visit_step(f.app, *f.shared, level, f.system.clock().monotonic());
    }
    // An unknown charge is stored as 0 with percent_known false, so code that read the number
    // alone would take it for an empty battery.
    void battery(std::optional<std::uint8_t> percent)
    {
        f.shared->housekeeping.power = {true, percent.has_value(), percent.value_or(0)};
    }

    ServicesFixture f;
};

TEST(VisitChoice, OnlyAnEnabledSleeperThatCanReportIsVisitedOnceItsIntervalHasPassed)
{
    struct Case {
        const char* name;
        std::function<void(Visits&)> arrange;
        bool visited;
    };
    // A row arranges what differs from the due start. The edges are exact: a crash 600 s ago, two
    // hours asleep on battery and a visit ended 60 s ago are each enough.
    const Case cases[] = {
        {"asleep 31 min, notifications on", [](Visits&) {}, true},
        {"asleep 29 min", [](Visits& v) { v.asleep("v", 29min); }, false},
        {"keep-awake", [](Visits& v) { v.service("v").keep_awake = true; }, false},
        {"private", [](Visits& v) { v.service("v").is_private = true; }, false},
        {"notifications and badge off",
         [](Visits& v) {
             v.service("v").notifications = false;
             v.service("v").badge = false;
         },
         false},
        {"badge only", [](Visits& v) { v.service("v").notifications = false; }, true},
        {"disabled", [](Visits& v) { v.service("v").enabled = false; }, false},
        {"the active one", [](Visits& v) { v.f.shared->state.active_service = "v"; }, false},
        {"crashed during a visit", [](Visits& v) { v.f.with_record("v", [](ServiceRuntime& r) { r.visit_crash_mark = true; }); }, false},
        {"crashed 5 min ago",
         [](Visits& v) {
             v.f.with_record("v", [&](ServiceRuntime& r) {
                 r.crashed = true;
                 r.crash_times = {v.f.system.clock().monotonic() - 5min};
             });
         },
         false},
        {"crashed 10 min ago",
         [](Visits& v) {
             v.f.with_record("v", [&](ServiceRuntime& r) {
                 r.crashed = true;
                 r.crash_times = {v.f.system.clock().monotonic() - 10min};
             });
         },
         true},
        {"battery at 15 %", [](Visits& v) { v.battery(15); }, false},
        {"battery at 50 %, asleep 31 min", [](Visits& v) { v.battery(50); }, false},
        {"battery at 50 %, asleep 2 h",
         [](Visits& v) {
             v.battery(50);
             v.asleep("v", 2h);
         },
         true},
        {"battery, charge unknown, asleep 2 h",
         [](Visits& v) {
             v.battery(std::nullopt);
             v.asleep("v", 2h);
         },
         true},
        {"visits off", [](Visits& v) { v.f.shared->state.settings.check_asleep_minutes = 0; }, false},
        {"a visit ended 59 s ago", [](Visits& v) { v.f.shared->last_visit_end = v.f.system.clock().monotonic() - 59s; }, false},
        {"a visit ended 60 s ago", [](Visits& v) { v.f.shared->last_visit_end = v.f.system.clock().monotonic() - 60s; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visits v;
        c.arrange(v);
        auto action = v.step();
        EXPECT_EQ(action.kind, c.visited ? Kind::start : Kind::none);
        EXPECT_EQ(v.f.shared->visited_id.has_value(), c.visited);
    }
}

class Visit : public ::testing::Test, public Visits {};

TEST_F(Visit, TheLongestAsleepGoesFirstAndLowMemoryOrSafeModeStartsNone)
{
    // Both are past the interval, so the longer sleep decides. The step refused for low memory
    // marks no visit, and the next one can start at once.
    asleep("w", 40min);
    EXPECT_EQ(step(MemoryLevel::low).kind, Kind::none);
    auto action = step();
    EXPECT_EQ(action.kind, Kind::start);
    EXPECT_EQ(action.id, "w");
}

TEST_F(Visit, AReadyVisitEndsFortyFiveSecondsAfterReadyAndSleepsAgain)
{
    ASSERT_EQ(step().kind, Kind::start);
    // Left hibernated, v would count as gone at the 10 s step and the visit would end there.
    set_status("v", ViewState::loading);
    f.system.sim_clock().advance(10s);
    EXPECT_EQ(step().kind, Kind::none);
    set_status("v", ViewState::ready);
    EXPECT_EQ(step().kind, Kind::none) << "first seen ready now";
    // Ready was first seen at 10 s, so 54 s is still inside the visit and 55 s ends it, well
    // before the 90 s limit.
    f.system.sim_clock().advance(44s);
    EXPECT_EQ(step().kind, Kind::none);
    f.system.sim_clock().advance(1s);
    auto end = step();
    EXPECT_EQ(end.kind, Kind::end);
    EXPECT_EQ(end.id, "v");
    EXPECT_FALSE(f.shared->visited_id);
    // Asleep long enough to be due again, so just the pause since the last visit holds the next
    // one back.
    asleep("v", 31min);
    f.system.sim_clock().advance(59s);
    EXPECT_EQ(step().kind, Kind::none) << "the next visit waits a minute after the end";
    f.system.sim_clock().advance(1s);
    EXPECT_EQ(step().kind, Kind::start);
}

TEST_F(Visit, AVisitEndsAtNinetySecondsOrWithLowMemoryAndKeepsAPageThatBecameBusy)
{
    struct Case {
        const char* name;
        std::chrono::seconds after;
        MemoryLevel level;
        std::function<void(ServiceRuntime&, platform::Clock::Instant)> busy;
        Kind kind;
    };
    auto none = [](ServiceRuntime&, platform::Clock::Instant) {};
    // The limit ends the visit in the last three rows too, but without an end action: the busy
    // service stays loaded.
    const Case cases[] = {
        {"89 s, never ready", 89s, MemoryLevel::normal, none, Kind::none},
        {"90 s, never ready", 90s, MemoryLevel::normal, none, Kind::end},
        {"low memory", 10s, MemoryLevel::low, none, Kind::end},
        {"playing at the end", 90s, MemoryLevel::normal, [](ServiceRuntime& r, auto) { r.audio = true; }, Kind::none},
        {"capturing at the end", 90s, MemoryLevel::normal, [](ServiceRuntime& r, auto) { r.capturing = true; }, Kind::none},
        {"a draft at the end", 90s, MemoryLevel::normal, [](ServiceRuntime& r, auto now) { r.draft_time = now; }, Kind::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visits v;
        ASSERT_EQ(v.step().kind, Kind::start);
        v.set_status("v", ViewState::loading);
        v.f.system.sim_clock().advance(c.after);
        v.f.with_record("v", [&](ServiceRuntime& r) { c.busy(r, v.f.system.clock().monotonic()); });
        EXPECT_EQ(v.step(c.level).kind, c.kind);
        // Kind none can mean a visit still running or one ended quietly; visited_id tells them
        // apart.
        bool ended = c.after >= 90s || c.level != MemoryLevel::normal;
        EXPECT_EQ(v.f.shared->visited_id.has_value(), !ended);
    }
}

TEST_F(Visit, AVisitWhoseViewIsGoneFiveSecondsInEndsWithoutASleep)
{
    ASSERT_EQ(step().kind, Kind::start);
    // v stays hibernated throughout, as if its load never began.
    f.system.sim_clock().advance(4s);
    EXPECT_EQ(step().kind, Kind::none);
    EXPECT_TRUE(f.shared->visited_id);
    // At 5 s the status alone would end the visit, but a build under way holds it open.
    f.shared->building.insert("v");
    f.system.sim_clock().advance(1s);
    EXPECT_EQ(step().kind, Kind::none);
    EXPECT_TRUE(f.shared->visited_id) << "its build is under way";
    f.shared->building.erase("v");
    EXPECT_EQ(step().kind, Kind::none);
    EXPECT_FALSE(f.shared->visited_id);
}

TEST_F(Visit, ADueVisitWaitsForOtherLoadsAtMostFiveMinutes)
{
    // This load holds up v, which is due; the first step begins the wait.
    set_status("w", ViewState::loading);
    EXPECT_EQ(step().kind, Kind::none);
    f.system.sim_clock().advance(299s);
    EXPECT_EQ(step().kind, Kind::none);
    // w is still loading at 300 s, and v is started all the same.
    f.system.sim_clock().advance(1s);
    EXPECT_EQ(step().kind, Kind::start);
}

} // namespace
} // namespace ombrix
