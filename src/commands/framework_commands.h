#pragma once

// The window framework's own commands that the chrome uses beyond the application's: its header moves and
// maximises the main window the way a title bar does.

#include "commands/answers.h"

#include <optional>
#include <string_view>

namespace ombrix {
class App;
}

namespace ombrix::commands {

// The answer of the framework command `name` on the main thread, or none when `name` is not one the program
// carries out itself.
std::optional<Answer> run_framework_command(App& app, std::string_view name);

} // namespace ombrix::commands
