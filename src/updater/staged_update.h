#pragma once

// The staged update shared by the check and the install: its events, its withdrawal, and whether it can
// be installed when the program quits.

#include <optional>
#include <string>

namespace ombrix {
class App;
}

namespace ombrix::updater {

// {"version","onQuit"} as update-ready and update_ready give it.
std::string update_ready_json(App& app, const std::string& version);
void emit_update_ready(App& app, const std::string& version);
// Sets the held version and sends update-held with it (null for none).
void emit_update_held(App& app, std::optional<std::string> version);
// Empties the slot, deletes update.bin and sends update-gone.
void discard_update(App& app);
// The program's folder takes a new file (probed with ".ombrix-write-<pid>").
bool exe_folder_writable(App& app);

} // namespace ombrix::updater
