/*
 * Checks the framework commands through the command layer: the version text, the title-bar actions
 * on the simulated main window, and the agreement between the table served here and the chrome's
 * list of allowed names. The last test walks both lists, so a name added to one alone can show up.
 */
#include "commands/framework_commands.h"

#include "chrome/allow_list.h"
#include "chrome/identity.h"
#include "commands/command_layer.h"
#include "commands/commands_test_fixture.h"
#include "commands/not_available.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

TEST(FrameworkCommands, TheVersionIsTheBuildsAsOneJsonText)
{
    CommandsFixture f;
    auto answer = f.call("app|version");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, "\"" + std::string(chrome::app_version_text()) + "\"");
    auto version = chrome::app_version();
    // Built from the numbers as well, so version 1.2.3 must read "1.2.3" with its quotes and
    // nothing added.
    EXPECT_EQ(*answer, fmt::format(R"("{}.{}.{}")", version.major, version.minor, version.patch));
}

TEST(FrameworkCommands, TheTitleBarActionsReachTheMainWindow)
{
    CommandsFixture f;
    auto window = f.system.sim_window(MAIN_WINDOW_LABEL);
    ASSERT_TRUE(window);
    ASSERT_EQ(f.call("window|start_dragging"), Answer(std::string("null")));
    // Asked twice to show that each call starts a drag of its own.
    ASSERT_EQ(f.call("window|start_dragging"), Answer(std::string("null")));
    EXPECT_EQ(window->drags_started(), 2);
    bool before = window->is_maximized().value_or(false);
    ASSERT_EQ(f.call("window|toggle_maximize"), Answer(std::string("null")));
    // If the state cannot be read, the fallback is the old value, which never equals its opposite,
    // so the check fails instead of passing unnoticed.
    EXPECT_EQ(window->is_maximized().value_or(before), !before);
}

// Each framework command the chrome may call is served, answers "not available" (the menu commands the
// program has no use for), or is unknown, as the event commands are: the host object carries events itself.
TEST(FrameworkCommands, EveryServedOneIsAllowedAndNoOtherIsAnswered)
{
    auto allowed = chrome::framework_commands();
    for (const auto& served : framework_command_table())
        EXPECT_NE(std::ranges::find(allowed, served.name), allowed.end()) << served.name;

    CommandsFixture f;
    for (std::string_view name : allowed) {
        bool served = std::ranges::find(framework_command_table(), name, &FrameworkCommand::name) !=
                      framework_command_table().end();
        // One set of arguments serves all names; it has the shape of a menu without items.
        auto answer = f.call(std::string(name), R"({"x":0,"y":0,"items":[]})");
        // A served command may succeed or refuse for its own reasons, so only the "not found"
        // answer is ruled out.
        if (served)
            EXPECT_NE(answer, Answer(std::unexpected(not_found_text(name)))) << name;
        else if (name.starts_with("menu|"))
            EXPECT_EQ(answer, Answer(std::unexpected(not_available_text(name)))) << name;
        else
            EXPECT_EQ(answer, Answer(std::unexpected(not_found_text(name)))) << name;
    }
}

} // namespace
} // namespace ombrix::commands
