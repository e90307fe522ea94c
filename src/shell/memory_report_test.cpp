/*
 * Checks the exact JSON of the memory report, driven through the fixture's system and state, and
 * the fixed answers of the other commands.
 */
#include "shell/memory_report.h"

#include "shell/tray_test_support.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

class MemoryReportTest : public testing::DesktopTest {};

TEST_F(MemoryReportTest, PowerAndMemory)
{
    // 16 GiB, 16 * 2^30 bytes, does not fit in 32 bits, so a narrowed count would show in the
    // text.
    system.set_total_memory(17'179'869'184ULL);
    EXPECT_EQ(get_memory(app), R"({"savingPower":false,"ram":17179869184})");
    with_state([&](Shared&) { values().on_battery = true; });
    system.set_total_memory(std::nullopt);
    EXPECT_EQ(get_memory(app), R"({"savingPower":true,"ram":null})");
}

TEST(AppMenu, AlwaysRefusedButTheArgumentIsReadFirst)
{
    for (auto args : {R"({"on":true})", R"({"on":false})"})
        EXPECT_EQ(set_app_menu(*json::parse(args)), std::unexpected(std::string("Only the AppImage needs this.")));
    // A number is not taken for a boolean: 1 fails as a missing `on` does, and the error has to
    // mention the argument.
    for (auto args : {R"({})", R"({"on":1})"}) {
        auto answer = set_app_menu(*json::parse(args));
        ASSERT_FALSE(answer);
        EXPECT_NE(answer.error(), "Only the AppImage needs this.") << args;
        EXPECT_NE(answer.error().find("on"), std::string::npos) << answer.error();
    }
}

TEST(SystemReports, EmptyOnThisPlatform)
{
    EXPECT_EQ(os_privacy(), "[]");
    EXPECT_EQ(spell_dictionaries(), "[]");
}

} // namespace
} // namespace ombrix
