/*
 * Reads a backup text into a parsed state and hands run_import the merge that applies it. The size
 * is checked before anything reads the text, and a refusal from either reader is passed on as it
 * is, before run_import is reached.
 */
#include "backup/backup_import.h"

#include "backup/backup_merge.h"
#include "backup/locked_backup.h"
#include "base/time.h"
#include "shell/app.h"
#include "state/parse_backup.h"

namespace ombrix {

namespace {

constexpr std::string_view TOO_BIG = "That file is too big to be a Ombrix backup";

} // namespace

std::expected<ImportSummary, std::string> import_backup(App& app, std::string_view text, ImportChoice choice,
                                                        const AfterImport& after)
{
    if (text.size() > MAX_BACKUP_BYTES)
        return std::unexpected(std::string(TOO_BIG));
    if (auto refused = reject_locked_backup(text); !refused)
        return std::unexpected(std::move(refused.error()));
    const std::uint64_t now = now_ms(app.clock());
    auto parsed = parse_backup_with_settings(text, now);
    if (!parsed)
        return std::unexpected(std::move(parsed.error()));
    // The parsed backup is moved out, so the merge can run just once.
    ImportMerge merge = [&parsed, now](const AppState& current, AppState& merged, ImportSummary& summary) {
        merge_backup(current, merged, std::move(*parsed), summary, now);
    };
    return run_import(app, choice, merge, after);
}

} // namespace ombrix
