#pragma once

// The backup's own step of an import: services and workspaces the state lacks are added, nothing present is
// removed or overwritten, and the file's settings replace the current ones except those that belong to
// this installation.

#include "backup/import_summary.h"
#include "state/parse_backup.h"

#include <cstdint>

namespace ombrix {

// An ImportMerge for a parsed backup: the file's settings laid over the current ones, the installation's
// own settings kept; existing services joining the file's new workspaces; the file's new services added
// with their permissions asked again, developer tools and extensions off, a script switched off, and a
// fresh id where the old one waits for its data to be deleted; the file's new workspaces added.
// `existing` counts the file's services that were not added, repeats of an earlier one of the file included;
// `skippedTotal` and `skipped` the services its reading left out.
void merge_backup(const AppState& current, AppState& merged, ParsedBackup incoming, ImportSummary& summary,
                  std::uint64_t now_ms);

} // namespace ombrix
