/*
 * Answers the update commands by calling the updater and turning its results into command answers.
 * The check and the install go through the runtime's blocking pool, so a slow download or disk
 * does not occupy a task thread; the status is put together on the calling thread.
 */
#include "commands/update_commands.h"

#include "base/json.h"
#include "commands/answers.h"
#include "commands/task_runtime.h"
#include "shell/app.h"
#include "updater/update_check.h"
#include "updater/update_install.h"
#include "updater/update_records.h"

namespace ombrix::commands {

namespace {

// Writes null for a missing value instead of leaving the key out, so the answer has the same keys
// each time.
void opt_ms_field(json::Writer& w, std::string_view key, const std::optional<std::uint64_t>& filetime)
{
    if (filetime) {
        w.field(key, updater::filetime_to_unix_ms(*filetime));
    } else {
        w.key(key);
        w.null();
    }
}

void opt_text_field(json::Writer& w, std::string_view key, const std::optional<std::string>& text)
{
    if (text) {
        w.field(key, *text);
    } else {
        w.key(key);
        w.null();
    }
}

} // namespace

Answer check_for_updates_task(CommandContext& ctx)
{
    // The check receives a way to run its blocking jobs rather than being wrapped whole, so it
    // decides which parts leave the task thread.
    auto answer = updater::check_for_updates(ctx.app, [](auto job) { return TaskRuntime::process().run_blocking(job); });
    if (!answer)
        return refuse(answer.error());
    return answer_text(*answer);
}

Answer update_status(CommandContext&)
{
    auto status = updater::check_status();
    auto held = updater::held_version();
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    opt_ms_field(w, "ok", status.last_success);
    opt_ms_field(w, "failed", status.failing_since);
    // The reason is given only while checks are failing; without a failure time it is null
    // whatever the status holds.
    opt_text_field(w, "reason", status.failing_since ? status.reason : std::nullopt);
    opt_text_field(w, "held", held);
    w.end_object();
    return out;
}

Answer install_update_task(CommandContext& ctx)
{
    App& app = ctx.app;
    // Capturing `app` by reference is fine here because run_blocking waits for the job to finish.
    auto installed = TaskRuntime::process().run_blocking([&app] { return install_update_now(app); });
    if (!installed)
        return refuse(installed.error());
    return answer_null();
}

} // namespace ombrix::commands
