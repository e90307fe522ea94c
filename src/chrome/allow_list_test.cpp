/*
 * Checks the permission table as data, without invoking a command. The tests walk the entries and
 * name lists, so a new command is covered as soon as it is listed.
 */
#include "chrome/allow_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ombrix::chrome {
namespace {

// Inserting into the set reports a repeated command by name, and the final count shows that the
// table holds neither more nor fewer commands than the two lists and the bridge.
TEST(AllowList, NamesEachCommandOnceAndOnlyTheChromeAndServiceViews)
{
    std::set<std::string_view> commands;
    for (const auto& entry : capability_allow_list()) {
        EXPECT_TRUE(commands.insert(entry.command).second) << entry.command << " appears twice";
        EXPECT_TRUE(entry.windows.empty()) << entry.command;
        ASSERT_EQ(entry.webviews.size(), 1u) << entry.command;
        auto label = entry.webviews[0];
        // No entry may reach the main window, popups (popup-*) or extension popups (extpop-*).
        EXPECT_TRUE(label == CHROME_VIEW_LABEL || label == SERVICE_VIEW_PATTERN) << entry.command << ": " << label;
    }
    EXPECT_EQ(commands.size(), chrome_app_commands().size() + framework_commands().size() + 1);
}

TEST(AllowList, ChromeIsLocalOnlyAndServicePagesReachOnlyTheBridge)
{
    for (const auto& entry : capability_allow_list()) {
        if (entry.command == SERVICE_BRIDGE_COMMAND) {
            EXPECT_EQ(entry.webviews[0], SERVICE_VIEW_PATTERN);
            EXPECT_EQ(entry.context, CallContext::remote);
            std::vector<std::string_view> urls(entry.remote_urls.begin(), entry.remote_urls.end());
            // The order of the patterns carries no meaning, so they are sorted before comparing.
            std::ranges::sort(urls);
            EXPECT_EQ(urls, (std::vector<std::string_view>{"http://*:*", "https://*:*"}));
        } else {
            EXPECT_EQ(entry.webviews[0], CHROME_VIEW_LABEL) << entry.command;
            EXPECT_EQ(entry.context, CallContext::local) << entry.command;
            EXPECT_TRUE(entry.remote_urls.empty()) << entry.command;
        }
    }
}

// Application names may hold lowercase letters and underscores alone, and framework names must
// contain "|", so no name can belong to both lists. The check for empty names also catches an
// array declared larger than its list.
TEST(AllowList, ApplicationCommandsAreSnakeCaseAndApartFromTheFrameworks)
{
    auto app = chrome_app_commands();
    EXPECT_TRUE(std::ranges::is_sorted(app));
    EXPECT_EQ(std::ranges::find(app, SERVICE_BRIDGE_COMMAND), app.end());
    for (auto name : app) {
        EXPECT_TRUE(!name.empty() && std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
            << name;
    }
    for (auto name : framework_commands())
        EXPECT_NE(name.find('|'), std::string_view::npos) << name;
}

} // namespace
} // namespace ombrix::chrome
