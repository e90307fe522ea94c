#pragma once

// Importing a backup text into the running state (backup_merge.h) with the user's choice.

#include "backup/import_commit.h"

#include <expected>
#include <string>
#include <string_view>

namespace ombrix {

class App;

// The import_backup command's work, from a task: the size limit, the old lock marker and the backup
// reader before the state lock, then run_import with merge_backup.
std::expected<ImportSummary, std::string> import_backup(App& app, std::string_view text, ImportChoice choice,
                                                        const AfterImport& after);

} // namespace ombrix
