/*
 * Builds the table of command permissions at compile time from two lists of names and the one
 * bridge command for service pages. Chrome commands are tied to the chrome's label and local
 * content, and the bridge to service labels and web addresses. The accessors hand out views of
 * these constant arrays, which live as long as the program, so callers need not copy them.
 */
#include "chrome/allow_list.h"

#include <array>

namespace ombrix::chrome {

namespace {

// Keep the byte order when adding a name: "_" sorts before the lowercase letters, so
// "update_workspace" precedes "updated_to". The size is written out and must change with the list:
// too many names do not compile, while too few leave empty names at the end.
constexpr std::array<std::string_view, 103> APP_COMMANDS{
    "activate_service",
    "add_extension",
    "add_service",
    "add_workspace",
    "answer_media",
    "backdrop_painted",
    "cancel_download",
    "check_for_updates",
    "clear_downloads",
    "clear_recent_notifications",
    "clear_service_cache",
    "clear_service_data",
    "close_window",
    "copy_code",
    "current_code",
    "dismiss_restored",
    "export_backup",
    "extension_popups",
    "extensions_status",
    "ferdium_found",
    "find_in_page",
    "get_app_menu",
    "get_diagnostics",
    "get_downloads",
    "get_media",
    "get_memory",
    "get_passkeys",
    "get_runtime",
    "get_sandbox",
    "get_state",
    "get_webrtc",
    "hello_available",
    "hello_unlock",
    "hibernate_inactive",
    "hibernate_service",
    "hold_removal",
    "import_backup",
    "import_ferdium",
    "import_ferdium_text",
    "inspect_service",
    "install_update",
    "is_locked",
    "last_auto_backup",
    "lock_app",
    "login_item",
    "navigate_service",
    "open_download",
    "open_downloads_folder",
    "open_extension_popup",
    "open_in_browser",
    "open_link",
    "open_os_privacy",
    "os_privacy",
    "pause_notifications",
    "pick_unread",
    "print_service",
    "quit_app",
    "recent_notification_click",
    "recent_notifications",
    "reload_all",
    "reload_service",
    "remove_download",
    "remove_extension",
    "remove_service",
    "remove_workspace",
    "reorder_services",
    "reorder_workspaces",
    "restart_app",
    "restore_backup",
    "retry_download",
    "retry_failed",
    "retry_sandbox",
    "sandbox_package",
    "set_active_workspace",
    "set_app_menu",
    "set_backdrop",
    "set_download_dir",
    "set_extensions_on",
    "set_go_menu",
    "set_layout",
    "set_lock",
    "set_lock_after",
    "set_lock_hello",
    "set_lock_session_off",
    "set_notify_icon",
    "set_overlay",
    "set_service_extensions",
    "set_sidebar",
    "set_ui_lang",
    "show_backups",
    "spell_dictionaries",
    "system_accent",
    "take_open_request",
    "tray_missing",
    "unlock",
    "update_ready",
    "update_service",
    "update_settings",
    "update_status",
    "update_workspace",
    "updated_to",
    "window_fullscreen",
    "zoom_service",
};

// The window framework's own commands: "<group>|<command>", a form no application command can take.
constexpr std::array<std::string_view, 29> FRAMEWORK_COMMANDS{
    "app|version",
    "event|emit",
    "event|emit_to",
    "event|listen",
    "event|unlisten",
    "menu|new",
    "menu|create_default",
    "menu|get",
    "menu|items",
    "menu|append",
    "menu|prepend",
    "menu|insert",
    "menu|remove",
    "menu|remove_at",
    "menu|text",
    "menu|set_text",
    "menu|is_enabled",
    "menu|set_enabled",
    "menu|is_checked",
    "menu|set_checked",
    "menu|set_accelerator",
    "menu|set_icon",
    "menu|popup",
    "menu|set_as_app_menu",
    "menu|set_as_window_menu",
    "menu|set_as_help_menu",
    "menu|set_as_windows_menu",
    "window|toggle_maximize",
    "window|start_dragging",
};

// The entries hold spans over these arrays rather than copies, so the arrays need static storage;
// locals inside the builder would be gone when it returns.
constexpr std::array<std::string_view, 1> CHROME_VIEWS{CHROME_VIEW_LABEL};
constexpr std::array<std::string_view, 1> SERVICE_VIEWS{SERVICE_VIEW_PATTERN};
// Any host and port over https or http matches; other schemes do not.
constexpr std::array<std::string_view, 2> WEB_PAGES{"https://*:*", "http://*:*"};

// The extra one is the service bridge, giving 103 + 29 + 1 = 133 entries.
constexpr std::size_t ENTRY_COUNT = APP_COMMANDS.size() + FRAMEWORK_COMMANDS.size() + 1;

// Fills the array front to back with a running index, which ends at ENTRY_COUNT. An entry added
// here without raising that count would write past the array, which is an error in constant
// evaluation, so the build stops.
constexpr std::array<Permission, ENTRY_COUNT> build_entries()
{
    std::array<Permission, ENTRY_COUNT> entries{};
    std::size_t at = 0;
    for (auto command : APP_COMMANDS)
        entries[at++] = {command, CHROME_VIEWS, {}, CallContext::local, {}};
    for (auto command : FRAMEWORK_COMMANDS)
        entries[at++] = {command, CHROME_VIEWS, {}, CallContext::local, {}};
    // The one remote entry. Its address patterns are needed because the label alone says nothing
    // about which page the view currently shows.
    entries[at++] = {SERVICE_BRIDGE_COMMAND, SERVICE_VIEWS, {}, CallContext::remote, WEB_PAGES};
    return entries;
}

// Being constexpr, this forces the builder to run at compile time, so no start-up order has to be
// minded.
constexpr auto ENTRIES = build_entries();

} // namespace

std::span<const std::string_view> chrome_app_commands()
{
    return APP_COMMANDS;
}

std::span<const std::string_view> framework_commands()
{
    return FRAMEWORK_COMMANDS;
}

std::span<const Permission> capability_allow_list()
{
    return ENTRIES;
}

} // namespace ombrix::chrome
