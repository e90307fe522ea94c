#pragma once

// The chrome's side of a page's permission ask: reading the pending ask and answering it.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer get_media(CommandContext& ctx);
Answer answer_media(CommandContext& ctx);

} // namespace ombrix::commands
