#pragma once

// The command channel's entry: the calls of the chrome reach the shell's own commands here.
// TODO: the command layer replaces this with the full command table, its allow-lists and the task runtime.

#include "platform/command_channel.h"

#include <string>

namespace ombrix {

class App;

inline constexpr std::string_view SANDBOX_RETRY_TEXT =
    "Off: Ombrix will try the sandbox again at its next start. Until then pages run with your full file access.";

// Only the chrome view, on the program's own pages, may call these commands; every other caller is
// refused.
void invoke_handler(App& app, platform::InvokeCall call, platform::InvokeReply reply);

// The chrome's copy of the state, as get_state answers it (compact JSON).
std::string state_for_chrome(App& app);

} // namespace ombrix
