#pragma once

// Storing an import: under the state lock the planned import (import_plan.h) becomes the state unless it
// was only a preview; the changed settings are applied after the lock is released.

#include "backup/import_plan.h"
#include "state/settings.h"

#include <expected>
#include <functional>
#include <string>

namespace ombrix {

class App;

// What follows a committed import once the state lock is released.
struct AfterImport {
    std::function<void(App&, const Settings& now, const Settings& before)> apply_settings;
    std::function<void(App&)> push_keys_to_pages;
};

// The whole import of one source, from a task: refused with "Unlock Ombrix first" while the app is
// locked, and, except for a preview, with "Ombrix isn’t saving this session, so it can’t keep an import"
// while saving is off (it would be lost at the next start); then plan_import on the state under the state
// lock and, unless previewing, the merged state stored and written to disk (flushed) before `after` and
// before the answer. Answers the summary; a refusal changes nothing.
std::expected<ImportSummary, std::string> run_import(App& app, ImportChoice choice, const ImportMerge& merge,
                                                     const AfterImport& after);

} // namespace ombrix
