/*
 * Turns the JSON text of the Ferdium tables into three string maps and answers lookups against
 * them. The reader checks the shape as it goes and stops at the first error, so a caller gets
 * either complete tables or a reason. The built-in text is read on the first lookup into one
 * shared object, and the three lookup functions return views into its strings. Keys are folded to
 * lower case on reading where lookups fold their argument, and the two sides must stay in step.
 */
#include "backup/ferdium_tables.h"

#include "base/json.h"

#include <cstdlib>
#include <cstdio>

namespace ombrix {

namespace embedded {
std::string_view ferdium_json(); // generated from resources/ferdium.json at build time
} // namespace embedded

namespace {

using Map = std::unordered_map<std::string, std::string>;

// Refuses a key already present rather than keeping either value. The key is copied into the map,
// not moved, because the error message still needs it.
std::expected<void, std::string> put(Map& map, std::string key, std::string value)
{
    if (!map.emplace(key, std::move(value)).second)
        return std::unexpected("\u201c" + key + "\u201d is given twice");
    return {};
}

std::expected<Map, std::string> read_text_object(const json::Value& root, const char* member, bool fold_keys)
{
    auto it = root.find(member);
    // A missing member is refused just like one of the wrong type, so an empty table must still be
    // written as {}.
    if (it == root.end() || !it->is_object())
        return std::unexpected(std::string(member) + " is not an object");
    Map map;
    for (const auto& [key, value] : it->items()) {
        if (!value.is_string())
            return std::unexpected(std::string(member) + " \u201c" + key + "\u201d is not a text");
        // Folding happens before the insert, so "a" and "A" in one object collide here and are
        // refused.
        auto added = put(map, fold_keys ? ascii_lower(key) : key, value.get<std::string>());
        if (!added)
            return std::unexpected(std::move(added.error()));
    }
    return map;
}

// The view points into the map's own string and holds only as long as that entry does.
std::optional<std::string_view> find(const Map& map, const std::string& key)
{
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return std::string_view(it->second);
}

} // namespace

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::expected<FerdiumTables, std::string> read_ferdium_tables(std::string_view text)
{
    auto root = json::parse(text);
    if (!root)
        return std::unexpected(root.error().message());
    if (!root->is_object())
        return std::unexpected(std::string("the tables are not an object"));

    FerdiumTables tables;
    auto folded = root->find("foldedRecipeIds");
    if (folded == root->end() || !folded->is_array())
        return std::unexpected(std::string("foldedRecipeIds is not a list"));
    for (const auto& id : *folded) {
        if (!id.is_string())
            return std::unexpected(std::string("foldedRecipeIds holds something other than a text"));
        std::string target;
        // The key keeps its hyphens and only the target loses them: "Google-Calendar" is stored as
        // "google-calendar" -> "googlecalendar".
        for (char c : ascii_lower(id.get_ref<const std::string&>()))
            if (c != '-')
                target += c;
        auto added = put(tables.recipe_ids, ascii_lower(id.get_ref<const std::string&>()), std::move(target));
        if (!added)
            return std::unexpected(std::move(added.error()));
    }
    auto named = read_text_object(*root, "namedRecipeIds", true);
    if (!named)
        return std::unexpected(std::move(named.error()));
    // These rows go into the same map as the folded ids, so an id present in both lists is refused
    // instead of one row silently winning.
    for (auto& [from, to] : *named) {
        auto added = put(tables.recipe_ids, from, std::move(to));
        if (!added)
            return std::unexpected(std::move(added.error()));
    }
    // Catalogue ids keep their letter case, as team_template looks them up unfolded.
    auto templates = read_text_object(*root, "teamTemplates", false);
    if (!templates)
        return std::unexpected(std::move(templates.error()));
    tables.team_templates = std::move(*templates);
    auto sites = read_text_object(*root, "knownSites", true);
    if (!sites)
        return std::unexpected(std::move(sites.error()));
    tables.known_sites = std::move(*sites);
    return tables;
}

std::string_view ferdium_tables_text() { return embedded::ferdium_json(); }

const FerdiumTables& ferdium_tables()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const FerdiumTables tables = [] {
        auto read = read_ferdium_tables(ferdium_tables_text());
        if (!read) {
            // The text is part of the program and its test holds it to its form: a failure here is a broken build.
            std::fprintf(stderr, "ombrix: the built-in Ferdium tables do not read: %s\n", read.error().c_str());
            std::abort();
        }
        return std::move(*read);
    }();
    return tables;
}

std::optional<std::string_view> mapped_recipe_id(std::string_view ferdium_id)
{
    return find(ferdium_tables().recipe_ids, ascii_lower(ferdium_id));
}

std::optional<std::string_view> team_template(std::string_view catalogue_id)
{
    return find(ferdium_tables().team_templates, std::string(catalogue_id));
}

std::optional<std::string_view> known_site(std::string_view ferdium_id)
{
    return find(ferdium_tables().known_sites, ascii_lower(ferdium_id));
}

} // namespace ombrix
