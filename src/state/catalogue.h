#pragma once

// The built-in recipe catalogue (resources/recipes.json, compiled into the program) and the lookups the
// core makes in it. The chrome bundles the same text and reads its other keys itself.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ombrix {

// A recipe with the keys the core reads (the Ferdium import takes its name, address and hint).
struct Recipe {
    std::string id;
    std::string name;
    std::string url;
    std::string category;
    std::optional<std::string> url_hint;

    bool operator==(const Recipe&) const = default;
};

struct CatalogueKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename Value>
using CatalogueMap = std::unordered_map<std::string, Value, CatalogueKeyHash, std::equal_to<>>;

using LinkHostMap = CatalogueMap<std::vector<std::string>>;
using UnreadSelectorMap = CatalogueMap<std::string>;
using RecipeMap = CatalogueMap<Recipe>;

// The catalogue text as built into the program.
std::string_view catalogue_text();

// Readers of a catalogue text, each taking only its own keys. A text that cannot be read as an array of
// the reader's records (a required key missing, a value of the wrong type, one of the reader's keys given
// twice in an object, anything after the array) gives an empty result. In the maps a later record
// replaces an earlier one with the same id.
LinkHostMap read_link_hosts(std::string_view text);              // only recipes with a non-empty list
UnreadSelectorMap read_unread_selectors(std::string_view text);  // only recipes with a selector
RecipeMap read_recipes(std::string_view text);
CatalogueMap<bool> read_call_recipes(std::string_view text);           // only recipes whose `calls` is true
// The hosts under which the address templates put the organisation's own name as the first label,
// sorted by bytes, each once.
std::vector<std::string> read_template_hosts(std::string_view text);

// The lookups over the built-in catalogue, each built on its first use and then shared read-only.
const std::vector<std::string>* catalogue_link_hosts(std::string_view recipe_id);
const std::vector<std::string>& catalogue_template_hosts();
std::optional<std::string_view> catalogue_unread_selectors(std::string_view recipe_id);
const Recipe* catalogue_recipes(std::string_view recipe_id);
// The recipe's app holds calls (camera and microphone).
bool catalogue_has_calls(std::string_view recipe_id);

// True when `host` is `domain` or ends with "." and `domain`; bytes compared as they are.
bool host_matches_domain(std::string_view domain, std::string_view host);

// Removes every text equal to the one just before it (on a sorted list: leaves each text once).
void dedup_strings(std::vector<std::string>& texts);

// When `value` is a string that `id_map` (Ferdium service id -> new service id) knows, adds the mapped id
// to `ids`; any other value changes nothing.
void add_mapped_service_id(const std::unordered_map<std::string, std::string>& id_map,
                           std::unordered_set<std::string>& ids, const nlohmann::json& value);

} // namespace ombrix
