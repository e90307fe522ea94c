#pragma once

// The commands that install, remove and describe browser extensions.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer add_extension(CommandContext& ctx);
Answer remove_extension(CommandContext& ctx);
Answer extensions_status(CommandContext& ctx);

} // namespace ombrix::commands
