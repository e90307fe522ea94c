#pragma once

// The diagnostics report: a few lines on the program, the system, the update checks and the state, made
// for the user to copy into a bug report.

#include "commands/area_calls.h"
#include "commands/command_table.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix::commands {

// Everything the report says, copied out under the locks before the text is made.
struct DiagnosticsFacts {
    std::string os;     // as the platform words it: "Windows 10.0.22631", or "unknown"
    std::string engine; // as the platform words it: "WebView2 131.0.2903.86", "WebView2 unknown"
    std::optional<bool> passkeys;
    bool safe_mode = false;
    bool hardware_acceleration = true;
    UpdateCheckStatus update_checks;
    std::optional<UpdateSignedWith> signed_with;
    std::optional<std::string> staged_version;
    std::size_t services = 0;
    std::size_t loaded_services = 0;
    std::size_t workspaces = 0;
    bool lock_set = false;
};

std::string diagnostics_text(const DiagnosticsFacts& facts);

// A Windows file time as "%Y-%m-%d %H:%M UTC"; times before 1970 are counted backwards from it.
std::string format_utc_minute(std::uint64_t file_time);

Answer get_diagnostics(CommandContext& ctx);

} // namespace ombrix::commands
