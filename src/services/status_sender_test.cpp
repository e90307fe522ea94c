/*
 * Checks the status senders and, in a second fixture, apply_mute_all, on a simulated platform.
 * Status tests change the record, ask for a send and compare the events gathered in f.statuses.
 * Time moves through advance() while throttled jobs wait on the timer thread, so a test first
 * waits for that thread to sleep on the clock, and it waits for or runs the loop before reading
 * events. The mute tests read the calls logged for each view instead.
 */
#include "services/status_sender.h"

#include "services/mute_all.h"
#include "services/service_views_record.h"
#include "services/services_test_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;

nlohmann::json parsed(const std::string& text)
{
    return nlohmann::json::parse(text);
}

class StatusSenderTest : public ::testing::Test {
protected:
    StatusSenderTest()
    {
        service_views_record(f.app).update_pill = [this](App&, const std::string& id, bool, bool) {
            pills.push_back(id);
        };
        title("");
    }
    void title(const std::string& t)
    {
        f.with_record("a", [&](ServiceRuntime& r) { r.title = t; });
    }
    void advance(std::chrono::milliseconds d) { f.system.sim_clock().advance(d); }

    ServicesFixture f{state_with_services({"a"})};
    std::vector<std::string> pills;
};

// The first request sends at 0. The second, at 10 ms, books a job for 10 + 250 = 260 ms, and the
// third, at 20 ms, finds it waiting. Time then goes to 259 ms, where nothing may be sent, and to
// 260 ms, where the job reads the title as it is by then.
TEST_F(StatusSenderTest, ThreeQuickRequestsSendOnceNowAndOnceLaterWithTheLatestValues)
{
    title("one");
    emit_status_throttled(f.app, "a");
    advance(10ms);
    title("two");
    emit_status_throttled(f.app, "a");
    advance(10ms);
    title("three");
    emit_status_throttled(f.app, "a");
    ASSERT_TRUE(f.wait_for_statuses(1));
    ASSERT_TRUE(f.system.sim_clock().wait_for_sleepers(1));
    f.system.sim_loop().run_pending();
    ASSERT_EQ(f.statuses.size(), 1U);
    EXPECT_EQ(parsed(f.statuses[0])["title"], "one");

    advance(239ms); // 249 ms after the second request: not yet
    ASSERT_TRUE(f.system.sim_clock().wait_for_sleepers(1));
    f.system.sim_loop().run_pending();
    EXPECT_EQ(f.statuses.size(), 1U);
    advance(1ms);
    ASSERT_TRUE(f.wait_for_statuses(2));
    EXPECT_EQ(parsed(f.statuses[1])["title"], "three");
    advance(1s);
    f.system.sim_loop().run_pending();
    EXPECT_EQ(f.statuses.size(), 2U) << "a third request must not schedule a second job";
}

TEST_F(StatusSenderTest, ARequestPastTheSpacingSendsAtOnceAndTheWaitingJobStillSends)
{
    emit_status_throttled(f.app, "a");
    ASSERT_TRUE(f.wait_for_statuses(1));
    advance(100ms);
    emit_status_throttled(f.app, "a"); // a job for +350 ms
    ASSERT_TRUE(f.system.sim_clock().wait_for_sleepers(1));
    // 100 + 160 = 260 ms, which is 10 ms past the spacing counted from the first send.
    advance(160ms);
    title("at 260");
    emit_status_throttled(f.app, "a");
    ASSERT_TRUE(f.wait_for_statuses(2));
    EXPECT_EQ(parsed(f.statuses[1])["title"], "at 260");
    ASSERT_TRUE(f.system.sim_clock().wait_for_sleepers(1));
    // 260 + 90 = 350 ms, the job's deadline. It sends although only 90 ms have passed since the
    // last status, as a job does not check the spacing again.
    advance(90ms);
    ASSERT_TRUE(f.wait_for_statuses(3));
}

TEST_F(StatusSenderTest, ThrottleOfAServiceWithoutRecordSendsNothing)
{
    emit_status_throttled(f.app, "nobody");
    f.system.sim_loop().run_pending();
    EXPECT_TRUE(f.statuses.empty());
}

TEST_F(StatusSenderTest, FaviconTravelsFirstThenOnlyWhenItChanges)
{
    f.with_record("a", [](ServiceRuntime& r) { r.favicon = "data:image/png;base64,AA"; });
    // Each send gets a fresh copy, but the mark of the last favicon sent is kept on the live
    // record, so the second call sees no change.
    auto copy = [&] {
        auto guard = f.shared->lock();
        return f.shared->runtimes.at("a");
    };
    emit_service_status(f.app, copy());
    emit_service_status(f.app, copy());
    // Removing the favicon counts as a change: it goes out once as null and is then left out
    // again.
    f.with_record("a", [](ServiceRuntime& r) { r.favicon.reset(); });
    emit_service_status(f.app, copy());
    emit_service_status(f.app, copy());
    ASSERT_TRUE(f.wait_for_statuses(4));
    EXPECT_EQ(parsed(f.statuses[0])["favicon"], "data:image/png;base64,AA");
    EXPECT_FALSE(parsed(f.statuses[1]).contains("favicon"));
    EXPECT_TRUE(parsed(f.statuses[2])["favicon"].is_null());
    EXPECT_FALSE(parsed(f.statuses[3]).contains("favicon"));
    // The first status brings the toolbar up to date; the same history later does not.
    EXPECT_EQ(pills, std::vector<std::string>{"a"});
}

// With no live record there is no mark for the toolbar or the favicon, so the hook is not run and
// the favicon is included.
TEST_F(StatusSenderTest, AGoneServiceStillGetsItsCopySentWithTheFavicon)
{
    ServiceRuntime copy("gone", {});
    emit_service_status(f.app, copy);
    ASSERT_TRUE(f.wait_for_statuses(1));
    EXPECT_TRUE(parsed(f.statuses[0])["favicon"].is_null());
    EXPECT_TRUE(pills.empty());
}

TEST_F(StatusSenderTest, ViewStateMovesOnlyTheLiveGenerationOfALoadedView)
{
    struct Case {
        const char* what;
        ViewState before;
        bool settled;
        std::uint32_t generation; // the record has 3
        ViewState asked;
        ViewState after;
        bool sent;
    };
    // The settled case asks for loading, but a settled view resolves to ready; that equals its
    // status, so no event follows.
    const Case cases[] = {
        {"loading becomes ready", ViewState::loading, false, 3, ViewState::ready, ViewState::ready, true},
        {"a moved generation", ViewState::loading, false, 2, ViewState::ready, ViewState::loading, false},
        {"a hibernated record", ViewState::hibernated, false, 3, ViewState::ready, ViewState::hibernated, false},
        {"settled stays ready", ViewState::ready, true, 3, ViewState::loading, ViewState::ready, false},
        {"no change sends nothing", ViewState::ready, false, 3, ViewState::ready, ViewState::ready, false},
    };
    for (const auto& c : cases) {
        f.statuses.clear();
        f.with_record("a", [&](ServiceRuntime& r) {
            r.status = c.before;
            r.settled = c.settled;
            r.sleep_generation = 3;
        });
        set_view_state(f.app, "a", c.generation, c.asked);
        f.system.sim_loop().run_pending();
        f.with_record("a", [&](ServiceRuntime& r) { EXPECT_EQ(r.status, c.after) << c.what; });
        EXPECT_EQ(f.statuses.size(), c.sent ? 1U : 0U) << c.what;
    }
}

class MuteAllTest : public ::testing::Test {
protected:
    // The sleeping service also gets a view, so the absence of a mute call shows that its
    // hibernated state was respected and not that there was nothing to mute.
    MuteAllTest()
    {
        {
            auto guard = f.shared->lock();
            find_service(f.shared->state.services, "own")->muted = true;
        }
        for (const char* id : {"plain", "own", "asleep"}) {
            f.with_record(id, [&](ServiceRuntime& r) {
                r.status = std::string(id) == "asleep" ? ViewState::hibernated : ViewState::ready;
            });
            auto main = f.system.window("main");
            EXPECT_TRUE(f.system.create_webview(*main, {.label = std::string("svc-") + id}));
        }
    }
    void set_mute_all(bool on)
    {
        {
            auto guard = f.shared->lock();
            f.shared->state.settings.mute_all = on;
        }
        apply_mute_all(f.app);
    }
    // The arguments come in call order, so one comparison checks how often the view was switched
    // and in which order.
    std::vector<std::string> mute_calls(const std::string& id)
    {
        std::vector<std::string> out;
        for (auto& c : f.system.web_engine().calls_of("svc-" + id))
            if (c.call == "set_muted")
                out.push_back(c.argument);
        return out;
    }

    ServicesFixture f{state_with_services({"plain", "own", "asleep"})};
};

TEST_F(MuteAllTest, ALoadedServiceIsMutedOnceAndUnmutedAfter)
{
    set_mute_all(true);
    // The repeat must add no call, as the service is already muted by the switch.
    set_mute_all(true);
    EXPECT_EQ(mute_calls("plain"), (std::vector<std::string>{"true"}));
    EXPECT_TRUE(f.system.sim_webview("svc-plain")->muted());
    set_mute_all(false);
    EXPECT_EQ(mute_calls("plain"), (std::vector<std::string>{"true", "false"}));
    EXPECT_FALSE(f.system.sim_webview("svc-plain")->muted());
}

TEST_F(MuteAllTest, OwnSwitchAndSleepingServicesAreLeftAlone)
{
    set_mute_all(true);
    set_mute_all(false);
    EXPECT_TRUE(mute_calls("own").empty());
    EXPECT_TRUE(mute_calls("asleep").empty());
    // The flag stays false because the service was muted by its own setting; the switch must not
    // claim that mute, or turning it off could undo it.
    f.with_record("own", [](ServiceRuntime& r) { EXPECT_FALSE(r.muted_by_all); });
}

} // namespace
} // namespace ombrix
