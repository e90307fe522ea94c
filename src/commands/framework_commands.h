#pragma once

// The window framework's own commands that the program carries out itself, beyond the application's: the
// running version for About, the native pop-up menu, and the title-bar actions of the chrome's header. Every
// other menu command answers that it is not available; any other framework name is not found.

#include "platform/command_channel.h"

#include <span>
#include <string_view>

namespace ombrix {
class App;
}

namespace ombrix::commands {

struct FrameworkCommand {
    std::string_view name;
    // Replies once, on the main thread or later (a pop-up menu answers when it closes).
    void (*run)(App& app, const platform::InvokeCall& call, platform::InvokeReply reply);
};

// Every framework command the program serves.
std::span<const FrameworkCommand> framework_command_table();

// Carries out `call` when it names a framework command the program answers (one of the table's, or another
// menu command) and answers true; false leaves `reply` untouched.
bool run_framework_command(App& app, const platform::InvokeCall& call, platform::InvokeReply& reply);

} // namespace ombrix::commands
