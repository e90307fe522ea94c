#pragma once

// The commands that install, remove and describe browser extensions, switch them on and off, and open
// their popups.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer add_extension(CommandContext& ctx);
Answer remove_extension(CommandContext& ctx);
Answer extensions_status(CommandContext& ctx);
Answer set_extensions_on(CommandContext& ctx);
Answer set_service_extensions(CommandContext& ctx);
Answer extension_popups(CommandContext& ctx);
Answer open_extension_popup(CommandContext& ctx);

} // namespace ombrix::commands
