/*
 * Each command takes the App from its context, runs the backup work as a blocking job on the
 * TaskRuntime and turns the result into an Answer. Failures become refusals carrying the job's own
 * text, and successes become optional text, null or the summary JSON. Importing also reads its
 * arguments and gathers the follow-up calls of the command layer before the job starts.
 */
#include "commands/backup_commands.h"

#include "backup/backup_export.h"
#include "backup/backup_import.h"
#include "backup/backup_restore.h"
#include "backup/backups_folder.h"
#include "backup/import_choice.h"
#include "backup/import_summary.h"
#include "commands/answers.h"
#include "commands/command_layer.h"
#include "commands/task_runtime.h"
#include "shell/app.h"
#include "state/file_ops.h"

namespace ombrix::commands {

Answer export_backup(CommandContext& ctx)
{
    App& app = ctx.app;
    auto saved = TaskRuntime::process().run_blocking([&app] { return ombrix::export_backup(app, real_file_ops()); });
    if (!saved)
        return refuse(saved.error());
    return answer_opt_text(*saved);
}

Answer last_auto_backup(CommandContext& ctx)
{
    App& app = ctx.app;
    // The job's result goes straight into the answer: unlike its neighbours, this command has no
    // refusal branch.
    return answer_opt_text(
        TaskRuntime::process().run_blocking([&app] { return ombrix::last_auto_backup(app, real_file_ops()); }));
}

Answer show_backups(CommandContext& ctx)
{
    App& app = ctx.app;
    auto shown = TaskRuntime::process().run_blocking([&app] { return ombrix::show_backups(app, real_file_ops()); });
    if (!shown)
        return refuse(shown.error());
    return answer_null();
}

Answer restore_backup(CommandContext& ctx)
{
    App& app = ctx.app;
    auto text = TaskRuntime::process().run_blocking([&app] { return ombrix::restore_backup(app); });
    if (!text)
        return refuse(text.error());
    return answer_opt_text(*text);
}

AfterImport after_import(CommandContext& ctx)
{
    auto& areas = ctx.layer.areas();
    return {areas.apply_settings, areas.push_keys_to_pages};
}

Answer import_backup(CommandContext& ctx)
{
    // The choice is argument 1 and the backup text argument 0, so these indexes must match the
    // declared order of import_backup.
    auto choice = read_import_choice(ctx.args.optional<std::string>(1));
    // The layer has refused every other text already.
    if (!choice)
        return refuse("invalid args `choice` for command `import_backup`");
    App& app = ctx.app;
    // The job borrows this text, the choice and the follow-up calls by reference, so they must
    // outlive it. That holds because run_blocking hands back the summary before this function
    // returns.
    std::string json = ctx.args.get<std::string>(0);
    AfterImport after = after_import(ctx);
    // An import ends with a flushed write of the state.
    auto summary = TaskRuntime::process().run_blocking(
        [&] { return ombrix::import_backup(app, json, *choice, after); });
    if (!summary)
        return refuse(summary.error());
    return import_summary_json(*summary);
}

} // namespace ombrix::commands
