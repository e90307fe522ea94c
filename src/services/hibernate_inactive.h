#pragma once

// The tray's "hibernate" item.

namespace ombrix {

class App;

// Puts every loaded service but the active one to sleep (keep-awake, busy and drafting ones excepted).
void hibernate_inactive_worker(App& app);

} // namespace ombrix
