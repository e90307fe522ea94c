#pragma once

// Full screen of the main window. The window manager makes the change in its own time, so the command runs
// as a task: it asks on the main thread and waits here for the window to show the new state.

#include "commands/command_table.h"

#include <chrono>
#include <string_view>

namespace ombrix::commands {

inline constexpr std::string_view NO_WINDOW = "no window";
inline constexpr std::string_view FULLSCREEN_TIMED_OUT = "the window did not change its full screen state in time";
// The window let the request go unanswered: a later, opposite one took its place.
inline constexpr std::string_view FULLSCREEN_NOT_CHANGED = "the window did not change its full screen state";
// How long the window manager has to carry a change out.
inline constexpr std::chrono::milliseconds FULLSCREEN_WAIT{3000};

Answer window_fullscreen(CommandContext& ctx);

} // namespace ombrix::commands
