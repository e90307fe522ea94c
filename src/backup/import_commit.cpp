/*
 * Takes an import from its refusals to the stored state. Planning and replacing the state happen
 * within one hold of the lock, so no other change made under it can fall between the copy and the
 * swap and be lost. Writing to disk and the callbacks follow once the lock is released, and they
 * work from what was copied out under it.
 */
#include "backup/import_commit.h"

#include "shell/app.h"
#include "shell/state_saving.h"

namespace ombrix {

namespace {

constexpr std::string_view UNLOCK_FIRST = "Unlock Ombrix first";
constexpr std::string_view NOT_SAVING = "Ombrix isn\u2019t saving this session, so it can\u2019t keep an import";

} // namespace

std::expected<ImportSummary, std::string> run_import(App& app, ImportChoice choice, const ImportMerge& merge,
                                                     const AfterImport& after)
{
    auto& shared = app.shared();
    Settings before;
    Settings now;
    ImportSummary summary;
    {
        auto guard = shared.lock();
        if (shared.locked)
            return std::unexpected(std::string(UNLOCK_FIRST));
        if (choice != ImportChoice::preview && !shared.saves())
            return std::unexpected(std::string(NOT_SAVING));
        auto plan = plan_import(shared.state, choice, merge);
        if (!plan)
            return std::unexpected(std::move(plan.error()));
        summary = std::move(plan->summary);
        if (choice == ImportChoice::preview)
            return summary;
        // Both copies must be taken before the move below, which overwrites the old settings and
        // leaves the plan's state moved from.
        before = shared.state.settings;
        now = plan->merged.settings;
        shared.state = std::move(plan->merged);
        shared.request_save();
    }
    // The user is told the import is done: it must be on disk by then, not at the saver's next turn.
    save_state(app);
    // Either callback may be left empty, and calling an empty std::function throws.
    if (after.apply_settings)
        after.apply_settings(app, now, before);
    if (after.push_keys_to_pages)
        after.push_keys_to_pages(app);
    return summary;
}

} // namespace ombrix
