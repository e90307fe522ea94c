/*
 * Keeps the process-wide state of the staged update in function-local statics and announces or
 * withdraws it. The path of update.bin depends on set_updater_folder having run; before that,
 * callers get none. Events go to the chrome as JSON text built here, and whether the update can go
 * in at quit is worked out anew for each update-ready payload.
 */
#include "updater/staged_update.h"

#include "base/json.h"
#include "shell/app.h"
#include "updater/update_records.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace ombrix {

namespace fs = std::filesystem;

namespace {
struct UpdaterFolder {
    std::mutex mutex;
    std::optional<fs::path> folder;
};
UpdaterFolder& updater_folder()
{
    static UpdaterFolder folder;
    return folder;
}
} // namespace

void set_updater_folder(App&, fs::path folder)
{
    auto& f = updater_folder();
    std::lock_guard lock(f.mutex);
    f.folder = std::move(folder);
}

std::optional<fs::path> update_file_path(App&)
{
    auto& f = updater_folder();
    std::lock_guard lock(f.mutex);
    if (!f.folder)
        return std::nullopt;
    return *f.folder / "update.bin";
}

UpdateSlot& update_slot()
{
    static UpdateSlot slot;
    return slot;
}

std::atomic<bool>& update_installing()
{
    static std::atomic<bool> flag{false};
    return flag;
}

bool update_install_running()
{
    return update_installing().load();
}

bool update_applies_on_quit(App& app, bool allowed)
{
    auto& system = app.system();
    // The cheap questions come first, so the folder is probed with a real file only when the rest
    // allows an install.
    if (!allowed || system.shutting_down() || system.bundle_kind() != platform::BundleKind::nsis)
        return false;
    return updater::exe_folder_writable(app);
}

namespace updater {

bool exe_folder_writable(App& app)
{
    auto program = app.system().program_file();
    if (!program)
        return false;
    fs::path folder = fs::path(*program).parent_path();
    if (folder.empty())
        return false;
    fs::path probe = folder / fmt::format(".ombrix-write-{}", app.system().process_id());
    // O_EXCL refuses a name that already exists, even as a symbolic link, so the probe never opens
    // somebody else's file; a leftover of the same name counts as not writable. The process id
    // keeps two running copies apart.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

std::string update_ready_json(App& app, const std::string& version)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.field("version", version);
    w.field("onQuit", update_applies_on_quit(app, true));
    w.end_object();
    return out;
}

void emit_update_ready(App& app, const std::string& version)
{
    app.emit_to_chrome(ChromeEvent::update_ready, update_ready_json(app, version));
}

void emit_update_held(App& app, std::optional<std::string> version)
{
    set_held_version(version);
    std::string payload = "null";
    // Version 0.2.0 becomes the JSON string "0.2.0" with its quotes; none stays the bare word
    // null.
    if (version) {
        payload.clear();
        json::write_string(payload, *version);
    }
    app.emit_to_chrome(ChromeEvent::update_held, std::move(payload));
}

void discard_update(App& app)
{
    {
        auto& slot = update_slot();
        std::lock_guard lock(slot.mutex);
        slot.update.reset();
    }
    if (auto path = update_file_path(app)) {
        // With an error code, a file that is already gone does not throw, and update-gone is sent
        // either way.
        std::error_code ec;
        fs::remove(*path, ec);
    }
    app.emit_to_chrome(ChromeEvent::update_gone, "null");
}

} // namespace updater
} // namespace ombrix
