#pragma once

// The shell's handlers of the run loop's events and of the main window's events, and the toast that says
// the window went to the tray.

#include "platform/run_events.h"
#include "platform/window.h"

#include <string_view>

namespace ombrix {

class App;

inline constexpr std::string_view CLOSE_NOTICE_TITLE = "Ombrix is still running";
inline constexpr std::string_view CLOSE_NOTICE_BODY =
    "It stays in the notification area so messages keep arriving. Change this in Settings \u2192 General (Close to tray).";
inline constexpr std::string_view CLOSE_NOTICE_TAG = "close-notice";
inline constexpr std::string_view NO_SERVICE_GROUP = "-1";
inline constexpr int NO_SERVICE_TOAST_KEY = -1;

// Exit requested with a code: marks the quit and settles the save-as choices. Exit: the quit preparation,
// then, once, an update that waits for the quit. `ready` is the process entry's.
void on_run_event(App& app, platform::RunEvent& event);

void on_main_window_event(App& app, platform::WindowEvent& event);

// Shows the close-to-tray toast the first time for this state file (`closeTold`).
void show_close_to_tray_notice(App& app);

} // namespace ombrix
