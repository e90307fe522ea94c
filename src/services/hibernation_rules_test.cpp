/*
 * Checks the sleep rules and the relief decisions built on them, with ages and waits set against a
 * simulated clock. A test starts from one state of six services, marks some as loaded with a
 * chosen time since last use, then asks for either the bare list of ids or the full decision, both
 * under the state lock. The list is computed from a const state and can be asked for again after
 * each change. The full decision leaves traces in the shared state, such as the held list and the
 * wake flag, so the order of those calls matters.
 */
#include "services/hibernation_rules.h"

#include "services/memory_relief.h"
#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;
using Ids = std::vector<std::string>;

// Starting point of every test: "a" is active, "k" and "m" are kept awake, the timeout is 30
// minutes and the background limit is 0, which means none, so the limit plays no part until a test
// sets it.
struct Rules {
    Rules() : f(state_with_services({"a", "b", "c", "d", "k", "m"}))
    {
        f.shared->state.settings.hibernate_after_minutes = 30;
        f.shared->state.settings.max_background = 0;
        service("k").keep_awake = true;
        service("m").keep_awake = true;
        f.shared->state.active_service = "a";
    }
    // The lookup is dereferenced unchecked, so the id must be one of the six given to the
    // constructor.
    Service& service(const std::string& id) { return *find_service(f.shared->state.services, id); }
    // Sets the age by moving the last use back instead of advancing the clock, so several services
    // can have different ages at one instant. Calling it again on a hibernated record makes it
    // ready once more; a draft time already set stays.
    void loaded(const std::string& id, std::chrono::seconds ago)
    {
        f.with_record(id, [&](ServiceRuntime& r) {
            r.status = ViewState::ready;
            r.last_use_time = f.system.clock().monotonic() - ago;
        });
    }
    TickTimes now() { return {f.system.clock().monotonic(), f.system.clock().wall_filetime()}; }
    // Sets the monotonic mark alone; the wall-clock mark in the housekeeping record is left as it
    // was.
    void put_away_for(std::chrono::seconds d) { f.shared->put_away_time = f.system.clock().monotonic() - d; }
    void battery(bool on) { f.shared->housekeeping.power.on_battery = on; }
    Ids pass(ReliefMode mode)
    {
        auto guard = f.shared->lock();
        return hibernation_pass(f.app, *f.shared, mode, now());
    }
    // Unlike pass, this writes to the shared state, so a second call sees what the first one
    // recorded.
    SleepDecision decide(MemoryLevel level)
    {
        auto guard = f.shared->lock();
        return decide_sleeps(f.app, *f.shared, level, now());
    }

    ServicesFixture f;
};

TEST(HibernationLimits, BatteryHalvesTheTimeoutWithinItsBoundsAndLowersTheLimitByOne)
{
    struct Case {
        std::uint32_t minutes;
        std::uint32_t max_background;
        bool battery;
        std::chrono::seconds timeout;
        std::uint32_t limit;
    };
    // Halving 30 gives 15 minutes; 8 would give 4 and is raised to 5; 4 stays 4 because the floor
    // may not exceed the setting. A limit of 1 stays 1 on battery, and a zero stays zero in both
    // columns since it means none.
    const Case cases[] = {
        {30, 3, true, 15min, 2}, {8, 1, true, 5min, 1}, {4, 0, true, 4min, 0},
        {0, 3, true, 0min, 2},   {0, 3, false, 0min, 3}, {30, 5, false, 30min, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.minutes << " min, " << c.max_background << ", battery " << c.battery);
        Rules r;
        r.f.shared->state.settings.hibernate_after_minutes = c.minutes;
        r.f.shared->state.settings.max_background = c.max_background;
        r.battery(c.battery);
        EXPECT_EQ(sleep_timeout(*r.f.shared), c.timeout);
        EXPECT_EQ(background_limit(*r.f.shared), c.limit);
    }
}

class Hibernation : public ::testing::Test, public Rules {};

TEST_F(Hibernation, TheTimeoutAndTheLimitPutTheIdleAndTheSurplusToSleepButNeverADraftUnder12Hours)
{
    // The active "a" is not ranked, so b, c and d have ranks 0, 1 and 2. A limit of 2 reaches d
    // alone; a limit of 1 also reaches c, although c has been idle for only 2 minutes.
    f.shared->state.settings.max_background = 2;
    loaded("a", 0s);
    loaded("b", 60s);
    loaded("c", 120s);
    loaded("d", 31min);
    EXPECT_EQ(pass(ReliefMode::none), (Ids{"d"})) << "d is third (beyond the limit) and idle past 30 min";
    f.shared->state.settings.max_background = 1;
    EXPECT_EQ(pass(ReliefMode::none), (Ids{"c", "d"}));
    auto now = f.system.clock().monotonic();
    f.with_record("c", [&](ServiceRuntime& r) { r.draft_time = now - 11h; });
    f.with_record("d", [&](ServiceRuntime& r) { r.draft_time = now - 13h; });
    EXPECT_EQ(pass(ReliefMode::none), (Ids{"d"})) << "an 11-hour-old draft keeps c, a 13-hour-old one does not";
}

TEST_F(Hibernation, TheActiveServicePutAwayPastTheTimeoutSleepsUnlessKeptAwakeOrPlaying)
{
    struct Case {
        const char* name;
        std::chrono::seconds away;
        bool keep_awake;
        bool audio;
        bool sleeps;
    };
    // The last use is 0 s ago in each case, so the time put away decides here, not the idle time
    // of the record.
    const Case cases[] = {
        {"31 of 30 min", 31min, false, false, true},
        {"29 of 30 min", 29min, false, false, false},
        {"keep-awake", 31min, true, false, false},
        {"playing", 31min, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rules r;
        r.loaded("a", 0s);
        r.service("a").keep_awake = c.keep_awake;
        r.f.with_record("a", [&](ServiceRuntime& rec) { rec.audio = c.audio; });
        r.put_away_for(c.away);
        // The full decision is needed because the wake flag checked below is set there;
        // window_back later reads it to reopen the service.
        auto d = r.decide(MemoryLevel::normal);
        EXPECT_EQ(d.sleep, c.sleeps ? Ids{"a"} : Ids{});
        EXPECT_EQ(r.f.shared->housekeeping.wake_on_window_back, c.sleeps);
    }
}

TEST_F(Hibernation, LowMemoryWithoutACandidateTakesTheActiveServiceOnlyAfterAMinutePutAway)
{
    loaded("a", 0s);
    // Both times are far below the 30-minute timeout, so the normal rule adds nothing. The
    // one-minute bound is inclusive: 59 s is too short, 60 s is enough.
    put_away_for(59s);
    EXPECT_EQ(pass(ReliefMode::low), Ids{});
    put_away_for(60s);
    EXPECT_EQ(pass(ReliefMode::low), (Ids{"a"}));
    service("a").is_private = true;
    EXPECT_EQ(pass(ReliefMode::low), Ids{}) << "a private active service is never the extra";
    service("a").is_private = false;
    f.with_record("a", [&](ServiceRuntime& r) { r.draft_time = f.system.clock().monotonic(); });
    EXPECT_EQ(pass(ReliefMode::low), Ids{}) << "nor one holding a draft";
}

TEST_F(Hibernation, ReliefTakesTheLeastRecentlyUsedExtrasAndKeepAwakeOnlyWhenCriticalAndShort)
{
    loaded("a", 0s);
    loaded("b", 60s);
    loaded("c", 120s);
    loaded("d", 180s);
    loaded("k", 300s);
    loaded("m", 240s);
    // The oldest use is 300 s ago and there is no limit, so the normal list is empty and what
    // follows is relief alone: one extra when low, two when critical. k and m are older than d but
    // are passed over while ordinary services can fill the places.
    EXPECT_EQ(pass(ReliefMode::none), Ids{});
    EXPECT_EQ(pass(ReliefMode::low), (Ids{"d"}));
    EXPECT_EQ(pass(ReliefMode::critical), (Ids{"d", "c"}));
    f.with_record("c", [](ServiceRuntime& r) { r.status = ViewState::hibernated; });
    f.with_record("b", [](ServiceRuntime& r) { r.status = ViewState::hibernated; });
    EXPECT_EQ(pass(ReliefMode::critical), (Ids{"d", "k"})) << "k is the least recently used keep-awake one";
    // With d ruled out, no ordinary candidate is left: critical fills both places from the
    // keep-awake services, oldest first, while low takes none.
    f.with_record("d", [&](ServiceRuntime& r) { r.draft_time = f.system.clock().monotonic() - 1h; });
    EXPECT_EQ(pass(ReliefMode::critical), (Ids{"k", "m"})) << "a draft holder is never an extra";
    EXPECT_EQ(pass(ReliefMode::low), Ids{});
}

TEST_F(Hibernation, CriticalReliefHoldsKeepAwakeServicesAndReloadsThemOneEveryThirdFineTick)
{
    loaded("a", 0s);
    loaded("k", 300s);
    loaded("m", 240s);
    auto d = decide(MemoryLevel::critical);
    EXPECT_EQ(d.sleep, (Ids{"k", "m"}));
    EXPECT_EQ(d.extras, (Ids{"k", "m"}));
    EXPECT_EQ(f.shared->memory_slept, (Ids{"k", "m"}));
    // The decision only names the services, so the test records the hibernation by hand.
    f.with_record("k", [](ServiceRuntime& r) { r.status = ViewState::hibernated; });
    f.with_record("m", [](ServiceRuntime& r) { r.status = ViewState::hibernated; });

    std::vector<std::optional<std::string>> reloads;
    // Each pass stands for one 10 s tick. The held services come back in list order, k on tick 3
    // and m on tick 6; by tick 7 the list is empty.
    for (int tick = 1; tick <= 7; ++tick) {
        f.system.sim_clock().advance(10s);
        reloads.push_back(decide(MemoryLevel::normal).reload);
    }
    using R = std::optional<std::string>;
    EXPECT_EQ(reloads, (std::vector<R>{R{}, R{}, R{"k"}, R{}, R{}, R{"m"}, R{}}));

    // k is loaded again and critical memory takes it within 600 s: it is not held a second time.
    loaded("k", 400s);
    // This makes 80 s since the first relief and 50 s since the reload of k on tick 3, both well
    // under 600 s.
    f.system.sim_clock().advance(10s);
    d = decide(MemoryLevel::critical);
    EXPECT_EQ(d.extras, (Ids{"k"}));
    EXPECT_EQ(f.shared->memory_slept, Ids{});
}

TEST_F(Hibernation, ReliefIsSpacedAMinuteWhenLowAndTenSecondsWhenCritical)
{
    loaded("a", 0s);
    loaded("b", 60s);
    loaded("c", 120s);
    loaded("d", 180s);
    // Nothing here marks d as hibernated, so it stays a candidate. The spacing bounds are
    // inclusive: low acts again at 50 + 10 = 60 s, critical at 9 + 1 = 10 s after the last relief.
    EXPECT_EQ(decide(MemoryLevel::low).extras, (Ids{"d"}));
    f.system.sim_clock().advance(50s);
    EXPECT_EQ(decide(MemoryLevel::low).extras, Ids{});
    f.system.sim_clock().advance(10s);
    EXPECT_EQ(decide(MemoryLevel::low).extras, (Ids{"d"}));
    f.system.sim_clock().advance(9s);
    EXPECT_EQ(decide(MemoryLevel::critical).extras, Ids{});
    f.system.sim_clock().advance(1s);
    EXPECT_EQ(decide(MemoryLevel::critical).extras, (Ids{"d", "c"}));
}

TEST_F(Hibernation, TheHeldListDropsTheActiveAndTheServicesNoLongerKeptAwake)
{
    // Of the four, a is active, m loses its keep-awake setting on the next line and "gone" matches
    // no service, which leaves k.
    f.shared->memory_slept = {"a", "k", "m", "gone"};
    service("m").keep_awake = false;
    (void)decide(MemoryLevel::low);
    EXPECT_EQ(f.shared->memory_slept, (Ids{"k"}));
}

} // namespace
} // namespace ombrix
