#pragma once

// The update commands: a check on demand, its status, and an install on demand.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer check_for_updates_task(CommandContext& ctx);
Answer update_status(CommandContext& ctx);
Answer install_update_task(CommandContext& ctx);

} // namespace ombrix::commands
