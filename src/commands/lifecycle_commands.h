#pragma once

// The commands that wake, put to sleep and reload services and lay out the stage: activate_service,
// hibernate_service, hibernate_inactive, reload_all, reload_service, remove_service and set_layout.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer activate_service(CommandContext& ctx);
Answer hibernate_service(CommandContext& ctx);
Answer hibernate_inactive(CommandContext& ctx);
// {"Ok":[queued,left]} for a run started (or nothing to reload), {"Err":[done,total]} while one runs.
Answer reload_all(CommandContext& ctx);
Answer reload_service(CommandContext& ctx);
// Runs the whole removal of the service (services/remove_service.h) and answers null once it is done.
Answer remove_service(CommandContext& ctx);
Answer set_layout(CommandContext& ctx);

} // namespace ombrix::commands
