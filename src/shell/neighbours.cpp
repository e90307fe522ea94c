#include "shell/neighbours.h"

#include "shell/app.h"
#include "shell/shared.h"
#include "shell/window_title.h"

#include <system_error>

namespace ombrix {

// --- app lock

void hello_availability()
{
    // TODO: the app-lock area asks Windows Hello once and caches the answer.
}

void on_session_lock(App&)
{
    // TODO: the app-lock area locks the app when lockOnSessionLock is on and a verifier is set.
}

// --- service views

void add_accelerator_key_handler(platform::WebView&, App&)
{
    // TODO: the service-view area registers the page keyboard shortcuts of the view.
}

std::filesystem::path shared_data_dir(App& app)
{
    if (app.local_data_folder && !app.local_data_folder->empty())
        return *app.local_data_folder;
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return temp / "ombrix";
}

std::filesystem::path sessions_dir(App& app)
{
    return shared_data_dir(app) / "sessions";
}

std::filesystem::path private_sessions_dir(App& app)
{
    return shared_data_dir(app) / "private-sessions";
}

// --- page behaviour

void install_context_menu(platform::WebView&)
{
    // TODO: the page-behaviour area installs the page context menu.
}

std::optional<std::uint64_t> take_media_ask(Shared&)
{
    // TODO: the page-behaviour area keeps the pending permission ask.
    return std::nullopt;
}

void emit_media_end(App& app, std::uint64_t ask)
{
    app.emit_to_chrome("media-end", std::to_string(ask));
}

// --- updater

namespace {
struct UpdaterFolder {
    std::mutex mutex;
    std::optional<std::filesystem::path> folder;
};
UpdaterFolder& updater_folder()
{
    static UpdaterFolder folder;
    return folder;
}
} // namespace

void set_updater_folder(App&, std::filesystem::path folder)
{
    auto& f = updater_folder();
    std::lock_guard lock(f.mutex);
    f.folder = std::move(folder);
}

std::optional<std::filesystem::path> update_file_path(App&)
{
    auto& f = updater_folder();
    std::lock_guard lock(f.mutex);
    if (!f.folder)
        return std::nullopt;
    return *f.folder / "update.bin";
}

void seed_update_status(App&, std::optional<std::uint64_t>, std::optional<std::uint64_t>)
{
    // TODO: the updater keeps the last success and failure of its check.
}

void update_url_override(App&)
{
    // TODO: the updater reads OMBRIX_UPDATE_URL, ignores it and logs once when it is set.
}

void updater_timer(App&)
{
    // TODO: the updater checks its feed daily from this thread.
}

UpdateSlot& update_slot()
{
    static UpdateSlot slot;
    return slot;
}

bool update_applies_on_quit(bool)
{
    // TODO: the updater decides (shutdown state, installer build, writable folder).
    return false;
}

std::atomic<bool>& update_installing()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::expected<void, std::string> verify_and_install(const PendingUpdate&, const std::string&)
{
    // TODO: the updater checks the signature and runs the installer.
    return std::unexpected(std::string("updates are not part of this build yet"));
}

std::expected<void, std::string> install_update_now(App&)
{
    // TODO: the updater installs on the blocking pool and starts the program again.
    return std::unexpected(std::string("updates are not part of this build yet"));
}

bool update_install_running()
{
    return false;
}

} // namespace ombrix
