#pragma once

// The chrome's commands on one service's page: zoom, print, developer tools, picking the unread marker and
// opening the page in the browser. reload_service is with the lifecycle commands.

#include "commands/command_table.h"

#include <chrono>
#include <string_view>

namespace ombrix::commands {

inline constexpr std::chrono::seconds PICK_LIFE{65};
inline constexpr std::string_view DEVTOOLS_OFF = "developer tools are off for this service";
inline constexpr std::string_view NOT_LOADED = "the service isn’t loaded";
inline constexpr std::string_view PICK_NOT_LOADED = "This service isn’t loaded.";

Answer zoom_service(CommandContext& ctx);
Answer print_service(CommandContext& ctx);
Answer inspect_service(CommandContext& ctx);
Answer pick_unread(CommandContext& ctx);
Answer open_in_browser(CommandContext& ctx);

} // namespace ombrix::commands
