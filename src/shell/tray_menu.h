#pragma once

// The tray icon "tray" and its menu, which follows the state and is rebuilt at most once a second.

#include "platform/picture.h"
#include "platform/tray.h"
#include "shell/tray_model.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace ombrix {

class App;

inline constexpr std::string_view TRAY_ID = "tray";
inline constexpr std::string_view TRAY_TOOLTIP = "Ombrix";

// Builds the model, the menu and the icon, with `window_icon` as its picture when there is one, and
// registers `TrayChecks`. When any of it fails it logs "tray unavailable: {}" and registers nothing; the
// program runs on without a tray. Main thread, once, at start-up.
void build_tray(App& app, std::optional<platform::RgbaPicture> window_icon);

struct BuiltTrayMenu {
    std::shared_ptr<platform::TrayMenu> menu;
    std::shared_ptr<platform::MenuCheckItem> dnd_item;
    std::shared_ptr<platform::MenuCheckItem> mute_item;
};

// Main thread. The error is the platform's reason, or that this desktop has no notification area.
std::expected<BuiltTrayMenu, std::string> build_tray_menu(App& app, const TrayMenuModel& model, bool dnd,
                                                          bool mute_all);

// Rebuilds the menu when what it shows changed, or when the last rebuild failed. Main thread.
void refresh_tray_menu(App& app);

// The menu shows a timed pause of notifications whose end has come by `now_ms` (Unix milliseconds), so
// that what it shows is out of date. False without a tray.
bool timed_dnd_ended(App& app, std::uint64_t now_ms);

// Asks for a refresh_tray_menu; coalesced (at most one on its way, two at least a second apart). Any
// thread; never blocks. Nothing happens without a tray.
void schedule_title_refresh(App& app);

// Posts the setting of the item's check mark to the main thread; the error when the loop is gone.
std::expected<void, std::string> set_menu_checked(App& app, std::shared_ptr<platform::MenuCheckItem> item,
                                                  bool checked);

// closeToTray is on and the tray exists. Takes the state lock.
bool close_to_tray_active(App& app);

// The chrome's label of the pause until morning (checked by the caller); asks for a refresh when it
// changed.
void set_tray_morning_label(App& app, std::string label);

} // namespace ombrix
