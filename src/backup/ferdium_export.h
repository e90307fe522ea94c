#pragma once

// A Ferdium or Ferdi export as the import reads it: the services and workspaces it lists, and the custom
// styles and scripts found beside Ferdium's recipes.

#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::size_t FERDIUM_EXPORT_MAX_BYTES = 8'388'608;
inline constexpr std::size_t FERDIUM_MAX_SERVICES = 300;
inline constexpr std::size_t FERDIUM_MAX_WORKSPACES = 50;
inline constexpr std::size_t FERDIUM_LEFT_OVER_NAMED = 10;

inline constexpr std::string_view FERDIUM_TOO_BIG = "That file is too big to be an export";
inline constexpr std::string_view FERDIUM_NOT_AN_EXPORT =
    "That isn\u2019t a Ferdium or Ferdi export. In Ferdium, choose Help \u2192 Import/Export Configuration Data, "
    "then Export data.";
inline constexpr std::string_view FERDIUM_EMPTY = "That file has no services or workspaces";

// The user's own style and script for one Ferdium recipe, each none when Ferdium kept none.
struct FerdiumUserFiles {
    std::optional<std::string> css;
    std::optional<std::string> script;

    bool operator==(const FerdiumUserFiles&) const = default;
};

struct FerdiumExport {
    using UserFileMap = std::map<std::string, FerdiumUserFiles, std::less<>>;

    // The export's records as they stand, whatever their type: the mapping reads them.
    std::vector<json::Value> services;
    std::vector<json::Value> workspaces;
    // By Ferdium recipe id, exactly as exported.
    UserFileMap user_files;
    // The services past the first 300, which are never mapped: how many, and the names of the first few.
    std::uint64_t services_left_over = 0;
    std::vector<std::string> left_over_names;
};

// The first 300 services and the first 50 workspaces of an export text, with no user files yet, and what
// the services past the 300th are called (the first FERDIUM_LEFT_OVER_NAMED of them). Refused
// with the sentence the user sees: a text over 8 MiB, one that is not a JSON object (invalid UTF-8
// included), and one without a service or a workspace. A `services` or `workspaces` member that is not a
// list counts as an empty one.
std::expected<FerdiumExport, std::string> parse_ferdium_export(std::string_view text);

// The Ferdium recipe id of an exported service: "recipeId", else "recipe_id", when it is a text.
std::optional<std::string_view> exported_recipe_id(const json::Value& service);

// The value of the first of `keys` that `object` holds as a text; none when it holds none of them so, or
// is not an object.
std::optional<std::string_view> first_present_key(const json::Value& object, std::initializer_list<std::string_view> keys);

} // namespace ombrix
