#pragma once

// One web app the user added, an entry of `services`.

#include "base/json.h"
#include "state/permission.h"
#include "state/value_read.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// A brand mark drawn for a service.
struct Brand {
    std::string color; // "#rrggbb"
    std::string path;  // SVG path data

    bool operator==(const Brand&) const = default;
};

struct Service {
    std::string id;
    std::string recipe_id;
    std::string name;
    std::string url;
    std::optional<std::string> icon; // a data:image/... address
    // Absent (the key left out), null (the key holding null) or a mark; all three survive a round trip.
    std::optional<std::optional<Brand>> brand;
    std::optional<std::string> tile_label;
    std::optional<std::string> tile_color;
    std::vector<std::string> workspace_ids;
    bool enabled = true;
    bool notifications = true;
    bool badge = true;
    bool keep_awake = false;
    bool is_private = false; // key `private`
    std::optional<std::string> user_agent;
    std::optional<std::vector<std::string>> spell_languages;
    // Finite whenever it came from a reader; whoever computes a new zoom must keep it finite too.
    double zoom = 1.0;
    bool muted = false;
    bool hide_text = false;
    std::optional<std::string> css;
    std::optional<std::string> script;
    bool script_off = false;
    bool script_own_site = false;
    bool dark_pages = false;
    std::vector<std::string> open_hosts;
    std::optional<std::string> unread_selector;
    Permission media = Permission::ask;
    bool calls_in_browser = false;
    Permission screen = Permission::ask;
    Permission location = Permission::ask;
    std::optional<bool> devtools;
    std::vector<std::string> extensions; // ids of installed extensions turned on here
    std::optional<std::string> key;      // the service's own shortcut
    ExtraKeys extra;

    bool operator==(const Service&) const = default;
};

inline constexpr std::size_t SERVICE_FIELD_COUNT = 33;

// Index of a known key among the 33, in written order (case matters); none for an unknown key.
std::optional<std::size_t> service_field_id(std::string_view key);

// Reads one service from an object. `id`, `recipeId`, `name` and `url` are required; any value that does
// not fit its key fails the whole service. A null `zoom` reads as 1.0, so that a zoom once written as null
// never costs the service.
ReadResult<Service> service_from_value(const json::Value& v);

void ser_service(json::Writer& w, const Service& s);
// The compact text of one service, as an entry of `services`.
std::string service_to_json(const Service& s);

// The service with that id, or null.
const Service* find_service(const std::vector<Service>& services, std::string_view id);
Service* find_service(std::vector<Service>& services, std::string_view id);

} // namespace ombrix
