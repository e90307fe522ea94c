/*
 * Checks the two helpers that need no running app: cutting tags by character, and the quota of
 * foreign frames, driven by made-up instants instead of a clock.
 */
#include "bridge/notify_handlers.h"

#include "services/service_runtime.h"

#include <gtest/gtest.h>

namespace ombrix::bridge {
namespace {

using namespace std::chrono_literals;

TEST(NotifyTags, AreCutToTheirFirst128CharactersAndEmptyIsNone)
{
    EXPECT_EQ(cut_tag(""), std::nullopt);
    EXPECT_EQ(cut_tag(std::string(200, 'a')), std::string(128, 'a'));
    std::string wide;
    for (int i = 0; i < 130; ++i)
        wide += "\u00e9"; // two bytes each
    auto cut = cut_tag(wide);
    ASSERT_TRUE(cut);
    // 128 characters of two bytes each; a cut by bytes would have left 128.
    EXPECT_EQ(cut->size(), 256u);
    EXPECT_EQ(cut_tag("chat-7"), "chat-7");
}

TEST(ForeignFrames, NotifyThreeTimesAMinute)
{
    ServiceRuntime record;
    platform::Clock::Instant t0{std::chrono::hours(1)};
    EXPECT_TRUE(foreign_notify_allowed(record, t0));
    EXPECT_TRUE(foreign_notify_allowed(record, t0 + 1s));
    EXPECT_TRUE(foreign_notify_allowed(record, t0 + 2s));
    EXPECT_FALSE(foreign_notify_allowed(record, t0 + 59s));
    EXPECT_TRUE(foreign_notify_allowed(record, t0 + 60s));
    // The call at 60 s opened a new window and counts as its first.
    EXPECT_EQ(record.foreign_notify_window.count, 1);
}

} // namespace
} // namespace ombrix::bridge
