/*
 * Connects the lock commands to the lock module: each takes its arguments by position, calls the
 * matching lock function and turns the result into an answer. Functions that check or hash a
 * password, or ask Windows Hello, also get blocking_pool(), so the slow work runs away from the
 * calling thread. Setters answer with the settings, the unlock commands with a flag, and failures
 * become refusals with their text.
 */
#include "commands/lock_commands.h"

#include "commands/answers.h"
#include "commands/chrome_copies.h"
#include "commands/command_layer.h"
#include "commands/task_runtime.h"
#include "lock/hello.h"
#include "lock/lock_settings.h"
#include "lock/locking.h"

#include <exception>

namespace ombrix::commands {

namespace {

// A blocking job that throws ends as its failure text, as a failed task does.
std::expected<void, std::string> run_on_blocking_pool(const std::function<void()>& job)
{
    // The job is captured by reference, which relies on run_blocking returning only once the job
    // has ended.
    try {
        TaskRuntime::process().run_blocking([&job] { job(); });
        return {};
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("the blocking task failed"));
    }
}

const lock::RunBlocking& blocking_pool()
{
    // Built once, so the reference handed out stays valid for the rest of the process.
    static const lock::RunBlocking run = run_on_blocking_pool;
    return run;
}

// The settings as the setters answer them: never the verifier itself.
Answer settings_or_refusal(std::expected<Settings, std::string> changed)
{
    if (!changed)
        return refuse(changed.error());
    return settings_answer(std::move(*changed));
}

Answer flag_or_refusal(const std::expected<bool, std::string>& answer)
{
    if (!answer)
        return refuse(answer.error());
    return answer_flag(*answer);
}

} // namespace

Answer set_lock(CommandContext& ctx)
{
    auto changed = lock::set_lock(ctx.app, ctx.args.optional<std::string>(0), ctx.args.optional<std::string>(1),
                                  blocking_pool());
    // Only a successful change schedules the refresh, and this has to come before the result is
    // moved into the answer.
    if (changed)
        ctx.layer.areas().schedule_title_refresh(ctx.app);
    return settings_or_refusal(std::move(changed));
}

Answer set_lock_after(CommandContext& ctx)
{
    return settings_or_refusal(lock::set_lock_after(ctx.app, ctx.args.get<std::uint32_t>(0),
                                                    ctx.args.optional<std::string>(1), blocking_pool()));
}

Answer set_lock_session_off(CommandContext& ctx)
{
    return settings_or_refusal(lock::set_lock_session_off(ctx.app, ctx.args.optional<std::string>(0), blocking_pool()));
}

Answer set_lock_hello(CommandContext& ctx)
{
    return settings_or_refusal(lock::set_lock_hello(ctx.app, ctx.args.optional<std::string>(0), blocking_pool()));
}

Answer lock_app(CommandContext& ctx)
{
    // The flag marks a lock made by hand; it reaches the chrome as byHand in the lock event.
    lock_now(ctx.app, true);
    return answer_null();
}

Answer hello_available(CommandContext& ctx)
{
    App& app = ctx.app;
    bool available = false;
    // The answer is written to a local by reference and read only after the pool has returned
    // without failure.
    if (auto ran = blocking_pool()([&] { available = hello_availability(app); }); !ran)
        return refuse(ran.error());
    return answer_flag(available);
}

Answer hello_unlock(CommandContext& ctx)
{
    // A prompt that is cancelled or not shown answers false; only a failure becomes a refusal.
    return flag_or_refusal(lock::hello_unlock(ctx.app, blocking_pool()));
}

Answer unlock(CommandContext& ctx)
{
    return flag_or_refusal(lock::unlock(ctx.app, ctx.args.get<std::string>(0), blocking_pool()));
}

} // namespace ombrix::commands
