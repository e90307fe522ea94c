/*
 * Carries out a small set of framework commands by name. A call is looked up in the table first,
 * then tried as a menu command; whatever runs takes over the reply, and an unmatched name goes
 * back to the caller.
 */
#include "commands/framework_commands.h"

#include "chrome/identity.h"
#include "commands/answers.h"
#include "commands/popup_menu.h"
#include "shell/app.h"

#include <algorithm>
#include <array>

namespace ombrix::commands {

namespace {

void app_version(App&, const platform::InvokeCall&, platform::InvokeReply reply)
{
    reply(answer_text(chrome::app_version_text()));
}

// Shared by both title-bar commands, so a missing main window is refused in the same words for
// each.
void window_action(App& app, bool drag, platform::InvokeReply reply)
{
    auto main = app.system().window(MAIN_WINDOW_LABEL);
    if (!main) {
        reply(refuse("window not found"));
        return;
    }
    auto done = drag ? main->start_dragging() : main->toggle_maximize();
    reply(done ? answer_null() : refuse(done.error()));
}

void start_dragging(App& app, const platform::InvokeCall&, platform::InvokeReply reply)
{
    window_action(app, true, std::move(reply));
}

void toggle_maximize(App& app, const platform::InvokeCall&, platform::InvokeReply reply)
{
    window_action(app, false, std::move(reply));
}

constexpr auto FRAMEWORK_TABLE = std::to_array<FrameworkCommand>({
    {"app|version", app_version},
    {"menu|popup", run_menu_command},
    {"window|start_dragging", start_dragging},
    {"window|toggle_maximize", toggle_maximize},
});

} // namespace

std::span<const FrameworkCommand> framework_command_table()
{
    return FRAMEWORK_TABLE;
}

bool run_framework_command(App& app, const platform::InvokeCall& call, platform::InvokeReply& reply)
{
    auto it = std::ranges::find(FRAMEWORK_TABLE, std::string_view(call.name), &FrameworkCommand::name);
    if (it != FRAMEWORK_TABLE.end()) {
        // The reply is moved only once a name has matched, so after false the caller can still use
        // it.
        it->run(app, call, std::move(reply));
        return true;
    }
    // Reached by menu commands other than "menu|popup", which the table has already caught.
    if (is_menu_command(call.name)) {
        run_menu_command(app, call, std::move(reply));
        return true;
    }
    return false;
}

} // namespace ombrix::commands
