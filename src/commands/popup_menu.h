#pragma once

// The chrome's native pop-up menus: it sends the whole menu and the point at which it opens, and is answered
// the id of the picked item or null once the menu has closed.

#include "platform/command_channel.h"
#include "platform/popup_menu.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {
class App;
}

namespace ombrix::commands {

inline constexpr std::size_t MENU_MAX_ITEMS = 400;
inline constexpr std::size_t MENU_MAX_DEPTH = 3;
inline constexpr std::size_t MENU_MAX_TEXT = 300;

struct MenuRequest {
    std::vector<platform::MenuItem> items;
    platform::MenuPoint at;
};

// {"items":[…],"x":…,"y":…}: an item is {"id","text"} (plain), with "checked" (a check item), with
// "enabled": false (greyed), {"text","items":[…]} (a submenu) or "-" (a separator). One sentence when the
// request does not read.
std::expected<MenuRequest, std::string> read_menu_request(std::string_view args_json);

// Whether `name` is one of the window framework's menu commands; those are answered here: "menu|popup"
// through the desktop's pop-up menus (the reply waits for the menu to close), the others "not available".
bool is_menu_command(std::string_view name);
void run_menu_command(App& app, const platform::InvokeCall& call, platform::InvokeReply reply);

} // namespace ombrix::commands
