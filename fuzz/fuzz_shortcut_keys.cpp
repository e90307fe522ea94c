// The key-combination grammar and the key rules on any bytes, one line each. Every line is judged by the
// grammar exactly as the full list of the combinations it allows judges it; lines "<id> <combination>"
// form a key map, and all lines a list of disabled ids, whose repairs leave nothing to repair again.

#include "fuzz_support.h"

#include "state/shortcut_keys.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ombrix;
using fuzz::require;

// Every combination the grammar allows, built from its description rather than from the parser.
std::set<std::string, std::less<>> all_combinations()
{
    constexpr std::array<std::string_view, 4> MODIFIERS = {"mod", "ctrl", "alt", "shift"};
    std::vector<std::string> keys;
    for (int n = 1; n <= 12; ++n)
        keys.push_back("f" + std::to_string(n));
    const std::size_t function_keys = keys.size();
    for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789,=-\\[]`"))
        keys.emplace_back(1, c);
    std::set<std::string, std::less<>> all;
    for (unsigned mask = 0; mask < 16; ++mask) {
        std::string prefix;
        for (unsigned m = 0; m < 4; ++m)
            if (mask & (1u << m))
                prefix.append(MODIFIERS[m]).append("+");
        const bool other_than_shift = (mask & 0b0111) != 0;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (k < function_keys || other_than_shift)
                all.insert(prefix + keys[k]);
    }
    return all;
}

std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from <= text.size();) {
        const auto end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto ALL = all_combinations();
    const auto lines = lines_of(fuzz::as_text(data, size));

    KeyMap map;
    std::vector<std::string> disabled;
    for (std::string_view line : lines) {
        require(parse_key_combo(line) == ALL.contains(line), "the grammar allows exactly its combinations");
        disabled.emplace_back(line);
        if (const auto space = line.find(' '); space != std::string_view::npos)
            map[std::string(line.substr(0, space))] = std::string(line.substr(space + 1));
    }

    repair_key_map(map);
    require(map.size() <= MAX_KEY_MAP_ENTRIES, "a repaired key map keeps at most its limit");
    for (const auto& [id, combo] : map)
        require(valid_shortcut_id(id), "a repaired key map keeps well-formed ids");
    const KeyMap repaired = map;
    require(!repair_key_map(map) && map == repaired, "a repaired key map needs no second repair");

    repair_disabled_keys(disabled);
    require(disabled.size() <= MAX_DISABLED_KEYS, "a repaired list keeps at most its limit");
    const auto kept = disabled;
    require(!repair_disabled_keys(disabled) && disabled == kept, "a repaired list needs no second repair");
    return 0;
}
