#pragma once

// The notification-area icon and its native menu. The core builds menus from plain descriptions and hands
// them to the icon whole; a menu's check items can also be set in place between rebuilds.
//
// Item texts follow the access-key convention of the product's own desktop: "&" marks the next character
// as the item's access key and "&&" shows one literal "&". A backend whose toolkit marks access keys
// otherwise translates them.

#include "platform/picture.h"
#include "platform/window.h"

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

enum class MenuItemKind { plain, check, submenu, separator };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::plain;
    // What a pick reports (plain and check items); submenus and separators have none.
    std::string id;
    std::string text;
    bool checked = false; // check items
    bool enabled = true;
    std::vector<MenuItem> children; // submenus
    bool operator==(const MenuItem&) const = default;
};

// A check item of a built menu. Picking it flips its mark by itself before the pick is reported, as the
// desktop's own menus do. Main thread.
class MenuCheckItem {
public:
    virtual ~MenuCheckItem() = default;
    virtual PlatformResult<void> set_checked(bool checked) = 0;
    virtual PlatformResult<bool> is_checked() = 0;
};

// A built menu, ready to be given to an icon.
class TrayMenu {
public:
    virtual ~TrayMenu() = default;
    // The check item with this id, searched through the submenus too; none when there is no such item.
    virtual std::shared_ptr<MenuCheckItem> check_item(std::string_view id) = 0;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

enum class TrayIconEventKind { click, double_click, enter, move, leave };

struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::click;
    MouseButton button = MouseButton::left; // click and double_click
    ButtonState state = ButtonState::up;    // click
    PhysicalPosition position;
};

struct TrayIconOptions {
    std::string id;
    std::string tooltip;
    std::shared_ptr<TrayMenu> menu;
    // Off: only the right button opens the menu, and a left click reaches on_icon_event alone.
    bool menu_on_left_click = false;
    // None: the backend's default picture.
    std::optional<RgbaPicture> picture;
    // Both run on the main thread. A pick reports the picked item's id.
    std::function<void(std::string_view item_id)> on_menu_pick;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

// One icon in the notification area. It stays until the process ends or the system's close_all. Main
// thread.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
    virtual PlatformResult<void> set_menu(std::shared_ptr<TrayMenu> menu) = 0;
    virtual PlatformResult<void> set_tooltip(std::string_view tooltip) = 0;
    virtual PlatformResult<void> set_picture(const RgbaPicture& picture) = 0;
};

// The notification area of the desktop. Main thread.
class Tray {
public:
    virtual ~Tray() = default;
    // The backend's reason when the menu cannot be made.
    virtual PlatformResult<std::shared_ptr<TrayMenu>> build_menu(const std::vector<MenuItem>& items) = 0;
    // The backend's reason when the desktop shows no notification area or the icon cannot be made.
    virtual PlatformResult<std::shared_ptr<TrayIcon>> create_icon(TrayIconOptions options) = 0;
};

} // namespace ombrix::platform
