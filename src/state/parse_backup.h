#pragma once

// Reading a backup text into a state: an exported backup, a daily backup, or a state file.

#include "state/app_state.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ombrix {

// The state of a backup text, read leniently (each reset or skip noted in the log) and repaired at
// `now_ms`; the repair mark is cleared afterwards, so that reading a backup never by itself marks the
// installed state as repaired. Refused, with the sentence the user sees: a text that is not one JSON
// object of the backup form, one without services and workspaces, and one beyond the import limits.
std::expected<AppState, std::string> parse_backup(std::string_view text, std::uint64_t now_ms);

} // namespace ombrix
