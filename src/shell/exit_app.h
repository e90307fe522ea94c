#pragma once

namespace ombrix {

class App;

// The one way every quit path asks the process to end: the event loop is asked to exit with `code` (the
// run events follow); when the loop is gone, the windows, views and tray are cleaned up here and the
// process ends at once with the code. Callable from any thread.
void exit_app(App& app, int code);

} // namespace ombrix
