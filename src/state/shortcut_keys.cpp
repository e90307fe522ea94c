/*
 * This code decides which key combos each action answers to and removes stored keys that break the
 * rules. The fixed table gives every action its defaults, and keys_for_action lays a key map over
 * them; the clash test and the check for service keys both work on that combined result. Combos
 * are compared as plain text, so each must have a single spelling. repair_service_keys reads the
 * key map in the state, so the map has to be repaired before it for its verdicts to hold.
 */
#include "state/shortcut_keys.h"

#include "state/app_state.h"
#include "state/note_text.h"
#include "state/repair_notes.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

namespace ombrix {

namespace {

using namespace std::string_view_literals;

// Modifiers are written in the order mod, ctrl, alt, shift, because a combo in another order would
// never compare equal. Defaults may use keys that parse_key_combo refuses, such as tab and
// pagedown; those cannot be chosen in a map.
constexpr std::array PALETTE = {"mod+shift+p"sv};
constexpr std::array SERVICE = {"mod+1"sv, "mod+2"sv, "mod+3"sv, "mod+4"sv, "mod+5"sv,
                                "mod+6"sv, "mod+7"sv, "mod+8"sv, "mod+9"sv};
constexpr std::array CYCLE = {"ctrl+tab"sv, "ctrl+shift+tab"sv};
constexpr std::array LAST = {"mod+`"sv};
constexpr std::array WORKSPACE = {"mod+alt+0"sv, "mod+alt+1"sv, "mod+alt+2"sv, "mod+alt+3"sv, "mod+alt+4"sv,
                                  "mod+alt+5"sv, "mod+alt+6"sv, "mod+alt+7"sv, "mod+alt+8"sv, "mod+alt+9"sv};
constexpr std::array WORKSPACE_STEP = {"mod+alt+pagedown"sv, "mod+alt+pageup"sv};
constexpr std::array ADD = {"mod+shift+o"sv};
constexpr std::array SIDEBAR = {"mod+shift+b"sv};
constexpr std::array DOWNLOADS = {"mod+j"sv};
constexpr std::array SETTINGS = {"mod+,"sv};
constexpr std::array DETAILS = {"mod+i"sv};
constexpr std::array DND = {"mod+shift+d"sv};
constexpr std::array MUTE = {"mod+shift+m"sv};
constexpr std::array UNREAD = {"mod+shift+j"sv};
constexpr std::array LOCK = {"mod+shift+\\"sv};
constexpr std::array FIND = {"mod+f"sv};
constexpr std::array PRINT = {"mod+p"sv};
constexpr std::array ZOOM = {"mod+="sv, "mod+-"sv, "mod+0"sv};
constexpr std::array UI_ZOOM = {"mod+alt+="sv, "mod+alt+-"sv};
constexpr std::array RELOAD = {"mod+r"sv};
constexpr std::array HISTORY = {"mod+["sv, "mod+]"sv};
constexpr std::array FULLSCREEN = {"f11"sv};
constexpr std::array PUT_AWAY = {"mod+w"sv};
constexpr std::array QUIT = {"mod+q"sv};

// The last value of a row says whether a map entry may change the action. Too many rows fail to
// compile, but too few would silently leave blank ones, so the count must follow the list.
// find_key_action hands out pointers into this table.
constexpr std::array<KeyAction, 24> ACTIONS = {{
    {"palette", PALETTE, true},
    {"service", SERVICE, true},
    {"cycle", CYCLE, false},
    {"last", LAST, true},
    {"workspace", WORKSPACE, false},
    {"workspace-step", WORKSPACE_STEP, false},
    {"add", ADD, true},
    {"sidebar", SIDEBAR, true},
    {"downloads", DOWNLOADS, true},
    {"settings", SETTINGS, true},
    {"details", DETAILS, true},
    {"dnd", DND, true},
    {"mute", MUTE, true},
    {"unread", UNREAD, true},
    {"lock", LOCK, true},
    {"find", FIND, true},
    {"print", PRINT, true},
    {"zoom", ZOOM, false},
    {"ui-zoom", UI_ZOOM, false},
    {"reload", RELOAD, false},
    {"history", HISTORY, false},
    {"fullscreen", FULLSCREEN, false},
    {"put-away", PUT_AWAY, false},
    {"quit", QUIT, false},
}};

// These are the ids marked editable in the table, in an order of their own. Nothing checks the two
// against each other, so a change to one needs the same change to the other.
constexpr std::array EDITABLE = {"service"sv, "palette"sv, "last"sv,  "add"sv,    "sidebar"sv,
                                 "downloads"sv, "settings"sv, "details"sv, "dnd"sv,  "mute"sv,
                                 "unread"sv,  "lock"sv,    "find"sv,  "print"sv};

// Matching is exact, so shifted forms need their own entry, as with "mod+=" and "mod+shift+=".
// Some entries are also defaults, such as "mod+q": an action may own a reserved combo, but no map
// entry or service key may take one.
constexpr std::array RESERVED = {
    "mod+c"sv,   "mod+v"sv,       "mod+x"sv,   "mod+a"sv,       "mod+z"sv,   "mod+shift+z"sv, "mod+y"sv,
    "mod+h"sv,   "mod+m"sv,       "mod+q"sv,   "mod+w"sv,       "mod+ctrl+f"sv, "mod+r"sv,    "mod+shift+r"sv,
    "mod+0"sv,   "mod+="sv,       "mod+shift+="sv, "mod+-"sv,   "mod+["sv,   "mod+]"sv,       "mod+shift+/"sv,
    "mod+`"sv,   "mod+f4"sv,      "alt+f4"sv,  "f1"sv,          "f5"sv,      "f6"sv,          "shift+f6"sv,
    "shift+f10"sv, "f11"sv,       "f12"sv,
};
static_assert(RESERVED.size() == 31);

// The only value a map entry for "service" may have. It stands for the whole row from alt+1 to
// alt+9.
constexpr std::string_view SERVICE_ALT = "alt+1";

// Accepts f1 to f12. A leading zero is refused so that "f01" is not a second spelling of "f1", and
// the length limit keeps the number to two digits, so it cannot overflow.
bool is_function_key(std::string_view key)
{
    if (key.size() < 2 || key.size() > 3 || key[0] != 'f' || key[1] == '0')
        return false;
    unsigned n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n >= 1 && n <= 12;
}

// Capital letters are refused, which keeps one spelling per combo. The plus sign is absent because
// it separates the parts.
bool is_plain_key(std::string_view key)
{
    if (key.size() != 1)
        return false;
    const char c = key[0];
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == '=' || c == '-' || c == '\\'
        || c == '[' || c == ']' || c == '`';
}

// The result has at least one part, so callers may take back() even for an empty text, which gives
// one empty part. The views point into the combo and are valid only as long as it is.
std::vector<std::string_view> split_plus(std::string_view combo)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const auto plus = combo.find('+', from);
        if (plus == std::string_view::npos) {
            parts.push_back(combo.substr(from));
            return parts;
        }
        parts.push_back(combo.substr(from, plus - from));
        from = plus + 1;
    }
}

// Whether the map entry for `id` keeps its place by the entry rules alone.
bool entry_usable(std::string_view id, std::string_view combo)
{
    if (!valid_shortcut_id(id))
        return false;
    // An id that is not an action only needs a combo that parses. It yields no keys in
    // keys_for_action, so it cannot clash later either.
    const KeyAction* action = find_key_action(id);
    if (!action)
        return parse_key_combo(combo);
    if (!action->editable)
        return false;
    if (id == "service")
        return combo == SERVICE_ALT;
    // The action's own default is refused because the entry would change nothing.
    return parse_key_combo(combo) && combo != action->defaults.front() && !is_reserved_key_combo(combo)
        && combo_without_ctrl(combo);
}

// The comparison is between the keys in force, not between map entries. {"find":"mod+p"} clashes
// with the default of print, but adding "print":"mod+f" swaps the two and neither clashes.
bool clashes_with_another_action(const KeyMap& map, std::string_view id)
{
    const auto mine = keys_for_action(map, id);
    for (const KeyAction& other : ACTIONS) {
        if (other.id == id)
            continue;
        for (const std::string& combo : keys_for_action(map, other.id))
            if (std::find(mine.begin(), mine.end(), combo) != mine.end())
                return true;
    }
    return false;
}

} // namespace

std::span<const KeyAction> key_actions() { return ACTIONS; }
std::span<const std::string_view> editable_key_actions() { return EDITABLE; }
std::span<const std::string_view> reserved_key_combos() { return RESERVED; }

const KeyAction* find_key_action(std::string_view id)
{
    for (const KeyAction& action : ACTIONS)
        if (action.id == id)
            return &action;
    return nullptr;
}

bool is_reserved_key_combo(std::string_view combo)
{
    return std::find(RESERVED.begin(), RESERVED.end(), combo) != RESERVED.end();
}

bool parse_key_combo(std::string_view combo)
{
    static constexpr std::array MODIFIERS = {"mod"sv, "ctrl"sv, "alt"sv, "shift"sv};
    const auto parts = split_plus(combo);
    std::size_t next_modifier = 0;
    bool non_shift_modifier = false;
    // The search for each modifier starts after the one before it, which enforces order and rules
    // out repeats. In "mod+shift+p", mod moves the start to 1 and shift to 4; in "shift+mod+p" the
    // start is already 4, so mod is not found.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto found = std::find(MODIFIERS.begin() + static_cast<std::ptrdiff_t>(next_modifier),
                                     MODIFIERS.end(), parts[i]);
        if (found == MODIFIERS.end())
            return false;
        next_modifier = static_cast<std::size_t>(found - MODIFIERS.begin()) + 1;
        non_shift_modifier = non_shift_modifier || *found != "shift";
    }
    const std::string_view key = parts.back();
    // A function key may stand alone or with shift only. A plain key needs another modifier, since
    // "shift+a" is ordinary typing.
    if (is_function_key(key))
        return true;
    return is_plain_key(key) && non_shift_modifier;
}

bool combo_without_ctrl(std::string_view combo)
{
    const auto parts = split_plus(combo);
    return std::find(parts.begin(), parts.end(), "ctrl"sv) == parts.end();
}

bool valid_shortcut_id(std::string_view id)
{
    if (id.empty() || id.size() > MAX_SHORTCUT_ID_CHARS)
        return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// An unknown action has no keys, and an entry for a fixed action is ignored. The combo in an entry
// is returned unchecked, so validity rests on repair_key_map.
std::vector<std::string> keys_for_action(const KeyMap& map, std::string_view action)
{
    const KeyAction* found = find_key_action(action);
    if (!found)
        return {};
    std::vector<std::string> keys(found->defaults.begin(), found->defaults.end());
    const auto entry = map.find(std::string(action));
    if (entry == map.end())
        return keys;
    if (action == "service") {
        // The four characters replaced are "mod+", so "mod+3" becomes "alt+3". Any other value
        // leaves the defaults.
        if (entry->second == SERVICE_ALT)
            for (std::string& k : keys)
                k.replace(0, 4, "alt+");
        return keys;
    }
    if (found->editable)
        return {entry->second};
    return keys;
}

// The test covers fixed actions as well as editable ones, under the given map. With "service" set
// to "alt+1", "mod+2" becomes free and "alt+2" is taken. Keys of other services are not looked at.
bool service_key_usable(const KeyMap& map, std::string_view combo)
{
    if (!parse_key_combo(combo) || is_reserved_key_combo(combo) || !combo_without_ctrl(combo))
        return false;
    for (const KeyAction& action : ACTIONS)
        for (const std::string& taken : keys_for_action(map, action.id))
            if (taken == combo)
                return false;
    return true;
}

bool service_key_usable(const AppState& state, std::string_view combo)
{
    return service_key_usable(state.settings.key_map, combo);
}

// Keeps the first of each valid id in its order and cuts the tail beyond the limit.
bool repair_disabled_keys(std::vector<std::string>& ids)
{
    std::vector<std::string> kept;
    // The set holds views into the strings of ids, so the ids are copied into kept, not moved, and
    // the vector is replaced only after the last lookup.
    std::set<std::string_view> seen;
    for (const std::string& id : ids)
        if (valid_shortcut_id(id) && seen.insert(id).second)
            kept.push_back(id);
    if (kept.size() > MAX_DISABLED_KEYS)
        kept.resize(MAX_DISABLED_KEYS);
    const bool changed = kept.size() != ids.size();
    ids = std::move(kept);
    return changed;
}

bool repair_key_map(KeyMap& map)
{
    const std::size_t before = map.size();
    // Unusable entries go first so that they do not use up places under the limit.
    std::erase_if(map, [](const auto& entry) { return !entry_usable(entry.first, entry.second); });
    while (map.size() > MAX_KEY_MAP_ENTRIES)
        map.erase(std::prev(map.end()));
    // Removing an entry gives its action the default back, which can cause a new clash, so the
    // scan starts over. With {"find":"mod+p","print":"mod+i"}, print goes because details has
    // mod+i; print is then back on mod+p, and find goes in the next round. Each round removes one
    // entry, so the loop ends. Of two entries that want the same combo, the first in map order is
    // dropped.
    for (bool removed = true; removed;) {
        removed = false;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (clashes_with_another_action(map, it->first)) {
                map.erase(it);
                removed = true;
                break;
            }
        }
    }
    // Entries are only ever removed, never altered, so the size alone shows a change.
    return map.size() != before;
}

void repair_service_keys(AppState& state)
{
    // Holds the keys already granted, so of two services with the same key the earlier one keeps
    // it. A key that is not usable never gets in, because the insert runs only after the first
    // test passes.
    std::set<std::string> kept;
    for (Service& service : state.services) {
        if (!service.key)
            continue;
        if (service_key_usable(state, *service.key) && kept.insert(*service.key).second)
            continue;
        service.key.reset();
        note_repair(fmt::format("dropped the key of {}: it can't be used or another key has it", note_text(service.id)));
    }
}

} // namespace ombrix
