#pragma once

// What the key choices mean for pages: which action a typed combination stands for, and the two lists
// every service page gets: the combinations it must leave to itself and those it forwards as the program's.

#include "state/settings_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {
struct AppState;
}

namespace ombrix::bridge {

// The default combination that `combo` stands for under the user's key map and switched-off actions; none
// when it belongs to a switched-off action or to an action moved to another key; itself when it is no
// shortcut at all. The palette cannot be switched off.
std::optional<std::string> default_combo_for(const KeyMap& map, const std::vector<std::string>& off,
                                             std::string_view combo);

struct PageKeys {
    std::vector<std::string> keys_off;
    KeyMap key_map; // typed combination → default combination, or "service:" and an id
};

// Under the caller's hold of the state lock.
PageKeys page_key_lists(const AppState& state);

} // namespace ombrix::bridge
