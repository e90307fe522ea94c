#pragma once

// Reading a backup text into a state: an exported backup, a daily backup, or a state file.

#include "base/json.h"
#include "state/app_state.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// The state of a backup text, read leniently (each reset or skip noted in the log) and repaired at
// `now_ms`; the repair mark is cleared afterwards, so that reading a backup never by itself marks the
// installed state as repaired. Refused, with the sentence the user sees: a text that is not one JSON
// object of the backup form, one without services and workspaces, and one beyond the import limits.
std::expected<AppState, std::string> parse_backup(std::string_view text, std::uint64_t now_ms);

// The same, with the text's own `settings` member kept aside when it is an object: an import lays those
// keys over the running settings, so that a key the file lacks keeps its current value rather than the
// default the parsed state holds.
struct ParsedBackup {
    AppState state;
    std::optional<json::Value> settings;
    // The text's own `services` list as it stood (null when it is none), so that an import can tell the user
    // which of them the reading and the repair left out.
    json::Value services;
};
std::expected<ParsedBackup, std::string> parse_backup_with_settings(std::string_view text, std::uint64_t now_ms);

} // namespace ombrix
