/*
 * Reads each command's arguments by position, hands the work to the bridge and turns the outcome
 * into JSON text, null, a flag or a refusal. Functions that work on the shared state are called
 * with its lock held here; those that take the app are called without it.
 */
#include "commands/notification_commands.h"

#include "bridge/live_code.h"
#include "bridge/notification_clicks.h"
#include "bridge/notification_pause.h"
#include "bridge/notify_icon.h"
#include "bridge/recent_notifications.h"
#include "commands/answers.h"
#include "commands/chrome_copies.h"
#include "shell/app.h"
#include "shell/shared.h"

namespace ombrix::commands {

Answer current_code(CommandContext& ctx)
{
    bool take = ctx.args.get<bool>(0);
    std::optional<OneTimeCode> code;
    {
        // The lock covers just the fetch; the JSON is built from the local copy after it is
        // released.
        auto& shared = ctx.app.shared();
        auto guard = shared.lock();
        code = take_current_code(shared, take, std::nullopt, ctx.app.clock().monotonic());
    }
    if (!code)
        return answer_null();
    return one_time_code_json(*code);
}

Answer copy_code(CommandContext& ctx)
{
    std::optional<OneTimeCode> code;
    {
        auto& shared = ctx.app.shared();
        auto guard = shared.lock();
        // Passes false where current_code passes its caller's choice, so copying does not ask for
        // the code to be taken.
        code = take_current_code(shared, false, std::nullopt, ctx.app.clock().monotonic());
    }
    if (!code)
        return answer_flag(false);
    // Having no code answers false, while a clipboard that fails is a refusal, so the chrome can
    // tell the two apart.
    if (!write_clipboard_private(ctx.app, code->code))
        return refuse("clipboard");
    return answer_flag(true);
}

Answer set_notify_icon(CommandContext& ctx)
{
    const auto& id = ctx.args.get<std::string>(0);
    auto png = ctx.args.optional<std::vector<std::uint8_t>>(1);
    // The qualifier names the bridge's function, which shares its name with this command.
    if (auto set = ombrix::set_notify_icon(ctx.app, id, png); !set)
        return refuse(set.error());
    return answer_null();
}

Answer pause_notifications(CommandContext& ctx)
{
    auto changed = pause_notifications_until(ctx.app, ctx.args.optional<std::string>(0));
    if (!changed)
        return refuse(changed.error());
    return settings_answer(std::move(*changed));
}

Answer recent_notifications(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    auto guard = shared.lock();
    // The text is complete before the guard goes out of scope, so the list cannot change halfway
    // through.
    return recent_notifications_json(shared);
}

Answer clear_recent_notifications(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    auto guard = shared.lock();
    empty_recent_notifications(shared);
    return answer_null();
}

Answer recent_notification_click(CommandContext& ctx)
{
    ombrix::recent_notification_click(ctx.app, ctx.args.get<std::uint64_t>(0));
    return answer_null();
}

} // namespace ombrix::commands
