#pragma once

// Reading the top level of a stored state: state.json as a text, and a backup as a parsed value.

#include "base/json.h"
#include "state/app_state.h"
#include "state/repair_notes.h"
#include "state/value_read.h"

#include <expected>
#include <optional>
#include <string_view>

namespace ombrix {

enum class AppStateField {
    services,
    workspaces,
    settings,
    active_workspace,
    active_service,
    restored_from,
    pending_deletes,
    downloads,
    unfinished,
    unlock_fails,
    schema,
    unlock_after,
    update_ok,
    update_failed,
    appimage_told,
    appmenu_told,
    close_told,
};

// The readable top-level key, or none for any other key (those go to the extra keys, the chrome-only keys
// included).
std::optional<AppStateField> app_state_field_id(std::string_view key);

// Reads the text of state.json leniently (values reset, entries skipped, each with a note; services and
// workspaces left out are counted). Unreadable, with the reader's message and position: text that is not
// JSON or not one object, a readable key given twice, and a list key holding something other than a list
// or null. Does not repair.
std::expected<AppState, JsonError> read_app_state(std::string_view text);

// The same rules for a backup's parsed top level, whose repeated keys already kept their later value.
// Fails when the value is not an object or a list key holds something other than a list or null.
ReadResult<AppState> app_state_from_value(const json::Value& value);

} // namespace ombrix
