/*
 * Answers lookups about the recipe catalogue, a JSON array of records built into the program. Each
 * read_ function parses a text through read_records, which keeps just the keys that reader names,
 * and builds its own map or list. The catalogue_ functions run such a reader once over the
 * built-in text, keep the result in a function-local static and answer from it, so the pointers
 * and views they return stay valid while the program runs. Readers are all or nothing: a text that
 * cannot be read, or a wanted key of the wrong type, gives an empty result instead of a partial
 * one.
 */
#include "state/catalogue.h"

#include "base/text.h"
#include "base/url.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace ombrix {

namespace embedded {
std::string_view recipes_json(); // generated from resources/recipes.json at build time
} // namespace embedded

namespace {

using nlohmann::json;

// Compared with the number of arrays and objects already open around the current event, starting
// from 0 for the outermost array.
constexpr int MAX_DEPTH = 128;
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Thrown from inside the parser callback to stop the whole parse. Returning false there would
// merely drop one element and carry on.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the catalogue as an array of objects that keep only `keys`. None when the text is not such an
// array, is nested too deeply, holds a number too large for a double, or repeats one of `keys` in an
// object. Other keys are skipped whatever they hold, so one reader never fails on another's data.
std::optional<std::vector<json>> read_records(std::string_view text, std::initializer_list<std::string_view> keys) {
    // The JSON library skips a leading byte order mark by itself, so such a text has to be turned
    // away before parsing.
    if (text.starts_with(BYTE_ORDER_MARK)) return std::nullopt;
    std::vector<std::string> seen; // the wanted keys of the record being read
    auto wanted = [&](const json& key) {
        const auto& k = key.get_ref<const std::string&>();
        return std::find(keys.begin(), keys.end(), k) != keys.end();
    };
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth > MAX_DEPTH) throw Refused("nested too deeply");
        switch (event) {
        case json::parse_event_t::object_start:
            // Depth 1 is an object directly in the outer array, which is a new record. Objects
            // deeper inside a record must not clear the list, or a repeated key after them would
            // go unnoticed.
            if (depth == 1) seen.clear();
            return true;
        case json::parse_event_t::key:
            // Only keys at depth 2 belong to the record itself. In [{"id":"a","calls":{"id":"b"}}]
            // the inner id is at depth 3, so it is neither filtered nor counted as a repeat.
            if (depth != 2) return true;
            // Returning false for a key leaves out the key together with its value.
            if (!wanted(parsed)) return false;
            // The library would otherwise accept a repeated key silently, so the repeat has to be
            // caught here while the keys go by.
            if (std::find(seen.begin(), seen.end(), parsed.get_ref<const std::string&>()) != seen.end())
                throw Refused("duplicate field");
            seen.push_back(parsed.get<std::string>());
            return true;
        case json::parse_event_t::value:
            if (parsed.is_number_float() && !std::isfinite(parsed.get<double>())) throw Refused("number out of range");
            return true;
        default:
            return true;
        }
    };
    json root;
    try {
        // With exceptions off, a syntax error gives a discarded value, which is tested below. An
        // exception thrown by the callback still gets through, hence the catch.
        root = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
    } catch (const Refused&) {
        return std::nullopt;
    }
    if (root.is_discarded() || !root.is_array()) return std::nullopt;
    std::vector<json> records;
    records.reserve(root.size());
    for (auto& element : root) {
        if (!element.is_object()) return std::nullopt;
        records.push_back(std::move(element));
    }
    return records;
}

// A required text key: its value, or none when it is missing or not a string.
const std::string* required_text(const json& record, const char* key) {
    auto it = record.find(key);
    // The pointer leads into the record and is valid only as long as the record is, so callers
    // copy the text before their records go away.
    return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// An optional text key: absent or null read as none; false when the value has another type.
bool optional_text(const json& record, const char* key, std::optional<std::string>& out) {
    out.reset();
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

} // namespace

std::string_view catalogue_text() { return embedded::recipes_json(); }

LinkHostMap read_link_hosts(std::string_view text) {
    auto records = read_records(text, {"id", "linkHosts"});
    if (!records) return {};
    LinkHostMap map;
    for (const auto& record : *records) {
        const std::string* id = required_text(record, "id");
        if (!id) return {};
        std::vector<std::string> hosts;
        if (auto it = record.find("linkHosts"); it != record.end()) {
            // A list is required when the key is there: null is a wrong type, not an empty list.
            if (!it->is_array()) return {};
            for (const auto& host : *it) {
                if (!host.is_string()) return {};
                hosts.push_back(host.get<std::string>());
            }
        }
        // A later record with the same id replaces the earlier hosts, but an empty list replaces
        // nothing: after ["a.example"] and then [] for one id, a.example stays.
        if (!hosts.empty()) map.insert_or_assign(*id, std::move(hosts));
    }
    return map;
}

UnreadSelectorMap read_unread_selectors(std::string_view text) {
    auto records = read_records(text, {"id", "unread"});
    if (!records) return {};
    UnreadSelectorMap map;
    for (const auto& record : *records) {
        const std::string* id = required_text(record, "id");
        std::optional<std::string> selector;
        if (!id || !optional_text(record, "unread", selector)) return {};
        // An absent or null selector makes no entry, and it does not remove one that an earlier
        // record with the same id made.
        if (selector) map.insert_or_assign(*id, std::move(*selector));
    }
    return map;
}

RecipeMap read_recipes(std::string_view text) {
    auto records = read_records(text, {"id", "name", "url", "category", "urlHint"});
    if (!records) return {};
    RecipeMap map;
    for (const auto& record : *records) {
        const std::string* id = required_text(record, "id");
        const std::string* name = required_text(record, "name");
        const std::string* url = required_text(record, "url");
        const std::string* category = required_text(record, "category");
        std::optional<std::string> hint;
        if (!id || !name || !url || !category || !optional_text(record, "urlHint", hint)) return {};
        // The texts are copied because the pointers lead into records, which ends with this
        // function. The id is stored in the recipe as well as being the map's key.
        map.insert_or_assign(*id, Recipe{*id, *name, *url, *category, std::move(hint)});
    }
    return map;
}

CatalogueMap<bool> read_call_recipes(std::string_view text) {
    auto records = read_records(text, {"id", "calls"});
    if (!records) return {};
    CatalogueMap<bool> map;
    for (const auto& record : *records) {
        const std::string* id = required_text(record, "id");
        if (!id) return {};
        auto it = record.find("calls");
        if (it == record.end()) continue;
        if (!it->is_boolean()) return {};
        // Only true is stored, so being in the map is the whole answer and catalogue_has_calls
        // need not look at the value.
        if (it->get<bool>()) map.insert_or_assign(*id, true);
    }
    return map;
}

std::vector<std::string> read_template_hosts(std::string_view text) {
    auto records = read_records(text, {"urlTemplate"});
    if (!records) return {};
    std::vector<std::string> hosts;
    for (const auto& record : *records) {
        std::optional<std::string> tmpl;
        if (!optional_text(record, "urlTemplate", tmpl)) return {};
        if (!tmpl) continue;
        // With a sample name the template is an ordinary address; the placeholder was the whole first
        // label exactly when the host now begins with "x.".
        auto url = parse_url(replace_all(*tmpl, "{}", "x"));
        // An address that cannot be parsed costs only its own record, unlike a template of the
        // wrong type, which empties the whole result.
        if (!url) continue;
        const std::string& host = url->host_text();
        if (host.size() >= 2 && host.starts_with("x.")) hosts.push_back(host.substr(2));
    }
    // Sorting brings equal hosts together, which dedup_strings needs because it compares
    // neighbours only.
    std::sort(hosts.begin(), hosts.end());
    dedup_strings(hosts);
    return hosts;
}

const std::vector<std::string>* catalogue_link_hosts(std::string_view recipe_id) {
    // Built on the first call and only read afterwards. C++ guarantees that one thread does the
    // initialising while others wait.
    static const LinkHostMap map = read_link_hosts(catalogue_text());
    auto it = map.find(recipe_id);
    return it == map.end() ? nullptr : &it->second;
}

const std::vector<std::string>& catalogue_template_hosts() {
    static const std::vector<std::string> hosts = read_template_hosts(catalogue_text());
    return hosts;
}

std::optional<std::string_view> catalogue_unread_selectors(std::string_view recipe_id) {
    static const UnreadSelectorMap map = read_unread_selectors(catalogue_text());
    auto it = map.find(recipe_id);
    if (it == map.end()) return std::nullopt;
    // The view points at the string held in the static map, so it remains usable after the return.
    return std::string_view(it->second);
}

bool catalogue_has_calls(std::string_view recipe_id) {
    static const CatalogueMap<bool> map = read_call_recipes(catalogue_text());
    return map.contains(recipe_id);
}

const Recipe* catalogue_recipes(std::string_view recipe_id) {
    static const RecipeMap map = read_recipes(catalogue_text());
    auto it = map.find(recipe_id);
    return it == map.end() ? nullptr : &it->second;
}

// True for the domain itself and its subdomains, comparing letters exactly, so both texts need the
// same case. For domain "example.com", "mail.example.com" matches because the character at 16 - 11
// - 1 = 4 is a dot. "notexample.com" has a "t" at index 2 and does not. The length test comes
// first so that the index cannot drop below zero.
bool host_matches_domain(std::string_view domain, std::string_view host) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Removes a text only when it equals the one before it: a, a, b becomes a, b, but a, b, a stays as
// it is.
void dedup_strings(std::vector<std::string>& texts) {
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

void add_mapped_service_id(const std::unordered_map<std::string, std::string>& id_map,
                           std::unordered_set<std::string>& ids, const nlohmann::json& value) {
    // The type is checked first because get_ref throws for a value that is not a string. Ids
    // without a mapping are passed over and not added under their old name.
    if (!value.is_string() || id_map.empty()) return;
    auto it = id_map.find(value.get_ref<const std::string&>());
    if (it != id_map.end()) ids.insert(it->second);
}

} // namespace ombrix
