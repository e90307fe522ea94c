/*
 * Checks through the command layer which services sleep, which stay awake and what each command
 * answers. Every test builds a CommandsFixture from services(), prepares the runtime records under
 * the shared lock, and lets that guard go before f.call(), so the command can take the lock
 * itself. The results are then read back from the shared state, again under the lock. A service
 * without a runtime record has no load status, so the tests create the records they need.
 */
#include "commands/lifecycle_commands.h"

#include "commands/commands_test_fixture.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

using namespace std::chrono_literals;
using testing::CommandsFixture;

// Uses each id as the name and in the address too, so a test can find a service by its id alone.
// The order given is kept, so tests may index state.services by position.
AppState services(std::vector<std::string> ids)
{
    AppState state;
    for (auto& id : ids) {
        Service s;
        s.id = id;
        s.name = id;
        s.url = "https://" + id + ".example.com/";
        state.services.push_back(s);
    }
    return state;
}

TEST(HibernateInactive, OnlyIdlePagesSleepAndTheBusyOnesAreCountedAsKept)
{
    CommandsFixture f(services({"active", "audio", "capture", "draft", "idle", "keep", "download", "asleep"}));
    auto now = f.system.clock().monotonic();
    {
        auto guard = f.shared->lock();
        f.shared->state.active_service = "active";
        f.shared->state.services[5].keep_awake = true;
        // One service for each reason to stay awake, plus one already asleep; apart from that one,
        // each starts as ready, so only the marks set below tell them apart.
        for (const auto& s : f.shared->state.services) {
            auto& r = runtime_entry_or_insert(f.shared->runtimes, s.id, now);
            r.status = s.id == "asleep" ? ViewState::hibernated : ViewState::ready;
        }
        f.shared->runtimes.at("audio").audio = true;
        f.shared->runtimes.at("capture").capturing = true;
        // A draft noted 11 hours ago still has to hold its page awake.
        f.shared->runtimes.at("draft").draft_frames[3] = now - 11h;
        f.shared->memory_slept = {"keep"};
        LiveDownload d;
        d.state = "active";
        d.service = "download";
        f.shared->downloads.push_back(d);
    }
    // The first number counts the pages put to sleep (idle, keep), the second those kept for being
    // busy (audio, capture, draft). The active service and the one already asleep are in neither
    // count. That keep sleeps shows that keep_awake does not hold against this command.
    EXPECT_EQ(f.call("hibernate_inactive"), Answer("[2,3]")) << "idle and keep sleep; the download is in neither";
    auto guard = f.shared->lock();
    std::vector<std::string> awake;
    for (const auto& [id, r] : f.shared->runtimes)
        if (r.loaded())
            awake.push_back(id);
    // The list is in order of id, not in the order the services were created: download comes
    // before draft.
    EXPECT_EQ(awake, (std::vector<std::string>{"active", "audio", "capture", "download", "draft"}));
    EXPECT_TRUE(f.shared->memory_slept.empty());
}

TEST(HibernateInactive, OnlyTheActiveServiceLoadedGivesNothing)
{
    CommandsFixture f(services({"a", "b"}));
    {
        auto guard = f.shared->lock();
        f.shared->state.active_service = "a";
        runtime_entry_or_insert(f.shared->runtimes, "a", f.system.clock().monotonic()).status = ViewState::ready;
        // This record keeps its initial status, which does not count as loaded, so b is neither
        // slept nor kept.
        runtime_entry_or_insert(f.shared->runtimes, "b", f.system.clock().monotonic());
    }
    EXPECT_EQ(f.call("hibernate_inactive"), Answer("[0,0]"));
}

TEST(HibernateService, SleepsInForceAndAnswersNullEvenWhenAsleepOrUnknown)
{
    CommandsFixture f(services({"a"}));
    {
        auto guard = f.shared->lock();
        f.shared->state.active_service = "a";
        runtime_entry_or_insert(f.shared->runtimes, "a", f.system.clock().monotonic()).status = ViewState::ready;
        // Both ids wait in the list, so the check at the end shows that sleeping a takes out its
        // own entry and leaves b alone.
        f.shared->memory_deferred = {"a", "b"};
    }
    EXPECT_EQ(f.call("hibernate_service", R"({"id":"a"})"), Answer("null"));
    EXPECT_EQ(f.call("hibernate_service", R"({"id":"a"})"), Answer("null"));
    EXPECT_EQ(f.call("hibernate_service", R"({"id":"zz"})"), Answer("null"));
    auto guard = f.shared->lock();
    EXPECT_EQ(f.shared->runtimes.at("a").status, ViewState::hibernated) << "even the active one";
    EXPECT_EQ(f.shared->memory_deferred, (std::vector<std::string>{"b"}));
}

TEST(ActivateService, ADisabledServiceIsRefusedAndStaysInactive)
{
    CommandsFixture f(services({"a"}));
    f.shared->state.services[0].enabled = false;
    // The refusal comes back as the error text, and active_service stays empty although focus was
    // asked for.
    EXPECT_EQ(f.call("activate_service", R"({"id":"a","focus":true})"),
              std::unexpected(std::string("service removed or disabled")));
    EXPECT_FALSE(f.state().active_service);
}

} // namespace
} // namespace ombrix::commands
