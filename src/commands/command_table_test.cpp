#include "commands/command_table.h"

#include "chrome/allow_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace ombrix::commands {
namespace {

// The commands answered at once on the main thread; every other command runs as a task. Full screen waits
// for the window manager, which answers through the main loop, so it cannot wait there.
const std::set<std::string> SYNC_COMMANDS = {
    "update_ready", "update_status", "open_link", "get_sandbox", "sandbox_package", "retry_sandbox",
    "close_window", "quit_app", "get_diagnostics", "updated_to", "get_state", "get_runtime",
    "take_open_request", "add_service", "current_code", "copy_code", "hold_removal", "reorder_services",
    "set_sidebar", "retry_failed", "navigate_service", "clear_downloads", "remove_download", "dismiss_restored",
    "cancel_download", "retry_download", "add_workspace", "update_workspace", "reorder_workspaces",
    "remove_workspace", "update_settings", "lock_app", "is_locked", "login_item", "recent_notifications",
    "clear_recent_notifications", "recent_notification_click", "set_notify_icon", "answer_media", "get_media",
    "get_webrtc", "get_passkeys", "open_os_privacy", "set_ui_lang", "set_go_menu", "get_app_menu",
};

// The lock setters, the imports and the extension popup refuse in their own bodies, after the checks that come
// first.
const std::set<std::string> LOCKED_COMMANDS = {
    "add_extension", "remove_extension", "set_extensions_on", "set_service_extensions",
    "export_backup", "reload_all", "retry_download",
};

TEST(CommandTable, HoldsEveryCommandOfTheChromeOnceAndTheBridge)
{
    std::set<std::string> names;
    for (const auto& entry : command_table())
        EXPECT_TRUE(names.insert(std::string(entry.name)).second) << entry.name << " is registered twice";
    EXPECT_EQ(names.size(), COMMAND_COUNT);

    // The allow-list is the chrome's own data: both must name the same commands.
    std::set<std::string> expected;
    for (auto name : chrome::chrome_app_commands())
        expected.insert(std::string(name));
    expected.insert(std::string(chrome::SERVICE_BRIDGE_COMMAND));
    EXPECT_EQ(names, expected);
}

TEST(CommandTable, KindsAreFortySixSyncAndFiftyEightAsync)
{
    std::size_t sync = 0;
    for (const auto& entry : command_table()) {
        bool expected_sync = SYNC_COMMANDS.contains(std::string(entry.name));
        EXPECT_EQ(entry.kind, expected_sync ? CommandKind::sync : CommandKind::async) << entry.name;
        sync += entry.kind == CommandKind::sync;
    }
    EXPECT_EQ(sync, 46u);
    EXPECT_EQ(command_table().size() - sync, 58u);
}

TEST(CommandTable, ExactlyTheLockedCommandsRefuseWhileLocked)
{
    for (const auto& entry : command_table())
        EXPECT_EQ(entry.refuses_while_locked, LOCKED_COMMANDS.contains(std::string(entry.name))) << entry.name;
}

TEST(CommandTable, EveryCommandHasABody)
{
    for (const auto& entry : command_table())
        EXPECT_NE(entry.body, nullptr) << entry.name;
}

TEST(CommandTable, ArgumentKeysAreCamelCaseAndUniquePerCommand)
{
    for (const auto& entry : command_table()) {
        std::set<std::string_view> keys;
        for (const auto& arg : entry.args) {
            EXPECT_TRUE(keys.insert(arg.key).second) << entry.name << "." << arg.key;
            EXPECT_TRUE(std::ranges::none_of(arg.key, [](char c) { return c == '_' || c == '-'; }))
                << entry.name << "." << arg.key;
        }
    }
}

TEST(CommandTable, LookupIsExact)
{
    ASSERT_NE(find_command("get_state"), nullptr);
    EXPECT_EQ(find_command("get_state")->name, "get_state");
    for (std::string near_miss :
         {"Get_state", "GET_STATE", "get_state ", " get_state", "get_stat", "get_states", "get-state", ""})
        EXPECT_EQ(find_command(near_miss), nullptr) << '"' << near_miss << '"';
    EXPECT_EQ(find_command(std::string_view("get_state\0", 10)), nullptr);
}

} // namespace
} // namespace ombrix::commands
