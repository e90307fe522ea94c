#pragma once

// What the tray menu shows besides its fixed items, and the menu made from it.

#include "platform/tray.h"
#include "shell/shared_records.h"
#include "state/app_state.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::size_t TRAY_MAX_NEW_ITEMS = 8;

// The ids of the menu's items; a service item is SERVICE_ITEM_PREFIX and the service id, a pause item
// PAUSE_ITEM_PREFIX and the pause kind.
inline constexpr std::string_view TRAY_ITEM_OPEN = "open";
inline constexpr std::string_view TRAY_ITEM_SETTINGS = "settings";
inline constexpr std::string_view TRAY_ITEM_DND = "dnd";
inline constexpr std::string_view TRAY_ITEM_RESUME = "resume";
inline constexpr std::string_view TRAY_ITEM_MUTE = "mute";
inline constexpr std::string_view TRAY_ITEM_HIBERNATE = "hibernate";
inline constexpr std::string_view TRAY_ITEM_RELOAD_ALL = "reload_all";
inline constexpr std::string_view TRAY_ITEM_LOCK = "lock";
inline constexpr std::string_view TRAY_ITEM_QUIT = "quit";
inline constexpr std::string_view SERVICE_ITEM_PREFIX = "svc:";
inline constexpr std::string_view PAUSE_ITEM_PREFIX = "pause:";

struct TrayNewItem {
    std::string id;
    std::string name;
    std::uint32_t unread = 0;
    bool operator==(const TrayNewItem&) const = default;
};

struct TrayMenuModel {
    bool paused = false;
    std::uint64_t pause_end = 0; // Unix milliseconds; compared only when both models are paused
    std::vector<TrayNewItem> new_items;
    std::string morning_label;
    bool lock_available = false;
    bool dnd = false;
};

bool operator==(const TrayMenuModel& a, const TrayMenuModel& b);

// What the model is made of, as read under the state lock.
struct TrayModelInputs {
    const AppState& state;
    const std::map<std::string, ServiceRuntime, std::less<>>& runtimes;
    bool locked = false;
    std::uint64_t now_ms = 0;
    std::string morning_label;
};

TrayMenuModel tray_menu_model(const TrayModelInputs& inputs);

// The model of the running program; takes the state lock, and the morning-label lock inside it.
TrayMenuModel tray_menu_model(App& app);

// A text shown literally in a menu: every "&" doubled.
std::string menu_literal(std::string_view text);

// The menu's items, top to bottom, with the native strings' texts.
std::vector<platform::MenuItem> tray_menu_items(const TrayMenuModel& model, bool dnd, bool mute_all);

} // namespace ombrix
