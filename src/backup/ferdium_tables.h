#pragma once

// What the import knows of Ferdium's recipes (resources/ferdium.json, compiled in): which of its recipe ids
// stand for which catalogue recipe, where a team name goes in a team-based service's address, and the
// addresses of the sites whose recipes the catalogue lacks.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ombrix {

inline constexpr std::string_view TEAM_PLACEHOLDER = "{teamId}";

struct FerdiumTables {
    // Keyed by the Ferdium recipe id in ASCII lower case.
    std::unordered_map<std::string, std::string> recipe_ids;
    // Keyed by the catalogue id, exactly.
    std::unordered_map<std::string, std::string> team_templates;
    // Keyed by the Ferdium recipe id in ASCII lower case.
    std::unordered_map<std::string, std::string> known_sites;
};

// Reads the tables' text: an object with "foldedRecipeIds" (ids whose catalogue id is the id in lower case
// without "-"), "namedRecipeIds", "teamTemplates" and "knownSites" (objects of texts). Refused, with the
// reason: any other shape, and an id given twice when letter case is ignored.
std::expected<FerdiumTables, std::string> read_ferdium_tables(std::string_view text);

// The tables' text as built into the program, and the tables read from it once and then shared.
std::string_view ferdium_tables_text();
const FerdiumTables& ferdium_tables();

std::string ascii_lower(std::string_view text);

// The catalogue id a Ferdium recipe id stands for, letter case ignored; none when no row names it.
std::optional<std::string_view> mapped_recipe_id(std::string_view ferdium_id);
// The address template of a team-based service, by catalogue id.
std::optional<std::string_view> team_template(std::string_view catalogue_id);
// The fixed address of a site the catalogue has no recipe for, by Ferdium recipe id, letter case ignored.
std::optional<std::string_view> known_site(std::string_view ferdium_id);

} // namespace ombrix
