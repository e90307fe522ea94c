#include "commands/framework_commands.h"

#include "shell/app.h"

namespace ombrix::commands {

std::optional<Answer> run_framework_command(App& app, std::string_view name)
{
    bool drag = name == "window|start_dragging";
    if (!drag && name != "window|toggle_maximize")
        return std::nullopt;
    auto main = app.system().window(MAIN_WINDOW_LABEL);
    if (!main)
        return refuse("window not found");
    auto done = drag ? main->start_dragging() : main->toggle_maximize();
    if (!done)
        return refuse(done.error());
    return answer_null();
}

} // namespace ombrix::commands
