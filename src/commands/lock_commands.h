#pragma once

// The app lock's commands: the four lock setters, locking by hand, unlocking with the password or with
// Windows Hello, and whether Windows Hello can be offered.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer set_lock(CommandContext& ctx);
Answer set_lock_after(CommandContext& ctx);
Answer set_lock_session_off(CommandContext& ctx);
Answer set_lock_hello(CommandContext& ctx);
Answer lock_app(CommandContext& ctx);
Answer hello_available(CommandContext& ctx);
Answer hello_unlock(CommandContext& ctx);
Answer unlock(CommandContext& ctx);

} // namespace ombrix::commands
