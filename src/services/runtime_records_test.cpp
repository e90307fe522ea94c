#include "services/runtime_records.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
const platform::Clock::Instant T0 = platform::Clock::Instant{} + 1000h;

TEST(UnreadDerivation, PageCountAboveZeroWinsElseTheTitleCountShows)
{
    struct Case {
        std::optional<std::uint32_t> page_count;
        std::uint32_t title_count;
        std::uint32_t shown;
    };
    const Case cases[] = {
        {0, 5, 5},
        {7, 5, 7},
        {7, 0, 7},
        {std::nullopt, 3, 3},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        ServiceRuntime r("s", T0);
        r.unread = 99;
        r.page_count = c.page_count;
        r.title_count = c.title_count;
        auto copy = refresh_unread(r, false);
        ASSERT_TRUE(copy) << c.title_count;
        EXPECT_EQ(r.unread, c.shown);
        EXPECT_EQ(copy->unread, c.shown);
    }
}

TEST(UnreadDerivation, NoCopyWhenNeitherUnreadNorAttentionChanged)
{
    ServiceRuntime r("s", T0);
    r.title_count = 4;
    EXPECT_TRUE(refresh_unread(r, true));
    EXPECT_FALSE(refresh_unread(r, true));
    auto copy = refresh_unread(r, false);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->attention);
}

TEST(TitleRestore, PutsTheOldTitleBackOnlyWithinTwoSeconds)
{
    struct Case {
        std::chrono::milliseconds after;
        bool restored;
    };
    const Case cases[] = {{1900ms, true}, {2000ms, false}, {5000ms, false}};
    for (const auto& c : cases) {
        ServiceRuntime r("s", T0);
        r.title = "(9) Inbox";
        r.title_count = 9;
        r.unread = 9;
        r.previous_title = PreviousTitle{"(2) Inbox", T0, 2};
        auto copy = apply_pending_title(r, T0 + c.after);
        EXPECT_FALSE(r.previous_title) << c.after.count();
        EXPECT_EQ(r.title, c.restored ? "(2) Inbox" : "(9) Inbox") << c.after.count();
        EXPECT_EQ(r.unread, c.restored ? 2U : 9U) << c.after.count();
        EXPECT_EQ(copy.has_value(), c.restored) << c.after.count();
    }
}

TEST(RuntimeMap, SnapshotFollowsTheServiceOrderAndInsertsDefaults)
{
    AppState state;
    for (const char* id : {"b", "a", "c"}) {
        Service s;
        s.id = id;
        state.services.push_back(s);
    }
    RuntimeMap map;
    runtime_entry_or_insert(map, "a", T0).unread = 3;
    runtime_entry_or_insert(map, "gone", T0);
    auto copies = runtime_snapshot(state, map, T0 + 1s);
    ASSERT_EQ(copies.size(), 3U);
    EXPECT_EQ(copies[0].id, "b");
    EXPECT_EQ(copies[1].unread, 3U);
    EXPECT_EQ(copies[2].last_use_time, T0 + 1s);
    EXPECT_TRUE(map.contains("c"));
    EXPECT_TRUE(remove_runtime_entry(map, "gone"));
    EXPECT_FALSE(runtime_entry(map, "gone"));
}

TEST(RuntimeMap, TakePendingIdsHandsThemOverInOrderAndEmptiesBoth)
{
    ServiceRuntime r("s", T0);
    r.pending_notification_ids = {4, 2, 9};
    r.live_notifications.push_back({});
    EXPECT_EQ(take_pending_ids(r), (std::vector<std::uint32_t>{4, 2, 9}));
    EXPECT_TRUE(r.pending_notification_ids.empty());
    EXPECT_TRUE(r.live_notifications.empty());
}

} // namespace
} // namespace ombrix
