#include "commands/link_commands.h"

#include "commands/answers.h"
#include "services/links.h"
#include "shell/app.h"

#include <algorithm>
#include <string>

namespace ombrix::commands {

Answer open_link(CommandContext& ctx)
{
    auto url = ctx.args.get<std::string>(0);
    // Byte for byte: a look-alike with a trailing slash or another case is not one of ours.
    if (std::ranges::find(OUTSIDE_LINKS, url) == OUTSIDE_LINKS.end())
        return refuse(OPEN_LINK_REFUSED);
    if (auto opened = open_in_other_app(ctx.app, url); !opened)
        return refuse(opened.error());
    return answer_null();
}

} // namespace ombrix::commands
