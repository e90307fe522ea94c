#pragma once

// The commands of the backup settings: exporting, the backups folder, restoring and importing a backup.

#include "backup/import_commit.h"
#include "commands/command_table.h"

namespace ombrix::commands {

Answer export_backup(CommandContext& ctx);
Answer last_auto_backup(CommandContext& ctx);
Answer show_backups(CommandContext& ctx);
Answer restore_backup(CommandContext& ctx);
Answer import_backup(CommandContext& ctx);

// What a committed import hands on, from the layer's calls into other areas; for every import source.
AfterImport after_import(CommandContext& ctx);

} // namespace ombrix::commands
