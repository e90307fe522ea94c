#pragma once

// The part of an import that every source shares and that needs nothing but the state: a copy of the state
// takes what the source adds, loses the extras when the user said "without", is summed up and checked
// against the limits. Changes nothing; import_commit.h stores the result.

#include "backup/import_choice.h"
#include "backup/import_summary.h"
#include "state/app_state.h"

#include <expected>
#include <functional>
#include <string>

namespace ombrix {

// A source's own step, run under the state lock: appends its services and workspaces to `merged` (a copy
// of `current`, which may also have its settings replaced) and sets the summary fields only the source
// knows (`existing`, `skippedTotal`, `skipped`, `plainSites`, `siteServices`). It must not fail, wait or
// take a lock.
using ImportMerge = std::function<void(const AppState& current, AppState& merged, ImportSummary& summary)>;

struct PlannedImport {
    AppState merged;
    ImportSummary summary;
};

// Takes from `service` what an import under "without" leaves behind: custom style and script, their
// switches, the user agent, open hosts, extensions and the keys this version does not know.
void remove_extras(Service& service);

// The import worked out on a copy of `current`: `merge`, then under "without" the current settings back
// and the extras taken from every service that is not a current one, then the summary, then the limits
// (whose sentence is the refusal). A preview strips nothing, so it sums up what "everything" would do.
std::expected<PlannedImport, std::string> plan_import(const AppState& current, ImportChoice choice,
                                                      const ImportMerge& merge);

} // namespace ombrix
