/*
 * Covers the two parts of click handling that need no running app: picking a link out of
 * notification data, and the short-lived mark that a click leaves for a service. The marks live in
 * one list for the whole process, so the steps of the mark test build on each other and their
 * order matters.
 */
#include "bridge/notification_clicks.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view MAIL = "https://mail.example.com/";

struct LinkCase {
    const char* what;
    std::string data;
    std::optional<std::string> link;
};

TEST(NotificationData, GivesALinkOnlyOnTheServicesOwnSite)
{
    const LinkCase cases[] = {
        {"a string", R"("https://mail.example.com/inbox/1")", "https://mail.example.com/inbox/1"},
        {"url first", R"({"url":"https://www.example.com/a","href":"https://mail.example.com/b"})",
         "https://www.example.com/a"},
        {"a non-address url gives way to href", R"({"url":"inbox","href":"https://mail.example.com/b"})",
         "https://mail.example.com/b"},
        {"another site's link", R"({"link":"https://evil.example.net/"})", std::nullopt},
        {"user information", R"({"url":"https://me:pw@mail.example.com/"})", std::nullopt},
        {"not http", R"j({"url":"javascript:alert(1)"})j", std::nullopt},
        {"not JSON", "https://mail.example.com/", std::nullopt},
        {"a number", "42", std::nullopt},
        {"too long", "\"https://mail.example.com/" + std::string(2100, 'a') + "\"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notification_data_link(c.data, MAIL), c.link) << c.what;
}

TEST(ClickMarks, TrustAWindowWithinTwoSecondsOnce)
{
    platform::Clock::Instant t0{std::chrono::hours(2)};
    EXPECT_FALSE(take_click_mark("mail", t0));
    note_click_mark("mail", t0);
    EXPECT_FALSE(take_click_mark("chat", t0));
    EXPECT_TRUE(take_click_mark("mail", t0 + 1999ms));
    EXPECT_FALSE(take_click_mark("mail", t0 + 1999ms));
    note_click_mark("mail", t0);
    note_click_mark("mail", t0 + 1s); // a later click replaces the mark
    // 1.5 s after the second click but 2.5 s after the first, so this holds only if the mark was
    // replaced.
    EXPECT_TRUE(take_click_mark("mail", t0 + 2500ms));
    note_click_mark("mail", t0);
    EXPECT_FALSE(take_click_mark("mail", t0 + 2s));
}

} // namespace
} // namespace ombrix
