/*
 * Runs one step of a page search on the blocking pool and answers with its result or its error.
 */
#include "commands/find_commands.h"

#include "bridge/find_in_page.h"
#include "commands/answers.h"
#include "commands/task_runtime.h"

namespace ombrix::commands {

Answer find_in_page(CommandContext& ctx)
{
    auto& app = ctx.app;
    const auto& id = ctx.args.get<std::string>(0);
    const auto& query = ctx.args.get<std::string>(1);
    bool back = ctx.args.get<bool>(2);
    bool fresh = ctx.args.get<bool>(3);
    auto found = TaskRuntime::process().run_blocking(
        [&app, &id, &query, back, fresh] { return ombrix::find_in_page(app, id, query, back, fresh); });
    if (!found)
        return refuse(found.error());
    // The result is already answer text and goes back unchanged, without being quoted again.
    return *found;
}

} // namespace ombrix::commands
