#pragma once

// The chrome's find bar: one call per step of a search in a service's page.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer find_in_page(CommandContext& ctx);

} // namespace ombrix::commands
