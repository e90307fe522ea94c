#pragma once

// A file dialog asked for from a thread that may wait: the dialog is shown on the main thread (within the
// call deadline) and the answer is waited for on the clock, for as long as the user takes.

#include "platform/dialogs.h"

namespace ombrix {

class App;

// The chosen local path, none when cancelled, or why no dialog could be shown. Never on the main thread.
platform::DialogAnswer ask_file_dialog(App& app, platform::DialogRequest request);

} // namespace ombrix
