/*
 * Answers the three import commands by running the matching import function on the blocking pool
 * and turning its result into an answer or a refusal. The choice and import commands are separate
 * calls, with the export's text passed back as an argument to the second.
 */
#include "commands/ferdium_commands.h"

#include "backup/ferdium_user_files.h"
#include "backup/import_choice.h"
#include "backup/import_from_ferdium.h"
#include "backup/import_summary.h"
#include "commands/answers.h"
#include "commands/backup_commands.h"
#include "commands/command_layer.h"
#include "commands/task_runtime.h"
#include "shell/app.h"

namespace ombrix::commands {

Answer ferdium_found(CommandContext& ctx)
{
    App& app = ctx.app;
    // The full name is needed: inside this namespace the plain name finds the command itself.
    bool found = TaskRuntime::process().run_blocking([&app] { return ombrix::ferdium_found(app.system()); });
    return std::string(found ? "true" : "false");
}

Answer import_ferdium(CommandContext& ctx)
{
    App& app = ctx.app;
    auto text = TaskRuntime::process().run_blocking([&app] { return choose_ferdium_export(app); });
    if (!text)
        return refuse(text.error());
    // Success may still hold no text, which is an answer of its own and not a refusal.
    return answer_opt_text(*text);
}

Answer import_ferdium_text(CommandContext& ctx)
{
    auto choice = read_import_choice(ctx.args.optional<std::string>(1));
    // The layer has refused every other text already.
    if (!choice)
        return refuse("invalid args `choice` for command `import_ferdium_text`");
    App& app = ctx.app;
    std::string text = ctx.args.get<std::string>(0);
    AfterImport after = after_import(ctx);
    // Capturing by reference works because run_blocking returns only with the result.
    auto summary = TaskRuntime::process().run_blocking(
        [&] { return ombrix::import_ferdium_text(app, text, *choice, after); });
    if (!summary)
        return refuse(summary.error());
    return import_summary_json(*summary);
}

} // namespace ombrix::commands
