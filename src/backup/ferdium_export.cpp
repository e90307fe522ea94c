/*
 * Turns the text of an export into bounded lists of services and workspaces, or into the sentence
 * that tells the user why it was refused. The size is checked before the parse, the services past
 * the limit are noted next, and only then are the kept records moved out of the parsed tree. The
 * key lookups at the end read single texts from a record and also serve the mapping.
 */
#include "backup/ferdium_export.h"

#include "base/visible_text.h"
#include "state/value_rules.h"

#include <algorithm>

namespace ombrix {

namespace {

// Moves the elements out of `root`, which keeps moved-from ones in their place, so nothing may
// read that list afterwards. A missing or non-list member gives an empty result.
std::vector<json::Value> first_elements(json::Value& root, const char* member, std::size_t limit)
{
    std::vector<json::Value> out;
    auto it = root.find(member);
    if (it == root.end() || !it->is_array())
        return out;
    auto& list = it->get_ref<json::Value::array_t&>();
    const std::size_t n = std::min(list.size(), limit);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(std::move(list[i]));
    return out;
}

// The name a service past the limit would have shown, as far as its own record gives one.
std::string left_over_name(const json::Value& service)
{
    std::optional<std::string_view> given = first_present_key(service, {"name"});
    if (!given && service.is_object())
        if (auto settings = service.find("settings"); settings != service.end())
            given = first_present_key(*settings, {"name"});
    std::string name = given ? visible_text(*given, MAX_SERVICE_NAME_CHARS) : std::string();
    return name.empty() ? std::string("Service") : name;
}

void note_left_over(const json::Value& root, FerdiumExport& out)
{
    auto it = root.find("services");
    if (it == root.end() || !it->is_array() || it->size() <= FERDIUM_MAX_SERVICES)
        return;
    // With 350 services, 50 are left over and those at index 300 to 309 are named.
    out.services_left_over = it->size() - FERDIUM_MAX_SERVICES;
    const std::size_t named = std::min<std::size_t>(it->size(), FERDIUM_MAX_SERVICES + FERDIUM_LEFT_OVER_NAMED);
    for (std::size_t i = FERDIUM_MAX_SERVICES; i < named; ++i)
        out.left_over_names.push_back(left_over_name((*it)[i]));
}

} // namespace

std::expected<FerdiumExport, std::string> parse_ferdium_export(std::string_view text)
{
    if (text.size() > FERDIUM_EXPORT_MAX_BYTES)
        return std::unexpected(std::string(FERDIUM_TOO_BIG));
    auto root = json::parse(text);
    if (!root || !root->is_object())
        return std::unexpected(std::string(FERDIUM_NOT_AN_EXPORT));
    FerdiumExport out;
    note_left_over(*root, out);
    out.services = first_elements(*root, "services", FERDIUM_MAX_SERVICES);
    out.workspaces = first_elements(*root, "workspaces", FERDIUM_MAX_WORKSPACES);
    if (out.services.empty() && out.workspaces.empty())
        return std::unexpected(std::string(FERDIUM_EMPTY));
    return out;
}

// A key whose value is not a text is passed over, so {"recipeId":7,"recipe_id":"gmail"} gives
// "gmail"; an empty text does count. The view points into `object`, which must outlive it.
std::optional<std::string_view> first_present_key(const json::Value& object, std::initializer_list<std::string_view> keys)
{
    if (!object.is_object())
        return std::nullopt;
    for (std::string_view key : keys) {
        auto it = object.find(key);
        if (it != object.end() && it->is_string())
            return std::string_view(it->get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::optional<std::string_view> exported_recipe_id(const json::Value& service)
{
    return first_present_key(service, {"recipeId", "recipe_id"});
}

} // namespace ombrix
