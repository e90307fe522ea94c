/*
 * Drives the in-memory list of recent notifications through a fixture with two services, "mail"
 * and "chat". Each test records notifications under the state lock and then looks either at the
 * stored entries, which run oldest first, or at the JSON, which runs newest first. The tests
 * change the lock flag, settings and services directly in the shared state, so they show what
 * recording, listing and pruning each check for themselves.
 */
#include "bridge/recent_notifications.h"

#include "bridge/bridge_test_fixture.h"
#include "shell/shared.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix {
namespace {

using testing::BridgeFixture;
using testing::test_service;

AppState two_services()
{
    AppState state;
    state.services = {test_service("mail", "Mail"), test_service("chat", "Chat")};
    return state;
}

NotificationRequest note(std::string service, std::string title, std::string body = "")
{
    return NotificationRequest{.service_id = std::move(service), .title = std::move(title), .body = std::move(body)};
}

// The helpers take the state lock on their own and release it on return, so a test calls them
// without holding it.
class RecentList : public ::testing::Test {
protected:
    void record(const NotificationRequest& request, bool silenced = false)
    {
        // This overload expects the lock to be held already. The counter rises before use, so the
        // first entry is stamped 1001 and no two share a time.
        auto guard = f.shared->lock();
        record_recent_notification(*f.shared, request, silenced, ++at, f.now());
    }
    std::vector<std::string> titles()
    {
        auto guard = f.shared->lock();
        std::vector<std::string> out;
        for (const auto& e : f.shared->recent_notifications)
            out.push_back(e.title);
        return out;
    }
    std::string listed()
    {
        auto guard = f.shared->lock();
        return recent_notifications_json(*f.shared);
    }

    BridgeFixture f{two_services()};
    std::uint64_t at = 1000;
};

// The eleventh note exceeds the limit of ten for a service, and silenced m4 goes although m1 is
// older.
TEST_F(RecentList, KeepsTenOfAServiceDroppingASilencedOneFirst)
{
    for (int i = 1; i <= 11; ++i)
        record(note("mail", "m" + std::to_string(i)), i == 4);
    auto t = titles();
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(std::ranges::count(t, "m4"), 0);
    EXPECT_EQ(t.front(), "m1");

    record(note("mail", "m12"));
    t = titles();
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t.front(), "m2"); // no silenced one left: the oldest goes
}

// The 31 notes spread over four services as 7, 8, 8 and 8, so none reaches its own limit and the
// total of 30 decides. The last note belongs to "c4" while the dropped n9 belongs to "chat", so
// room is made across services.
TEST_F(RecentList, KeepsThirtyInAll)
{
    f.shared->state.services.push_back(test_service("c3", "C3"));
    f.shared->state.services.push_back(test_service("c4", "C4"));
    const char* ids[] = {"mail", "chat", "c3", "c4"};
    for (int i = 1; i <= 31; ++i)
        record(note(ids[i % 4], "n" + std::to_string(i)), i == 9 || i == 12);
    auto t = titles();
    ASSERT_EQ(t.size(), 30u);
    EXPECT_EQ(std::ranges::count(t, "n9"), 0); // the oldest silenced one went
    EXPECT_EQ(std::ranges::count(t, "n12"), 1);
    EXPECT_EQ(t.front(), "n1");
}

// A tag replaces an earlier entry within one service; the same tag from "chat" is a separate
// entry.
TEST_F(RecentList, ATagUpdatedThriceLeavesOneEntry)
{
    for (int i = 1; i <= 3; ++i) {
        auto r = note("mail", "v" + std::to_string(i));
        r.tag = "thread-1";
        record(r);
    }
    auto other = note("chat", "c");
    other.tag = "thread-1";
    record(other);
    EXPECT_EQ(titles(), (std::vector<std::string>{"v3", "c"}));
}

TEST_F(RecentList, MasksTheCodeAndListsNewestFirst)
{
    record(note("mail", "Sign in", "Your code is 123456"));
    record(note("chat", "Hi"));
    auto text = listed();
    EXPECT_NE(text.find(R"("title":"Hi")"), std::string::npos);
    EXPECT_LT(text.find("Hi"), text.find("Sign in"));
    EXPECT_NE(text.find("Your code is \u2022\u2022\u2022\u2022\u2022\u2022"), std::string::npos) << text;
    EXPECT_EQ(text.find("123456"), std::string::npos);
    // Masking touches the listed text, while the plain code stays available as the live code.
    ASSERT_TRUE(f.shared->live_code);
    EXPECT_EQ(f.shared->live_code->code, "123456");
}

TEST_F(RecentList, ForeignFramesNameTheirHostUnlessTextsAreHidden)
{
    auto r = note("mail", "Hello");
    r.host = "ads.example.net";
    record(r);
    EXPECT_NE(listed().find(R"("from":"ads.example.net","title":"Hello")"), std::string::npos) << listed();

    f.shared->state.settings.notification_previews = false;
    record(r);
    EXPECT_NE(listed().find(R"("from":null,"title":"New message","body":"")"), std::string::npos) << listed();
}

TEST_F(RecentList, KeepsNothingWhileLockedOrOfPrivateServices)
{
    f.shared->state.services[1].is_private = true;
    record(note("chat", "private"));
    f.shared->locked = true;
    record(note("mail", "locked"));
    EXPECT_TRUE(titles().empty());

    f.shared->locked = false;
    record(note("mail", "kept"));
    // The flag is set without emptying the list, so the empty answer comes from the JSON
    // function's own check of the lock.
    f.shared->locked = true;
    EXPECT_EQ(listed(), "[]");
}

TEST_F(RecentList, PruningDropsGoneAndPrivateServicesAndHidesTexts)
{
    record(note("mail", "m"));
    record(note("chat", "c"));
    // Both changes come after recording, so pruning has to apply them to entries already stored:
    // the "chat" entry goes, and the "mail" entry stays with the placeholder as its title.
    f.shared->state.services[1].is_private = true;
    f.shared->state.services[0].hide_text = true;
    {
        auto guard = f.shared->lock();
        prune_recent_notifications(*f.shared);
    }
    EXPECT_EQ(titles(), (std::vector<std::string>{"New message"}));
}

} // namespace
} // namespace ombrix
