#pragma once

// The staged update shared by the check and the install: its events, its withdrawal, and whether it can
// be installed when the program quits.

#include <atomic>
#include <filesystem>
#include <mutex>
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

namespace ombrix {

void set_updater_folder(App& app, std::filesystem::path folder);
std::optional<std::filesystem::path> update_file_path(App& app);

struct PendingUpdate {
    std::string version;
    std::string url;
    std::string signature;
    // The manifest as received, and the public key that must verify the package.
    std::string manifest;
    std::string pubkey;
};

// The update slot and its lock.
struct UpdateSlot {
    std::mutex mutex;
    std::optional<PendingUpdate> update;
};
UpdateSlot& update_slot();
// The staged update may be installed as the program quits: `allowed` (no restart asked for), the system
// is not shutting down, this is the self-updating installer's build and its folder takes new files.
bool update_applies_on_quit(App& app, bool allowed);
// Set while an install on demand runs.
std::atomic<bool>& update_installing();
bool update_install_running();

} // namespace ombrix
