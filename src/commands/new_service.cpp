/*
 * Reads a new service from a JSON object or positional array and turns it into a full service
 * record. A parsed JSON value no longer shows repeated keys, so a separate pass over the raw text
 * finds them, and its result is handed to the reader as an argument. The reader checks shape,
 * field types and required fields, stopping at the first error. Building the record is a last,
 * separate step that fills in starting settings.
 */
#include "commands/new_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>

namespace ombrix::commands {

namespace {

// The order matters three times: it gives the positions in the array form, the case numbers in
// read_field, and the required fields, which must stay in front.
constexpr std::array<std::string_view, 7> FIELDS = {"recipeId", "name", "url", "icon", "brand", "workspaceIds", "private"};
constexpr std::size_t REQUIRED_FIELDS = 3;

// Both keys are required and must be strings; other keys are ignored whatever their value.
ReadResult<Brand> brand_from_object(const json::Value& v)
{
    if (!v.is_object())
        return std::unexpected(invalid_type(v, "struct Brand"));
    std::optional<std::string> color;
    std::optional<std::string> path;
    for (const auto& [key, value] : v.items()) {
        if (key != "color" && key != "path")
            continue;
        auto text = read_string(value);
        if (!text)
            return std::unexpected(std::move(text.error()));
        (key == "color" ? color : path) = std::move(*text);
    }
    if (!color)
        return std::unexpected(missing_field("color"));
    if (!path)
        return std::unexpected(missing_field("path"));
    return Brand{std::move(*color), std::move(*path)};
}

// The index is a position in FIELDS, so a change there needs the same change in these cases.
// Callers keep it below the size of FIELDS.
ReadResult<void> read_field(NewService& out, std::size_t field, const json::Value& v)
{
    // Writes the target only when the read succeeded; otherwise the reader's error is passed on.
    auto store = [](auto& into, auto read) -> ReadResult<void> {
        if (!read)
            return std::unexpected(std::move(read.error()));
        into = std::move(*read);
        return {};
    };
    switch (field) {
    case 0: return store(out.recipe_id, read_string(v));
    case 1: return store(out.name, read_string(v));
    case 2: return store(out.url, read_string(v));
    case 3: return store(out.icon, read_opt_string(v));
    case 4: {
        // An explicit null is accepted as no brand, while other values that are not objects are a
        // type error.
        if (v.is_null()) {
            out.brand = std::optional<Brand>{};
            return {};
        }
        auto brand = brand_from_object(v);
        if (!brand)
            return std::unexpected(std::move(brand.error()));
        out.brand = std::optional<Brand>(std::move(*brand));
        return {};
    }
    case 5: return store(out.workspace_ids, read_string_list(v));
    // Position 6, "private", the last one in FIELDS.
    default: return store(out.is_private, read_bool(v));
    }
}

// Walks the text once to find a key repeated in the object under the top-level key the finder watches.
class RepeatFinder final : public nlohmann::json_sax<json::Value> {
public:
    RepeatFinder(std::string_view arg, std::span<const std::string_view> keys) : m_arg(arg), m_keys(keys) {}

    std::optional<std::string> found() const { return m_found; }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    // Depth counts arrays as well as objects. In {"service":{"name":"a","name":"b"}} with
    // "service" watched, the outer object is depth 1, its key sets the target flag, and the inner
    // object at depth 2 starts the watch. The second "name" is then already in the seen set and
    // becomes the result.
    bool start_object(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 2 && m_next_is_target) {
            // A later value of the same top-level key replaces the earlier one, so only the last counts.
            m_watching = true;
            m_seen.clear();
            m_found.reset();
        }
        // The flag holds only for the value right after the key, so every kind of value start
        // clears it.
        m_next_is_target = false;
        return true;
    }
    bool key(string_t& k) override
    {
        if (m_depth == 1) {
            // Set anew for each top-level key, so an object under a different key is not watched.
            m_next_is_target = k == m_arg;
        } else if (m_watching && m_depth == 2 && !m_found) {
            // Unknown keys may repeat freely, because the reader ignores them. Once a repeat is
            // found, later ones do not replace it.
            bool known = std::find(m_keys.begin(), m_keys.end(), k) != m_keys.end();
            if (known && !m_seen.insert(k).second)
                m_found = k;
        }
        return true;
    }
    bool end_object() override
    {
        // Checked before the depth drops: closing a deeper object, such as a brand at depth 3,
        // must not end the watch.
        if (m_depth == 2)
            m_watching = false;
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++m_depth;
        m_next_is_target = false;
        return true;
    }
    bool end_array() override
    {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Text that fails to parse reports no repeat, even if one was seen earlier; returning
        // false stops the parser.
        m_found.reset();
        return false;
    }

private:
    bool scalar()
    {
        m_next_is_target = false;
        return true;
    }

    // Views only: the argument name and the key list must outlive the finder, which here lives for
    // one call.
    std::string_view m_arg;
    std::span<const std::string_view> m_keys;
    int m_depth = 0;
    bool m_next_is_target = false;
    bool m_watching = false;
    std::set<std::string, std::less<>> m_seen;
    std::optional<std::string> m_found;
};

} // namespace

// Shorthand that looks for the fields of a new service.
std::optional<std::string> first_repeated_key(std::string_view text, std::string_view arg)
{
    return first_repeated_key(text, arg, FIELDS);
}

std::optional<std::string> first_repeated_key(std::string_view text, std::string_view arg,
                                              std::span<const std::string_view> keys)
{
    RepeatFinder finder(arg, keys);
    // The text was read by the JSON layer already; this pass only looks at its keys.
    (void)json::Value::sax_parse(text.begin(), text.end(), &finder, json::Value::input_format_t::json, true, true);
    return finder.found();
}

// The repeated key, if there is one, should come from first_repeated_key on the same text, since
// the value alone cannot reveal it. It affects only the object form and is reported before any
// field is read.
ReadResult<NewService> new_service_from_value(const json::Value& v, std::optional<std::string_view> repeated_key)
{
    NewService out;
    if (v.is_object()) {
        if (repeated_key)
            return std::unexpected(fmt::format("duplicate field `{}`", *repeated_key));
        std::array<bool, FIELDS.size()> seen{};
        for (const auto& [key, value] : v.items()) {
            auto at = std::find(FIELDS.begin(), FIELDS.end(), key);
            if (at == FIELDS.end())
                continue;
            auto field = static_cast<std::size_t>(at - FIELDS.begin());
            if (auto read = read_field(out, field, value); !read)
                return std::unexpected(std::move(read.error()));
            seen[field] = true;
        }
        // Missing fields are reported in FIELDS order, so an object holding only "url" names
        // "recipeId" first.
        for (std::size_t field = 0; field < REQUIRED_FIELDS; ++field)
            if (!seen[field])
                return std::unexpected(missing_field(FIELDS[field]));
        return out;
    }
    // The position selects the field, and 3 to 7 elements are accepted. Four elements set recipe
    // id, name, url and icon, leaving the rest as NewService starts them.
    if (v.is_array()) {
        if (v.size() < REQUIRED_FIELDS)
            return std::unexpected(invalid_length(v.size(), "struct NewService with 7 elements"));
        if (v.size() > FIELDS.size())
            return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
        for (std::size_t field = 0; field < v.size(); ++field)
            if (auto read = read_field(out, field, v[field]); !read)
                return std::unexpected(std::move(read.error()));
        return out;
    }
    return std::unexpected(invalid_type(v, "struct NewService"));
}

// Takes the request by value so its strings and lists can be moved out. The id is used as given,
// with no check for duplicates, and the service is not added to any list here.
Service service_from_new(NewService added, std::string id, bool dark_pages_for_new)
{
    Service s;
    s.id = std::move(id);
    s.recipe_id = std::move(added.recipe_id);
    s.name = std::move(added.name);
    s.url = std::move(added.url);
    s.icon = std::move(added.icon);
    s.brand = std::move(added.brand);
    s.workspace_ids = std::move(added.workspace_ids);
    s.is_private = added.is_private;
    s.enabled = true;
    s.notifications = true;
    s.badge = true;
    s.keep_awake = false;
    s.muted = false;
    s.hide_text = false;
    s.script_off = false;
    s.script_own_site = false;
    s.calls_in_browser = false;
    // The one starting setting that the caller decides; the other switches are fixed here.
    s.dark_pages = dark_pages_for_new;
    s.zoom = 1.0;
    s.media = Permission::ask;
    s.screen = Permission::ask;
    s.location = Permission::ask;
    return s;
}

} // namespace ombrix::commands
