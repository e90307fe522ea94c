#pragma once

// The commands that create, change, order and remove workspaces and choose the active one.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer add_workspace(CommandContext& ctx);
Answer update_workspace(CommandContext& ctx);
Answer reorder_workspaces(CommandContext& ctx);
Answer remove_workspace(CommandContext& ctx);
// A task: it goes on to the sleep rules, which close views through the main thread.
Answer set_active_workspace(CommandContext& ctx);

} // namespace ombrix::commands
