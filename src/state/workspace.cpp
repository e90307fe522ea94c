/*
 * Turns a workspace into JSON and back. Reading looks each key up in a table, fills the matching
 * field and puts unknown keys into `extra`; writing emits the known fields in a fixed order and
 * then those extras, so keys this code does not know survive a load and save. A wrong type fails
 * the whole workspace for some fields and is tolerated for others.
 */
#include "state/workspace.h"

#include "state/field_writers.h"
#include "state/repair_notes.h"

#include <array>

namespace ombrix {

namespace {

// The position of a key is the value of its WorkspaceField: "sleepOnLeave" at index 4 becomes
// sleep_on_leave. Both lists must keep the same order, since the lookup casts the index.
constexpr std::array<std::string_view, 6> FIELD_KEYS = {"id", "name", "color", "label", "sleepOnLeave", "order"};

} // namespace

std::optional<WorkspaceField> workspace_field_id(std::string_view key)
{
    for (std::size_t i = 0; i < FIELD_KEYS.size(); ++i) {
        if (FIELD_KEYS[i] == key) {
            return static_cast<WorkspaceField>(i);
        }
    }
    return std::nullopt;
}

ReadResult<Workspace> read_workspace_map(const json::Value& v)
{
    if (!v.is_object()) {
        return std::unexpected(invalid_type(v, "struct Workspace"));
    }
    Workspace ws;
    // Flags record that a key was present, because an empty string in the field would not tell a
    // missing key from an empty value.
    bool has_id = false;
    bool has_name = false;
    bool has_color = false;
    for (const auto& [key, value] : v.items()) {
        auto field = workspace_field_id(key);
        if (!field) {
            ws.extra[key] = value;
            continue;
        }
        switch (*field) {
        case WorkspaceField::id:
        case WorkspaceField::name:
        // The three required strings share one read, so a wrong type in any of them ends the
        // reading with the same kind of error.
        case WorkspaceField::color: {
            auto text = read_string(value);
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            if (*field == WorkspaceField::id) {
                ws.id = std::move(*text);
                has_id = true;
            } else if (*field == WorkspaceField::name) {
                ws.name = std::move(*text);
                has_name = true;
            } else {
                ws.color = std::move(*text);
                has_color = true;
            }
            break;
        }
        case WorkspaceField::label: {
            auto label = read_opt_string(value);
            if (!label) {
                return std::unexpected(std::move(label.error()));
            }
            ws.label = std::move(*label);
            break;
        }
        case WorkspaceField::sleep_on_leave:
            // A wrong type becomes "absent", not false, because the two mean different things.
            ws.sleep_on_leave = value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
            break;
        case WorkspaceField::order:
            ws.order.clear();
            // Null counts as an empty list, while any other value that is not an array fails the
            // workspace.
            if (value.is_null()) {
                break;
            }
            if (!value.is_array()) {
                return std::unexpected(invalid_type(value, "a sequence"));
            }
            for (const auto& element : value) {
                if (element.is_string()) {
                    ws.order.push_back(element.get<std::string>());
                } else {
                    // The note is built from the type error, and the remaining elements are still
                    // read.
                    note_skipped_entry(invalid_type(element, "a string"));
                }
            }
            break;
        }
    }
    // Checked after the loop because keys may come in any order; when several are missing, `id` is
    // reported first, then `name`.
    if (!has_id) {
        return std::unexpected(missing_field("id"));
    }
    if (!has_name) {
        return std::unexpected(missing_field("name"));
    }
    if (!has_color) {
        return std::unexpected(missing_field("color"));
    }
    return ws;
}

void ser_workspace(json::Writer& w, const Workspace& ws)
{
    using namespace json::key_literals;
    w.begin_object();
    w.field("id"_key, ws.id);
    w.field("name"_key, ws.name);
    w.field("color"_key, ws.color);
    if (ws.label) {
        w.field("label"_key, *ws.label);
    }
    if (ws.sleep_on_leave) {
        w.field("sleepOnLeave"_key, *ws.sleep_on_leave);
    }
    if (!ws.order.empty()) {
        ser_string_list_field(w, "order"_key, ws.order);
    }
    ser_extra_keys(w, ws.extra);
    w.end_object();
}

} // namespace ombrix
