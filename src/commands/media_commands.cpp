/*
 * Thin command handlers: arguments are read by position and passed with the application to the
 * ombrix functions, whose results become the command's answer.
 */
#include "commands/media_commands.h"

#include "commands/answers.h"
#include "services/permissions.h"

namespace ombrix::commands {

Answer get_media(CommandContext& ctx)
{
    return ombrix::current_media_ask(ctx.app);
}

Answer answer_media(CommandContext& ctx)
{
    auto no = ctx.args.get<std::uint64_t>(0);
    auto ver = ctx.args.get<std::uint32_t>(1);
    const auto& choice = ctx.args.get<std::string>(2);
    return answer_flag(ombrix::answer_media(ctx.app, no, ver, choice));
}

} // namespace ombrix::commands
