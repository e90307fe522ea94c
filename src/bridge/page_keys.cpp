/*
 * Translates between the combinations the user types and the default ones that pages know.
 * default_combo_for resolves a single combination; page_key_lists runs each action's defaults and
 * moved keys through it, then lets the services' own keys override the result.
 */
#include "bridge/page_keys.h"

#include "state/app_state.h"
#include "state/shortcut_keys.h"

#include <algorithm>

namespace ombrix::bridge {

namespace {

constexpr std::string_view SERVICE_TARGET = "service:";

bool holds(const std::vector<std::string>& list, std::string_view text)
{
    return std::ranges::find(list, text) != list.end();
}

} // namespace

std::optional<std::string> default_combo_for(const KeyMap& map, const std::vector<std::string>& off,
                                             std::string_view combo)
{
    for (const auto& action : key_actions()) {
        auto keys = keys_for_action(map, action.id);
        auto at = std::ranges::find(keys, combo);
        if (at == keys.end())
            continue;
        if (action.id != "palette" && holds(off, action.id))
            return std::nullopt;
        // Position links a moved key to its default: with "service" on "alt+1", "alt+7" is at
        // index 6 and gives "mod+7".
        auto k = std::size_t(at - keys.begin());
        // keys_for_action gives no more combinations than the action's defaults.
        return std::string(action.defaults[std::min(k, action.defaults.size() - 1)]);
    }
    // Comes second because a default may now belong to another action. With find on "mod+k",
    // nobody holds "mod+f", so it gives none.
    for (const auto& action : key_actions())
        if (std::ranges::find(action.defaults, combo) != action.defaults.end())
            return std::nullopt;
    return std::string(combo);
}

PageKeys page_key_lists(const AppState& state)
{
    const auto& map = state.settings.key_map;
    const auto& off = state.settings.disabled_keys;
    PageKeys keys;
    for (const auto& action : key_actions()) {
        auto typed = keys_for_action(map, action.id);
        auto n = std::min(typed.size(), action.defaults.size());
        for (std::size_t k = 0; k < n; ++k) {
            std::string fallback(action.defaults[k]);
            if (!default_combo_for(map, off, fallback))
                keys.keys_off.push_back(fallback);
            // The second test leaves out keys of switched-off actions and keys that an earlier
            // action already claims.
            if (typed[k] != fallback && default_combo_for(map, off, typed[k]) == fallback)
                keys.key_map[typed[k]] = fallback;
        }
    }
    for (const auto& service : state.services) {
        if (!service.key)
            continue;
        // A service's key wins over a switched-off action, so it must leave keys_off to be
        // forwarded.
        std::erase(keys.keys_off, *service.key);
        keys.key_map[*service.key] = std::string(SERVICE_TARGET) + service.id;
    }
    return keys;
}

} // namespace ombrix::bridge
