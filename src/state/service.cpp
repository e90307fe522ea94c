/*
 * Converts a service between JSON and the Service struct from one table, FIELDS. Each row ties a
 * key to a member pointer, and std::visit on the pointer's type chooses how the value is read or
 * written. service_from_value looks up each key, hands known ones to read_field and keeps unknown
 * ones in extra; ser_service walks the table and then adds extra. A position in FIELDS therefore
 * sets the output order, is the id answered by service_field_id and, for the first four, makes the
 * key required.
 */
#include "state/service.h"

#include "state/field_writers.h"
#include "state/record_fields.h"

#include <algorithm>
#include <array>
#include <variant>

namespace ombrix {

namespace {

// When a key is written. write_field consults this only for optional strings (when_set), plain
// string lists (when_not_empty) and plain bools (when_true). A brand, an optional list or an
// optional bool is left out when unset, whatever the row says.
enum class Write { always, when_set, when_true, when_not_empty };

using Member = std::variant<std::string Service::*, std::optional<std::string> Service::*,
                            std::optional<std::optional<Brand>> Service::*, std::vector<std::string> Service::*,
                            std::optional<std::vector<std::string>> Service::*, bool Service::*,
                            std::optional<bool> Service::*, double Service::*, Permission Service::*>;

using namespace json::key_literals;

struct FieldDef {
    json::Key key;
    Member member;
    // Rows that name no rule are written even when unset or default, so an unset icon appears as
    // null.
    Write write = Write::always;
};

// These rows must stay at the front of FIELDS, because service_from_value tells a required field
// by its position alone.
constexpr std::size_t REQUIRED_FIELDS = 4; // id, recipeId, name, url: the first four

// Moving a row changes both the written order and the ids that service_field_id answers. A new row
// needs SERVICE_FIELD_COUNT raised with it.
const std::array<FieldDef, SERVICE_FIELD_COUNT> FIELDS = {{
    {"id"_key, &Service::id},
    {"recipeId"_key, &Service::recipe_id},
    {"name"_key, &Service::name},
    {"url"_key, &Service::url},
    {"icon"_key, &Service::icon},
    {"brand"_key, &Service::brand, Write::when_set},
    {"tileLabel"_key, &Service::tile_label, Write::when_set},
    {"tileColor"_key, &Service::tile_color, Write::when_set},
    {"workspaceIds"_key, &Service::workspace_ids},
    {"enabled"_key, &Service::enabled},
    {"notifications"_key, &Service::notifications},
    {"badge"_key, &Service::badge},
    {"keepAwake"_key, &Service::keep_awake},
    {"private"_key, &Service::is_private},
    {"userAgent"_key, &Service::user_agent},
    {"spellLanguages"_key, &Service::spell_languages, Write::when_set},
    {"zoom"_key, &Service::zoom},
    {"muted"_key, &Service::muted},
    {"hideText"_key, &Service::hide_text},
    {"css"_key, &Service::css, Write::when_set},
    {"script"_key, &Service::script, Write::when_set},
    {"scriptOff"_key, &Service::script_off},
    {"scriptOwnSite"_key, &Service::script_own_site},
    {"darkPages"_key, &Service::dark_pages},
    {"openHosts"_key, &Service::open_hosts, Write::when_not_empty},
    {"unreadSelector"_key, &Service::unread_selector, Write::when_set},
    {"media"_key, &Service::media},
    {"callsInBrowser"_key, &Service::calls_in_browser, Write::when_true},
    {"screen"_key, &Service::screen},
    {"location"_key, &Service::location},
    {"devtools"_key, &Service::devtools, Write::when_set},
    {"extensions"_key, &Service::extensions},
    {"key"_key, &Service::key, Write::when_set},
}};

// Yields the inner optional of Service::brand. A null gives a brand that is set but holds no mark,
// while an absent key never gets here and leaves the member unset.
ReadResult<std::optional<Brand>> brand_from_value(const json::Value& v)
{
    if (v.is_null()) {
        return std::optional<Brand>{};
    }
    Brand b;
    if (v.is_object()) {
        // Presence is tracked apart from the texts, since an empty b.color could not tell a
        // missing key from one given as "".
        bool has_color = false;
        bool has_path = false;
        for (const auto& [key, value] : v.items()) {
            // Other keys inside a mark are dropped, unlike those of the service itself, which go
            // to extra.
            if (key != "color" && key != "path") {
                continue;
            }
            auto text = read_string(value);
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            if (key == "color") {
                b.color = std::move(*text);
                has_color = true;
            } else {
                b.path = std::move(*text);
                has_path = true;
            }
        }
        if (!has_color) {
            return std::unexpected(missing_field("color"));
        }
        if (!has_path) {
            return std::unexpected(missing_field("path"));
        }
        return b;
    }
    if (v.is_array()) {
        // The array form has no defaults: ["#000000"] has size 1 and fails.
        if (v.size() != 2) {
            return std::unexpected(invalid_length(v.size(), "struct Brand with 2 elements"));
        }
        auto color = read_string(v[0]);
        if (!color) {
            return std::unexpected(std::move(color.error()));
        }
        auto path = read_string(v[1]);
        if (!path) {
            return std::unexpected(std::move(path.error()));
        }
        return Brand{std::move(*color), std::move(*path)};
    }
    return std::unexpected(invalid_type(v, "struct Brand"));
}

ReadResult<double> zoom_from_value(const json::Value& v)
{
    // The writer puts null for a zoom that is not finite; reading that back as the default keeps the
    // service instead of dropping it for one number.
    if (v.is_null()) {
        return 1.0;
    }
    return read_f64(v);
}

// Reads v into the member that f names. A row with a type already in Member needs no change here;
// a new type does not compile until it has a branch both here and in write_field.
ReadResult<void> read_field(Service& s, const FieldDef& f, const json::Value& v)
{
    return std::visit(
        Overloaded{
            [&](std::string Service::*m) { return assign_read(s.*m, read_string(v)); },
            [&](std::optional<std::string> Service::*m) { return assign_read(s.*m, read_opt_string(v)); },
            [&](std::optional<std::optional<Brand>> Service::*m) { return assign_read(s.*m, brand_from_value(v)); },
            [&](std::vector<std::string> Service::*m) { return assign_read(s.*m, read_string_list(v)); },
            [&](std::optional<std::vector<std::string>> Service::*m) -> ReadResult<void> {
                // A null means unset, and the writer leaves an unset list out, so
                // "spellLanguages":null is gone after one round trip.
                if (v.is_null()) {
                    (s.*m).reset();
                    return {};
                }
                return assign_read(s.*m, read_string_list(v));
            },
            [&](bool Service::*m) { return assign_read(s.*m, read_bool(v)); },
            [&](std::optional<bool> Service::*m) -> ReadResult<void> {
                // Unset is a state of its own here: a devtools of false is written back, a null
                // one is left out.
                if (v.is_null()) {
                    (s.*m).reset();
                    return {};
                }
                return assign_read(s.*m, read_bool(v));
            },
            [&](double Service::*m) { return assign_read(s.*m, zoom_from_value(v)); },
            [&](Permission Service::*m) { return assign_read(s.*m, permission_from_value(v)); },
        },
        f.member);
}

// Writes the key together with its value, or neither, so that the object around it stays well
// formed.
void write_field(json::Writer& w, const Service& s, const FieldDef& f)
{
    std::visit(Overloaded{
                   [&](std::string Service::*m) { w.field(f.key, s.*m); },
                   [&](std::optional<std::string> Service::*m) {
                       // Unset texts differ by row: userAgent is written as null, tileLabel is
                       // left out.
                       if (f.write != Write::when_set || (s.*m).has_value()) {
                           ser_opt_string_field(w, f.key, s.*m);
                       }
                   },
                   [&](std::optional<std::optional<Brand>> Service::*m) {
                       const auto& brand = s.*m;
                       // An unset outer optional writes no key; a set one with nothing inside
                       // writes null below. Merging the two tests would lose the difference that
                       // brand_from_value keeps.
                       if (!brand) {
                           return;
                       }
                       w.key(f.key);
                       if (!*brand) {
                           w.null();
                           return;
                       }
                       w.begin_object();
                       w.field("color"_key, (*brand)->color);
                       w.field("path"_key, (*brand)->path);
                       w.end_object();
                   },
                   [&](std::vector<std::string> Service::*m) {
                       // An empty openHosts is left out, while an empty workspaceIds is written as
                       // [].
                       if (f.write != Write::when_not_empty || !(s.*m).empty()) {
                           ser_string_list_field(w, f.key, s.*m);
                       }
                   },
                   [&](std::optional<std::vector<std::string>> Service::*m) {
                       if (s.*m) {
                           ser_string_list_field(w, f.key, *(s.*m));
                       }
                   },
                   [&](bool Service::*m) {
                       // A false callsInBrowser is left out; a false muted is written.
                       if (f.write != Write::when_true || s.*m) {
                           w.field(f.key, s.*m);
                       }
                   },
                   [&](std::optional<bool> Service::*m) {
                       if (s.*m) {
                           w.field(f.key, *(s.*m));
                       }
                   },
                   [&](double Service::*m) { ser_f64_field(w, f.key, s.*m); },
                   [&](Permission Service::*m) { ser_permission_field(w, f.key, s.*m); },
               },
               f.member);
}

// The fields' positions in FIELDS, in the byte order of their keys.
const std::array<std::uint8_t, SERVICE_FIELD_COUNT>& fields_by_key()
{
    // Built on the first call and kept for the rest of the run; the language lets one thread build
    // it while others wait.
    static const auto order = [] {
        // A byte is enough for a position while there are at most 256 fields.
        std::array<std::uint8_t, SERVICE_FIELD_COUNT> made{};
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<std::uint8_t>(i);
        // The result holds table positions, not keys: it begins 11, 5, 27, 19 for badge, brand,
        // callsInBrowser and css.
        std::sort(made.begin(), made.end(),
                  [](std::uint8_t a, std::uint8_t b) { return FIELDS[a].key.name() < FIELDS[b].key.name(); });
        return made;
    }();
    return order;
}

} // namespace

std::optional<std::size_t> service_field_id(std::string_view key)
{
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (FIELDS[i].key.name() == key) {
            return i;
        }
    }
    return std::nullopt;
}

ReadResult<Service> service_from_value(const json::Value& v)
{
    // There is no array form for a service, unlike for a brand.
    if (!v.is_object()) {
        return std::unexpected(invalid_type(v, "struct Service"));
    }
    Service s;
    std::array<bool, REQUIRED_FIELDS> seen{};
    // An object's entries come in the byte order of their keys, so each key is looked for from just past
    // the field found before it, where it nearly always is; a key not there is looked for everywhere.
    const auto& by_key = fields_by_key();
    // Where the next search in by_key starts. In a record of just the required keys, id is found
    // at sorted position 10, so ahead becomes 11; name is then found at 16 after five skipped
    // names, and ahead becomes 17.
    std::size_t ahead = 0;
    auto field_of = [&](std::string_view key) -> std::optional<std::size_t> {
        for (std::size_t j = ahead; j < by_key.size(); ++j) {
            const std::string_view name = FIELDS[by_key[j]].key.name();
            if (name == key) {
                ahead = j + 1;
                return by_key[j];
            }
            // The names that follow are larger still, so the key cannot be among them. ahead stays
            // as it was, so an unknown key does not disturb the search for the next one.
            if (key < name)
                break;
        }
        return service_field_id(key);
    };
    for (const auto& [key, value] : v.items()) {
        auto id = field_of(key);
        if (!id) {
            // The value is kept whole, so that ser_service can write a key this table does not
            // know back again.
            s.extra[key] = value;
            continue;
        }
        if (auto r = read_field(s, FIELDS[*id], value); !r) {
            return std::unexpected(std::move(r.error()));
        }
        // The test also keeps the index inside seen, which has only four entries.
        if (*id < REQUIRED_FIELDS) {
            seen[*id] = true;
        }
    }
    // Runs after all keys are read, since a required key may come last. When several are missing,
    // the first in table order is named: without id and url, the error is about id.
    for (std::size_t i = 0; i < REQUIRED_FIELDS; ++i) {
        if (!seen[i]) {
            return std::unexpected(missing_field(FIELDS[i].key.name()));
        }
    }
    return s;
}

void ser_service(json::Writer& w, const Service& s)
{
    w.begin_object();
    for (const auto& f : FIELDS) {
        write_field(w, s, f);
    }
    // Reading puts only keys outside FIELDS into extra, so a service that was read does not get a
    // known key written twice.
    ser_extra_keys(w, s.extra);
    w.end_object();
}

std::string service_to_json(const Service& s)
{
    std::string out;
    // Only a starting capacity; a longer text makes the string grow.
    out.reserve(512);
    json::Writer w(out, json::Style::compact);
    ser_service(w, s);
    return out;
}

// The pointer leads into the vector, so it must not be used after services are added or erased. If
// two services share an id, the first is found.
const Service* find_service(const std::vector<Service>& services, std::string_view id)
{
    auto it = std::find_if(services.begin(), services.end(), [&](const Service& s) { return s.id == id; });
    return it == services.end() ? nullptr : &*it;
}

// The same search for callers that change the service in place.
Service* find_service(std::vector<Service>& services, std::string_view id)
{
    auto it = std::find_if(services.begin(), services.end(), [&](const Service& s) { return s.id == id; });
    return it == services.end() ? nullptr : &*it;
}

} // namespace ombrix
