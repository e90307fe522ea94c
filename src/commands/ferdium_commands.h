#pragma once

// The commands of the import from Ferdium: whether Ferdium's data is here, choosing an export, importing it.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer ferdium_found(CommandContext& ctx);
Answer import_ferdium(CommandContext& ctx);
Answer import_ferdium_text(CommandContext& ctx);

} // namespace ombrix::commands
