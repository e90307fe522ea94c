#pragma once

// `NewService`, what the add-service view hands add_service: the chosen recipe, name and address and the
// few choices made there. Everything else of the new service takes its defaults.

#include "base/json.h"
#include "state/service.h"
#include "state/value_read.h"

#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace ombrix::commands {

struct NewService {
    std::string recipe_id;
    std::string name;
    std::string url;
    std::optional<std::string> icon;
    // Absent, null and a mark stay three different things through to the stored service.
    std::optional<std::optional<Brand>> brand;
    std::vector<std::string> workspace_ids;
    bool is_private = false;

    bool operator==(const NewService&) const = default;
};

// An object with `recipeId`, `name` and `url` required (other keys ignored), or an array of three to seven
// values in that order: recipeId, name, url, icon, brand, workspaceIds, private. `repeated_key` is the first
// key that the object's text gives twice, which fails the read as serde's "duplicate field".
ReadResult<NewService> new_service_from_value(const json::Value& v, std::optional<std::string_view> repeated_key = {});

// The first key given twice, in text order, inside the object that the top-level key `arg` of the JSON
// object text `text` holds; none when there is no such object or no key repeats.
std::optional<std::string> first_repeated_key(std::string_view text, std::string_view arg);
// The same for the keys `keys` of any record argument.
std::optional<std::string> first_repeated_key(std::string_view text, std::string_view arg,
                                              std::span<const std::string_view> keys);

// The service add_service stores before validation: a fresh id, the given fields, `darkPages` from the
// settings, every other field at the add-service defaults.
Service service_from_new(NewService added, std::string id, bool dark_pages_for_new);

} // namespace ombrix::commands
