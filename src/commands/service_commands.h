#pragma once

// The commands that read the whole state and change the list of services: get_state, get_runtime,
// take_open_request, add_service, hold_removal, reorder_services, set_sidebar and dismiss_restored.

#include "commands/command_table.h"

#include <string_view>

namespace ombrix {
class App;
}

namespace ombrix::commands {

inline constexpr std::string_view UNKNOWN_WORKSPACE = "unknown workspace";

Answer get_state(CommandContext& ctx);
Answer get_runtime(CommandContext& ctx);
Answer take_open_request(CommandContext& ctx);
Answer add_service(CommandContext& ctx);
Answer hold_removal(CommandContext& ctx);
Answer reorder_services(CommandContext& ctx);
Answer set_sidebar(CommandContext& ctx);
Answer dismiss_restored(CommandContext& ctx);

} // namespace ombrix::commands
