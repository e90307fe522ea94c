#pragma once

// What the desktop program's entry hands the shell: the process's own services, the application context and
// the desktop backend serving the chrome's assets. Shared by the program and the start-up benchmark, which
// must start exactly the same way.

#include "chrome/app_context.h"
#include "platform/command_channel.h"
#include "shell/process_entry.h"

#include <functional>
#include <optional>

namespace ombrix {

class App;

struct DesktopProgram {
    std::optional<chrome::AppContext> context;
    ProcessHost host;
};

// Fills `program.host` for this command line. The host's jobs refer to `program`, which must therefore stay
// where it is until the process has run. `wrap` may stand between the command layer and the channel.
void prepare_desktop_program(DesktopProgram& program, int argc, char** argv,
                             std::function<platform::CommandHandler(platform::CommandHandler)> wrap = {});

} // namespace ombrix
