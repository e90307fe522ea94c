#pragma once

// The set-up hook: turns an empty process into the running application, once, on the main thread, when
// the event loop is ready and before it handles any other event.

#include <expected>
#include <string>

namespace ombrix {

class App;

// An error stops the process ("Failed to setup app: " and the error); every other problem is logged or
// ignored and the start goes on.
std::expected<void, std::string> setup_app(App& app);

// Watches the user's session for locks through "main" (start-up, and again after a quit that did not
// happen); logs when it cannot. Main thread.
void watch_session_lock_of_main(App& app);

} // namespace ombrix
