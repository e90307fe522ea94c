#pragma once

// Shortcut key combinations: their text form, the 24 actions with their default combinations, the
// combinations the user may never take, and the rules that keep the stored ones usable and free of clashes.

#include "state/settings_records.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct AppState;

struct KeyAction {
    std::string_view id;
    std::span<const std::string_view> defaults;
    bool editable;
};

inline constexpr std::size_t MAX_KEY_MAP_ENTRIES = 64;
inline constexpr std::size_t MAX_DISABLED_KEYS = 64;
inline constexpr std::size_t MAX_SHORTCUT_ID_CHARS = 32;

// The 24 actions in table order.
std::span<const KeyAction> key_actions();
// The 14 ids whose key-map entry counts, in their own order (service first).
std::span<const std::string_view> editable_key_actions();
// The 31 combinations never accepted as a remapped action key or a service key.
std::span<const std::string_view> reserved_key_combos();

const KeyAction* find_key_action(std::string_view id);
bool is_reserved_key_combo(std::string_view combo);

// Optional "mod", "ctrl", "alt", "shift" in this order, each at most once, then one key joined by "+": "f1"
// to "f12" (with or without modifiers), or one of a-z, 0-9, ",", "=", "-", "\", "[", "]", "`" with at
// least one modifier other than "shift".
bool parse_key_combo(std::string_view combo);

// False when one of the parts between the "+" signs is "ctrl".
bool combo_without_ctrl(std::string_view combo);

// 1 to 32 characters of a-z, 0-9 and "-".
bool valid_shortcut_id(std::string_view id);

// The action's combinations under `map`: its defaults (none for an id outside the table); the one mapped
// combination for an editable id other than `service`; for `service` mapped to "alt+1", "alt+1" to
// "alt+9".
std::vector<std::string> keys_for_action(const KeyMap& map, std::string_view action);

// Whether a combination may be a service's own key: well formed, not reserved, without ctrl, and no
// action's combination under `map`.
bool service_key_usable(const KeyMap& map, std::string_view combo);
bool service_key_usable(const AppState& state, std::string_view combo);

// Keeps the well-formed ids, each once, then the first 64. Answers whether the list changed.
bool repair_disabled_keys(std::vector<std::string>& ids);

// Drops entries that cannot be used, then the greatest ids beyond 64, then, one at a time in ascending id
// order, every entry whose combinations clash with another action's. Answers whether the map changed.
bool repair_key_map(KeyMap& map);

// Clears each service key that cannot be used or that an earlier service kept, with one note per service.
void repair_service_keys(AppState& state);

} // namespace ombrix
