/*
 * Unpacks the arguments of the stage's colour and cover commands, passes them to the overlay
 * service and answers null unless a picture of the stage came back.
 */
#include "commands/overlay_commands.h"

#include "commands/answers.h"
#include "services/overlay.h"

#include <cstdint>
#include <vector>

namespace ombrix::commands {

Answer set_backdrop(CommandContext& ctx)
{
    const auto& rgb = ctx.args.get<std::vector<std::uint8_t>>(0);
    // at() throws on a list shorter than three; values after the third are ignored.
    set_backdrop(ctx.app, {rgb.at(0), rgb.at(1), rgb.at(2)});
    return answer_null();
}

Answer set_overlay(CommandContext& ctx)
{
    bool open = ctx.args.get<bool>(0);
    bool backdrop = ctx.args.optional<bool>(1).value_or(false);
    auto shot = capture_overlay(ctx.app, open, backdrop);
    if (!shot)
        return answer_null();
    return overlay_shot_json(*shot);
}

Answer backdrop_painted(CommandContext& ctx)
{
    backdrop_painted(ctx.app, ctx.args.get<std::uint64_t>(0));
    return answer_null();
}

} // namespace ombrix::commands
