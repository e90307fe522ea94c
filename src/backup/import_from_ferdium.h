#pragma once

// Importing from Ferdium: choosing its export file, and the export's text merged into the running state
// with the user's choice, through the same commit as a backup import.

#include "backup/import_commit.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

// From a thread that may wait: an open dialog in the downloads folder; the chosen file's text once it
// reads as a Ferdium export. None when the user cancels.
std::expected<std::optional<std::string>, std::string> choose_ferdium_export(App& app);

// The import_ferdium_text command's work, from a task: the lock marker and the export reader, the user's
// styles and scripts from Ferdium's data folder, all before the state lock; then run_import with the mapping.
std::expected<ImportSummary, std::string> import_ferdium_text(App& app, std::string_view text, ImportChoice choice,
                                                              const AfterImport& after);

} // namespace ombrix
