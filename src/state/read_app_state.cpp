/*
 * Builds a state from JSON by two routes. read_app_state starts from the text, refuses repeated
 * known keys and gives errors a line and column; app_state_from_value starts from a parsed value
 * and reports errors without a place. Both look a key up in FIELD_KEYS, let read_member store a
 * known one and keep the others in extra. The skip functions walk the raw text again to find where
 * a member stands, and that happens only once an error needs its position.
 */
#include "state/read_app_state.h"

#include "state/lenient.h"

#include <fmt/format.h>

#include <array>
#include <bitset>

namespace ombrix {

namespace {

// app_state_field_id casts a key's position here to AppStateField, so the order must follow the
// enumerators. A key inserted in the wrong place would send values to the wrong member. The
// array's size also sets the size of the `seen` bitset.
constexpr std::array<std::string_view, 17> FIELD_KEYS = {
    "services",     "workspaces", "settings", "activeWorkspace", "activeService", "restoredFrom",
    "pendingDeletes", "downloads", "unfinished", "unlockFails", "schema",        "unlockAfter",
    "updateOk",     "updateFailed", "appimageTold", "appmenuTold", "closeTold",
};

// Stores a list that was read, or passes its error on and leaves `into` as it was.
template <class T>
ReadResult<void> take_list(std::vector<T>& into, ReadResult<std::vector<T>> read)
{
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    into = std::move(*read);
    return {};
}

ReadResult<void> read_member(AppState& st, AppStateField field, const json::Value& v)
{
    switch (field) {
    // Here and for workspaces, a value that is no array fails the whole read, while the array's
    // entries go to a lenient reader that returns no error.
    case AppStateField::services: {
        auto entries = value_to_array(v);
        if (!entries) {
            return std::unexpected(std::move(entries.error()));
        }
        st.services = read_lenient_services(*entries, CountLeftOut::yes);
        return {};
    }
    case AppStateField::workspaces: {
        auto entries = value_to_array(v);
        if (!entries) {
            return std::unexpected(std::move(entries.error()));
        }
        st.workspaces = read_lenient_workspaces(*entries, CountLeftOut::yes);
        return {};
    }
    // The readers stored directly into a member, from here on, have no error path; the three lists
    // that go through take_list can still fail the read.
    case AppStateField::settings:
        st.settings = lenient_settings_from_value(v);
        return {};
    case AppStateField::active_workspace:
        st.active_workspace = lenient_opt_string_from_value(v);
        return {};
    case AppStateField::active_service:
        st.active_service = lenient_opt_string_from_value(v);
        return {};
    case AppStateField::restored_from:
        st.restored_from = lenient_opt_string_from_value(v);
        return {};
    case AppStateField::pending_deletes:
        return take_list(st.pending_deletes, lenient_string_list_from_value(v));
    case AppStateField::downloads:
        return take_list(st.downloads, lenient_downloads_from_value(v));
    case AppStateField::unfinished:
        return take_list(st.unfinished, lenient_downloads_from_value(v));
    case AppStateField::unlock_fails:
        st.unlock_fails = lenient_u32_from_value(v);
        return {};
    case AppStateField::schema:
        st.schema = lenient_u32_from_value(v);
        return {};
    case AppStateField::unlock_after:
        st.unlock_after = lenient_opt_u64_from_value(v);
        return {};
    case AppStateField::update_ok:
        st.update_ok = lenient_opt_u64_from_value(v);
        return {};
    case AppStateField::update_failed:
        st.update_failed = lenient_opt_u64_from_value(v);
        return {};
    case AppStateField::appimage_told:
        st.appimage_told = lenient_bool_from_value(v);
        return {};
    case AppStateField::appmenu_told:
        st.appmenu_told = lenient_bool_from_value(v);
        return {};
    case AppStateField::close_told:
        st.close_told = lenient_bool_from_value(v);
        return {};
    }
    return {};
}

// Where each top-level member of a text that is known to be one valid JSON object begins: its key and its
// value, as 1-based line and column. Only used to place an error.
struct MemberPlace {
    std::size_t key_offset = 0;
    std::size_t value_offset = 0;
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view t, std::size_t i)
{
    while (i < t.size() && is_space(t[i])) {
        ++i;
    }
    return i;
}

std::size_t skip_string(std::string_view t, std::size_t i)
{
    // `i` stands on the opening quote, so the scan starts one past it. A backslash skips the
    // character after it, which keeps an escaped quote from ending the string.
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\') {
            ++i;
        } else if (t[i] == '"') {
            return i + 1;
        }
    }
    return i;
}

std::size_t skip_value(std::string_view t, std::size_t i)
{
    if (i < t.size() && t[i] == '"') {
        return skip_string(t, i);
    }
    if (i < t.size() && (t[i] == '{' || t[i] == '[')) {
        // Counts open brackets of both kinds together, which is enough because the text is already
        // known to be valid. In {"a":[1]} the depth goes 1, 2, 1, 0, and the value ends at the 0.
        std::size_t depth = 0;
        while (i < t.size()) {
            char c = t[i];
            // Strings are jumped over whole, so a bracket inside one does not change the depth.
            if (c == '"') {
                i = skip_string(t, i);
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
            ++i;
        }
        return i;
    }
    // A number, true, false or null runs to the next comma, brace or space. A "]" need not end it,
    // since values inside arrays are passed over by the loop above.
    while (i < t.size() && t[i] != ',' && t[i] != '}' && !is_space(t[i])) {
        ++i;
    }
    return i;
}

std::vector<MemberPlace> member_places(std::string_view t)
{
    std::vector<MemberPlace> places;
    std::size_t i = skip_space(t, 0) + 1; // past "{"
    while (true) {
        i = skip_space(t, i);
        // An empty object ends here, with no places.
        if (i >= t.size() || t[i] != '"') {
            return places;
        }
        MemberPlace place;
        // In {"a": 1} the key offset is 1, at its quote, and the value offset is 6, past the colon
        // and the space.
        place.key_offset = i;
        i = skip_space(t, skip_string(t, i)) + 1; // past ":"
        place.value_offset = skip_space(t, i);
        places.push_back(place);
        i = skip_space(t, skip_value(t, place.value_offset));
        if (i >= t.size() || t[i] != ',') {
            return places;
        }
        ++i;
    }
}

JsonError data_error_at(std::string description, std::string_view text, std::size_t offset)
{
    JsonError e;
    e.description = std::move(description);
    e.kind = JsonError::Kind::data;
    e.line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++e.line;
            line_start = i + 1;
        }
    }
    e.column = offset - line_start + 1;
    return e;
}

JsonError syntax_error(const json::ReadError& r)
{
    return JsonError{r.description, r.line, r.column, JsonError::Kind::syntax};
}

} // namespace

std::optional<AppStateField> app_state_field_id(std::string_view key)
{
    // The match is exact, including case; a key that differs in any way counts as unknown.
    for (std::size_t i = 0; i < FIELD_KEYS.size(); ++i) {
        if (FIELD_KEYS[i] == key) {
            return static_cast<AppStateField>(i);
        }
    }
    return std::nullopt;
}

std::expected<AppState, JsonError> read_app_state(std::string_view text)
{
    std::size_t start = skip_space(text, 0);
    if (start >= text.size() || text[start] != '{') {
        // Not an object: a JSON error of its own, or a value of another kind, described without itself.
        auto value = json::parse(text);
        if (!value) {
            return std::unexpected(syntax_error(value.error()));
        }
        return std::unexpected(data_error_at(invalid_type(*value, "a map"), text, start));
    }
    auto members = json::parse_object_members(text);
    if (!members) {
        return std::unexpected(syntax_error(members.error()));
    }
    AppState st;
    std::bitset<FIELD_KEYS.size()> seen;
    std::optional<std::vector<MemberPlace>> places;
    // Scans the text on the first call and keeps the result, so a read without errors never pays
    // for it. `index` counts members in text order, unknown ones included, which is why the loop
    // below passes `i` and not the field's index.
    auto place_of = [&](std::size_t index) -> const MemberPlace& {
        if (!places) {
            places = member_places(text);
        }
        // Static, because the lambda returns a reference that must outlive the call.
        static const MemberPlace nowhere;
        return index < places->size() ? (*places)[index] : nowhere;
    };
    for (std::size_t i = 0; i < members->size(); ++i) {
        auto& [key, value] = (*members)[i];
        auto field = app_state_field_id(key);
        if (!field) {
            // Unknown keys skip the duplicate check; when one is repeated, the later value
            // replaces the earlier.
            st.extra[key] = std::move(value);
            continue;
        }
        auto index = static_cast<std::size_t>(*field);
        if (seen.test(index)) {
            return std::unexpected(
                data_error_at(fmt::format("duplicate field `{}`", key), text, place_of(i).key_offset));
        }
        seen.set(index);
        if (auto r = read_member(st, *field, value); !r) {
            // Placed at the value rather than the key, since the value is what could not be read.
            return std::unexpected(data_error_at(std::move(r.error()), text, place_of(i).value_offset));
        }
    }
    return st;
}

ReadResult<AppState> app_state_from_value(const json::Value& value)
{
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, "a map"));
    }
    AppState st;
    // There is no duplicate check on this route. The first member that fails ends the read, and
    // the partly filled state is dropped.
    for (const auto& [key, v] : value.items()) {
        auto field = app_state_field_id(key);
        if (!field) {
            // Copied, because the caller's value is const and stays whole;
            // parse_backup_with_settings still takes the services from it afterwards.
            st.extra[key] = v;
            continue;
        }
        if (auto r = read_member(st, *field, v); !r) {
            return std::unexpected(std::move(r.error()));
        }
    }
    return st;
}

} // namespace ombrix
