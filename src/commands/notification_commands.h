#pragma once

// The chrome's commands of one-time codes and notification icons.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer current_code(CommandContext& ctx);
Answer copy_code(CommandContext& ctx);
Answer set_notify_icon(CommandContext& ctx);

} // namespace ombrix::commands
