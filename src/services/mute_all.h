#pragma once

namespace ombrix {

class App;

// Applies the app-wide `muteAll` to the running views: a view muted by its service's own switch is left
// alone. Main thread, after a change of the settings.
void apply_mute_all(App& app);

} // namespace ombrix
