#pragma once

// Pop-up menus the chrome asks for (a service's menu, the workspace menu): shown by the desktop over a web
// view at a point of that view, with the items of a tray menu (platform/tray.h). The same access-key
// convention holds for the texts.

#include "platform/tray.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// Where the menu opens: a point of the web view, in logical pixels from its top-left corner.
struct MenuPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MenuPoint&) const = default;
};

// Answers the id of the item the user picked, or none when the menu closed without a pick.
using MenuDone = std::function<void(std::optional<std::string> picked)>;

// Main thread. At most one menu is open: opening another closes the first, which then answers none.
class PopupMenus {
public:
    virtual ~PopupMenus() = default;
    // `done` runs once on the main thread, after the menu has closed. The backend's reason when the menu
    // cannot be shown (no such view, an empty menu); `done` then never runs.
    virtual PlatformResult<void> popup(std::string_view webview_label, const std::vector<MenuItem>& items,
                                       MenuPoint at, MenuDone done) = 0;
};

} // namespace ombrix::platform
