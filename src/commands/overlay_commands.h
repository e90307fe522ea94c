#pragma once

// set_backdrop, set_overlay and backdrop_painted: the stage's backdrop colour and its cover.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer set_backdrop(CommandContext& ctx);
Answer set_overlay(CommandContext& ctx);
Answer backdrop_painted(CommandContext& ctx);

} // namespace ombrix::commands
