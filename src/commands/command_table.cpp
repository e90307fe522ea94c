/*
 * Holds the fixed list of commands that pages can call: for each a name, the thread rule, the
 * arguments, the lock rule and the body. The layer finds a row with find_command, reads the
 * arguments by the row's declarations and then calls the body, so the names and keys written here
 * are exactly what pages must send. A new command needs its header, an argument array if it takes
 * any, a row and a higher COMMAND_COUNT. Everything is constant data with static lifetime, so rows
 * can be read from any thread without a lock and pointers to them stay valid.
 */
#include "commands/command_table.h"

#include "commands/app_commands.h"
#include "commands/backup_commands.h"
#include "commands/clear_commands.h"
#include "commands/ferdium_commands.h"
#include "commands/diagnostics.h"
#include "commands/download_commands.h"
#include "commands/extension_commands.h"
#include "commands/find_commands.h"
#include "commands/fullscreen.h"
#include "commands/link_commands.h"
#include "commands/media_commands.h"
#include "commands/lifecycle_commands.h"
#include "commands/lock_commands.h"
#include "commands/overlay_commands.h"
#include "commands/page_commands.h"
#include "commands/navigate_service.h"
#include "commands/notification_commands.h"
#include "commands/service_bridge.h"
#include "commands/service_commands.h"
#include "commands/update_commands.h"
#include "commands/update_service.h"
#include "commands/update_settings.h"
#include "commands/workspace_commands.h"

#include <algorithm>
#include <array>

namespace ombrix::commands {

namespace {

// The order shows in the error text, which lists "expected one of `preview`, `without`,
// `everything`". Any other word is turned down by the reader, before an import body runs.
constexpr std::string_view IMPORT_CHOICES[] = {"preview", "without", "everything"};

// The string is the key in the page's JSON object, matched as written. The arrays stand apart from
// the rows because a row only refers to its array, which therefore has to live as long as the
// table.
constexpr ArgDecl OPEN_LINK_ARGS[] = {{"url", ArgType::text}};
constexpr ArgDecl WINDOW_FULLSCREEN_ARGS[] = {{"toggle", ArgType::flag}};
// Optional means that a missing key and null both read as absent. A value of the wrong type is
// still an error: "no" in place of a boolean ends the call.
constexpr ArgDecl RESTART_APP_ARGS[] = {{"careful", ArgType::optional_flag}};
// The empty braces fill the place of the record kind, which a choice has no use for, so that the
// list of allowed words lands in the member after it. The choice itself may be left out: a call
// with only the json key still reaches the body.
constexpr ArgDecl IMPORT_BACKUP_ARGS[] = {{"json", ArgType::text}, {"choice", ArgType::choice, {}, IMPORT_CHOICES}};
constexpr ArgDecl IMPORT_FERDIUM_TEXT_ARGS[] = {{"text", ArgType::text}, {"choice", ArgType::choice, {}, IMPORT_CHOICES}};
// A new service is a different record from an existing one: it is sent without an id, but has to
// name its recipeId, or the call ends with "missing field `recipeId`".
constexpr ArgDecl ADD_SERVICE_ARGS[] = {{"service", ArgType::record, RecordKind::new_service}};
constexpr ArgDecl UPDATE_SERVICE_ARGS[] = {{"service", ArgType::record, RecordKind::service}};
constexpr ArgDecl PAUSE_NOTIFICATIONS_ARGS[] = {{"kind", ArgType::optional_text}};
constexpr ArgDecl CURRENT_CODE_ARGS[] = {{"take", ArgType::flag}};
constexpr ArgDecl REMOVE_SERVICE_ARGS[] = {{"id", ArgType::text}};
// Arguments are read in the order declared here, not in the order sent: {"on":"x","id":5} reports
// the id. Swapping the two entries would change which error a page sees.
constexpr ArgDecl HOLD_REMOVAL_ARGS[] = {{"id", ArgType::text}, {"on", ArgType::flag}};
constexpr ArgDecl REORDER_SERVICES_ARGS[] = {{"ids", ArgType::text_list}};
constexpr ArgDecl SET_SIDEBAR_ARGS[] = {{"workspace", ArgType::text}, {"order", ArgType::text_list}};
constexpr ArgDecl ACTIVATE_SERVICE_ARGS[] = {{"id", ArgType::text}, {"focus", ArgType::optional_flag}};
constexpr ArgDecl HIBERNATE_SERVICE_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl RELOAD_SERVICE_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl OPEN_IN_BROWSER_ARGS[] = {{"id", ArgType::text}};
// The url is optional because it depends on the action whether one is needed. An absent url gets
// past the reader, and the body has to deal with it.
constexpr ArgDecl NAVIGATE_SERVICE_ARGS[] = {{"id", ArgType::text}, {"action", ArgType::text}, {"url", ArgType::optional_text}};
// All four are required, the flags included: a page has to send false outright, since a missing
// flag is an error and does not count as false.
constexpr ArgDecl FIND_IN_PAGE_ARGS[] = {{"id", ArgType::text}, {"query", ArgType::text}, {"back", ArgType::flag}, {"fresh", ArgType::flag}};
// Read as an i32, so negative values get through, unlike the ids of downloads. 2147483648 is one
// too many and is refused.
constexpr ArgDecl ZOOM_SERVICE_ARGS[] = {{"id", ArgType::text}, {"dir", ArgType::signed_number}};
constexpr ArgDecl PRINT_SERVICE_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl INSPECT_SERVICE_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl PICK_UNREAD_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl OPEN_DOWNLOAD_ARGS[] = {{"id", ArgType::count}, {"reveal", ArgType::flag}};
// A count is a u32, from 0 to 4294967295. The values -1, 1.5, "7" and null all end the call in the
// reader, so the body gets a whole number in that range, though not necessarily the id of an
// existing download.
constexpr ArgDecl REMOVE_DOWNLOAD_ARGS[] = {{"id", ArgType::count}};
constexpr ArgDecl CANCEL_DOWNLOAD_ARGS[] = {{"id", ArgType::count}};
constexpr ArgDecl RETRY_DOWNLOAD_ARGS[] = {{"id", ArgType::count}};
constexpr ArgDecl CLEAR_SERVICE_DATA_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl CLEAR_SERVICE_CACHE_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl ADD_WORKSPACE_ARGS[] = {{"name", ArgType::text}, {"color", ArgType::text}};
constexpr ArgDecl UPDATE_WORKSPACE_ARGS[] = {{"workspace", ArgType::record, RecordKind::workspace}};
constexpr ArgDecl REORDER_WORKSPACES_ARGS[] = {{"ids", ArgType::text_list}};
constexpr ArgDecl REMOVE_WORKSPACE_ARGS[] = {{"id", ArgType::text}};
// Both null and a missing id reach the body as absent, so the body must handle a call that names
// no workspace.
constexpr ArgDecl SET_ACTIVE_WORKSPACE_ARGS[] = {{"id", ArgType::optional_text}};
// Has to be an object: a list is refused with "expected struct Settings". An empty object does
// read, so no single field can be relied on to have been sent.
constexpr ArgDecl UPDATE_SETTINGS_ARGS[] = {{"settings", ArgType::record, RecordKind::settings}};
constexpr ArgDecl SET_DOWNLOAD_DIR_ARGS[] = {{"choose", ArgType::flag}};
// Both are optional, so an empty object reads without error and it is left to the body to judge
// what was given.
constexpr ArgDecl SET_LOCK_ARGS[] = {{"password", ArgType::optional_text}, {"current", ArgType::optional_text}};
// Only the minutes are required. Since they are read before the body looks at the lock, a call
// without them reports the missing key even while locked.
constexpr ArgDecl SET_LOCK_AFTER_ARGS[] = {{"minutes", ArgType::count}, {"current", ArgType::optional_text}};
constexpr ArgDecl SET_LOCK_SESSION_OFF_ARGS[] = {{"current", ArgType::optional_text}};
constexpr ArgDecl SET_LOCK_HELLO_ARGS[] = {{"current", ArgType::optional_text}};
constexpr ArgDecl LOGIN_ITEM_ARGS[] = {{"open", ArgType::flag}};
// A number is a u64, wider than the u32 of a count, but it still refuses a negative value such as
// -3.
constexpr ArgDecl RECENT_NOTIFICATION_CLICK_ARGS[] = {{"seq", ArgType::number}};
constexpr ArgDecl UNLOCK_ARGS[] = {{"password", ArgType::text}};
// The picture comes as a JSON list of bytes, each from 0 to 255, so [1,256] fails on its second
// item. Null or a missing key means that no picture was sent.
constexpr ArgDecl SET_NOTIFY_ICON_ARGS[] = {{"id", ArgType::text}, {"png", ArgType::optional_bytes}};
// The rectangle also reads from a plain list of five numbers, such as [0,0,0,0,0], and not just
// from an object with named fields.
constexpr ArgDecl SET_LAYOUT_ARGS[] = {{"rect", ArgType::record, RecordKind::stage_rect}, {"animateMs", ArgType::optional_count}};
// Takes exactly three values: [1,2] is refused with "invalid length 2", so the body never has to
// check the length.
constexpr ArgDecl SET_BACKDROP_ARGS[] = {{"rgb", ArgType::rgb}};
constexpr ArgDecl SET_OVERLAY_ARGS[] = {{"open", ArgType::flag}, {"backdrop", ArgType::optional_flag}};
constexpr ArgDecl BACKDROP_PAINTED_ARGS[] = {{"gen", ArgType::number}};
// The two numbers differ in width: 4294967296 still reads as no, a u64, but is one past the limit
// for ver, a u32.
constexpr ArgDecl ANSWER_MEDIA_ARGS[] = {{"no", ArgType::number}, {"ver", ArgType::count}, {"choice", ArgType::text}};
constexpr ArgDecl ADD_EXTENSION_ARGS[] = {{"file", ArgType::flag}};
constexpr ArgDecl REMOVE_EXTENSION_ARGS[] = {{"id", ArgType::text}};
constexpr ArgDecl SET_EXTENSIONS_ON_ARGS[] = {{"on", ArgType::flag}};
constexpr ArgDecl SET_SERVICE_EXTENSIONS_ARGS[] = {{"id", ArgType::text}, {"ids", ArgType::text_list}};
constexpr ArgDecl EXTENSION_POPUPS_ARGS[] = {{"serviceId", ArgType::text}};
constexpr ArgDecl OPEN_EXTENSION_POPUP_ARGS[] = {{"serviceId", ArgType::text}, {"extId", ArgType::text}};
constexpr ArgDecl OPEN_OS_PRIVACY_ARGS[] = {{"kind", ArgType::text}};
constexpr ArgDecl SET_UI_LANG_ARGS[] = {{"tag", ArgType::text}, {"morning", ArgType::optional_text}};
// Each item has to be a list of exactly two, so [["a"]] is refused for its length of 1, while an
// empty outer list reads and reaches the body.
constexpr ArgDecl SET_GO_MENU_ARGS[] = {{"services", ArgType::pair_list}};
constexpr ArgDecl SET_APP_MENU_ARGS[] = {{"on", ArgType::flag}};

// The columns are name, kind, arguments, refusal while locked, body and, where given, the part
// tried on the main thread. A sync body runs inside invoke on the main thread and holds it up
// until it returns, so slow work belongs in an async row. With true in the fourth column the call
// is refused before its body starts; a command that has something to say before the lock keeps
// false and checks in its body. Without the last column an async call goes straight to a task.
constexpr auto TABLE = std::to_array<CommandEntry>({
    {"update_ready", CommandKind::sync, {}, false, update_ready},
    {"check_for_updates", CommandKind::async, {}, false, check_for_updates_task},
    {"update_status", CommandKind::sync, {}, false, update_status},
    {"open_link", CommandKind::sync, OPEN_LINK_ARGS, false, open_link},
    {"get_sandbox", CommandKind::sync, {}, false, get_sandbox},
    {"sandbox_package", CommandKind::sync, {}, false, sandbox_package},
    {"system_accent", CommandKind::async, {}, false, system_accent_task},
    {"retry_sandbox", CommandKind::sync, {}, false, retry_sandbox},
    {"tray_missing", CommandKind::async, {}, false, tray_missing},
    {"window_fullscreen", CommandKind::async, WINDOW_FULLSCREEN_ARGS, false, window_fullscreen},
    {"close_window", CommandKind::sync, {}, false, close_window},
    {"quit_app", CommandKind::sync, {}, false, quit_app},
    {"restart_app", CommandKind::async, RESTART_APP_ARGS, false, restart_app_task},
    {"spell_dictionaries", CommandKind::async, {}, false, spell_dictionaries_task},
    {"get_diagnostics", CommandKind::sync, {}, false, get_diagnostics},
    {"get_memory", CommandKind::async, {}, false, get_memory_task},
    {"install_update", CommandKind::async, {}, false, install_update_task},
    {"updated_to", CommandKind::sync, {}, false, updated_to},
    {"export_backup", CommandKind::async, {}, true, export_backup},
    // The imports refuse while locked in their bodies, after the file's own refusals: a file that could never be
    // imported says so before the lock does.
    {"import_backup", CommandKind::async, IMPORT_BACKUP_ARGS, false, import_backup},
    {"last_auto_backup", CommandKind::async, {}, false, last_auto_backup},
    {"show_backups", CommandKind::async, {}, false, show_backups},
    {"restore_backup", CommandKind::async, {}, false, restore_backup},
    {"ferdium_found", CommandKind::async, {}, false, ferdium_found},
    {"import_ferdium", CommandKind::async, {}, false, import_ferdium},
    {"import_ferdium_text", CommandKind::async, IMPORT_FERDIUM_TEXT_ARGS, false, import_ferdium_text},
    {"get_state", CommandKind::sync, {}, false, get_state},
    {"get_runtime", CommandKind::sync, {}, false, get_runtime},
    {"take_open_request", CommandKind::sync, {}, false, take_open_request},
    {"add_service", CommandKind::sync, ADD_SERVICE_ARGS, false, add_service},
    {"update_service", CommandKind::async, UPDATE_SERVICE_ARGS, false, update_service},
    {"pause_notifications", CommandKind::async, PAUSE_NOTIFICATIONS_ARGS, false, pause_notifications},
    {"current_code", CommandKind::sync, CURRENT_CODE_ARGS, false, current_code},
    {"copy_code", CommandKind::sync, {}, false, copy_code},
    {"remove_service", CommandKind::async, REMOVE_SERVICE_ARGS, false, remove_service},
    {"hold_removal", CommandKind::sync, HOLD_REMOVAL_ARGS, false, hold_removal},
    {"reorder_services", CommandKind::sync, REORDER_SERVICES_ARGS, false, reorder_services},
    {"set_sidebar", CommandKind::sync, SET_SIDEBAR_ARGS, false, set_sidebar},
    {"activate_service", CommandKind::async, ACTIVATE_SERVICE_ARGS, false, activate_service},
    {"hibernate_service", CommandKind::async, HIBERNATE_SERVICE_ARGS, false, hibernate_service},
    {"hibernate_inactive", CommandKind::async, {}, false, hibernate_inactive},
    {"reload_all", CommandKind::async, {}, true, reload_all},
    {"reload_service", CommandKind::async, RELOAD_SERVICE_ARGS, false, reload_service},
    {"retry_failed", CommandKind::sync, {}, false, retry_failed},
    {"open_in_browser", CommandKind::async, OPEN_IN_BROWSER_ARGS, false, open_in_browser},
    {"navigate_service", CommandKind::sync, NAVIGATE_SERVICE_ARGS, false, navigate_service},
    {"find_in_page", CommandKind::async, FIND_IN_PAGE_ARGS, false, find_in_page},
    {"zoom_service", CommandKind::async, ZOOM_SERVICE_ARGS, false, zoom_service},
    {"print_service", CommandKind::async, PRINT_SERVICE_ARGS, false, print_service},
    {"inspect_service", CommandKind::async, INSPECT_SERVICE_ARGS, false, inspect_service},
    {"pick_unread", CommandKind::async, PICK_UNREAD_ARGS, false, pick_unread},
    {"get_downloads", CommandKind::async, {}, false, get_downloads},
    {"open_download", CommandKind::async, OPEN_DOWNLOAD_ARGS, false, open_download},
    {"open_downloads_folder", CommandKind::async, {}, false, open_downloads_folder},
    {"clear_downloads", CommandKind::sync, {}, false, clear_downloads},
    {"remove_download", CommandKind::sync, REMOVE_DOWNLOAD_ARGS, false, remove_download},
    {"dismiss_restored", CommandKind::sync, {}, false, dismiss_restored},
    {"cancel_download", CommandKind::sync, CANCEL_DOWNLOAD_ARGS, false, cancel_download},
    {"retry_download", CommandKind::sync, RETRY_DOWNLOAD_ARGS, true, retry_download},
    {"clear_service_data", CommandKind::async, CLEAR_SERVICE_DATA_ARGS, false, clear_service_data},
    {"clear_service_cache", CommandKind::async, CLEAR_SERVICE_CACHE_ARGS, false, clear_service_cache},
    {"add_workspace", CommandKind::sync, ADD_WORKSPACE_ARGS, false, add_workspace},
    {"update_workspace", CommandKind::sync, UPDATE_WORKSPACE_ARGS, false, update_workspace},
    {"reorder_workspaces", CommandKind::sync, REORDER_WORKSPACES_ARGS, false, reorder_workspaces},
    {"remove_workspace", CommandKind::sync, REMOVE_WORKSPACE_ARGS, false, remove_workspace},
    {"set_active_workspace", CommandKind::async, SET_ACTIVE_WORKSPACE_ARGS, false, set_active_workspace},
    {"update_settings", CommandKind::sync, UPDATE_SETTINGS_ARGS, false, update_settings},
    {"set_download_dir", CommandKind::async, SET_DOWNLOAD_DIR_ARGS, false, set_download_dir},
    // The lock setters refuse while locked in their own bodies: a too short password and a missing Windows
    // Hello are told first.
    {"set_lock", CommandKind::async, SET_LOCK_ARGS, false, set_lock},
    {"set_lock_after", CommandKind::async, SET_LOCK_AFTER_ARGS, false, set_lock_after},
    {"set_lock_session_off", CommandKind::async, SET_LOCK_SESSION_OFF_ARGS, false, set_lock_session_off},
    {"set_lock_hello", CommandKind::async, SET_LOCK_HELLO_ARGS, false, set_lock_hello},
    {"lock_app", CommandKind::sync, {}, false, lock_app},
    {"is_locked", CommandKind::sync, {}, false, is_locked},
    {"hello_available", CommandKind::async, {}, false, hello_available},
    {"login_item", CommandKind::sync, LOGIN_ITEM_ARGS, false, login_item},
    {"hello_unlock", CommandKind::async, {}, false, hello_unlock},
    {"recent_notifications", CommandKind::sync, {}, false, recent_notifications},
    {"clear_recent_notifications", CommandKind::sync, {}, false, clear_recent_notifications},
    {"recent_notification_click", CommandKind::sync, RECENT_NOTIFICATION_CLICK_ARGS, false, recent_notification_click},
    {"unlock", CommandKind::async, UNLOCK_ARGS, false, unlock},
    {"set_notify_icon", CommandKind::sync, SET_NOTIFY_ICON_ARGS, false, set_notify_icon},
    {"set_layout", CommandKind::async, SET_LAYOUT_ARGS, false, set_layout},
    {"set_backdrop", CommandKind::async, SET_BACKDROP_ARGS, false, set_backdrop},
    {"set_overlay", CommandKind::async, SET_OVERLAY_ARGS, false, set_overlay},
    {"backdrop_painted", CommandKind::async, BACKDROP_PAINTED_ARGS, false, backdrop_painted},
    {"answer_media", CommandKind::sync, ANSWER_MEDIA_ARGS, false, answer_media},
    {"get_media", CommandKind::sync, {}, false, get_media},
    {"get_webrtc", CommandKind::sync, {}, false, get_webrtc},
    {"add_extension", CommandKind::async, ADD_EXTENSION_ARGS, true, add_extension},
    {"remove_extension", CommandKind::async, REMOVE_EXTENSION_ARGS, true, remove_extension},
    {"set_extensions_on", CommandKind::async, SET_EXTENSIONS_ON_ARGS, true, set_extensions_on},
    {"set_service_extensions", CommandKind::async, SET_SERVICE_EXTENSIONS_ARGS, true, set_service_extensions},
    {"extensions_status", CommandKind::async, {}, false, extensions_status},
    {"extension_popups", CommandKind::async, EXTENSION_POPUPS_ARGS, false, extension_popups},
    // Refuses while locked in its body, after an unknown service and an extension that is gone.
    {"open_extension_popup", CommandKind::async, OPEN_EXTENSION_POPUP_ARGS, false, open_extension_popup},
    {"get_passkeys", CommandKind::sync, {}, false, get_passkeys},
    {"os_privacy", CommandKind::async, {}, false, os_privacy},
    {"open_os_privacy", CommandKind::sync, OPEN_OS_PRIVACY_ARGS, false, open_os_privacy},
    {"set_ui_lang", CommandKind::sync, SET_UI_LANG_ARGS, false, set_ui_lang},
    {"set_go_menu", CommandKind::sync, SET_GO_MENU_ARGS, false, set_go_menu},
    {"get_app_menu", CommandKind::sync, {}, false, get_app_menu},
    {"set_app_menu", CommandKind::async, SET_APP_MENU_ARGS, false, set_app_menu},
    // Reads its own arguments: a message that does not read is refused, and the page gets null all the same.
    // The kinds pages send all the time are handled on the main thread, without a task's two thread hops.
    {"service_bridge", CommandKind::async, {}, false, service_bridge, service_bridge_on_main},
});

// The length of TABLE is counted from its rows, so adding or removing one without changing
// COMMAND_COUNT stops the build. The check sees only the number of rows: a name entered twice
// would pass.
static_assert(TABLE.size() == COMMAND_COUNT);

} // namespace

// Gives a view of the table itself and not a copy, in the order of the rows. It stays valid for
// the life of the process, and tests use it to visit every command.
std::span<const CommandEntry> command_table()
{
    return TABLE;
}

// Returns null for an unknown name, which invoke turns into the not-found text, so a caller has to
// check before using the row.
const CommandEntry* find_command(std::string_view name)
{
    // Compares whole names exactly and stops at the first match, so "get_state " and "Get_state"
    // find nothing, and of two rows with one name the later could never be reached.
    auto it = std::ranges::find(TABLE, name, &CommandEntry::name);
    // Points at the row in the static table, not at a local copy, which is what lets invoke hand
    // the pointer to a task that runs after it has returned.
    return it == TABLE.end() ? nullptr : &*it;
}

} // namespace ombrix::commands
