/*
 * Installs the staged update in layers: the on-demand entry point holds a flag against a second
 * install, the task below it copies record and bytes and turns down installs that can't go on, and
 * the lowest layer checks the signature and runs the installer. A failure comes back up as a kind
 * and a text; the on-demand path logs the text and returns a sentence, while the other entry point
 * returns the text itself. The quit is prepared only in the hook given to the installer call.
 */
#include "updater/update_install.h"

#include "base/log.h"
#include "shell/app.h"
#include "shell/quit_preparation.h"
#include "shell/setup_app.h"
#include "updater/release_feed.h"
#include "updater/staged_update.h"
#include "updater/update_records.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ombrix {

namespace updater {

namespace {

// A quit that was prepared for an installer that then did not start: the program runs on whole.
void undo_quit_preparation(App& app)
{
    app.quitting.store(false);
    auto rewatched = on_main(app, [&app] { watch_session_lock_of_main(app); });
    if (!rewatched)
        log_line("update install: the session lock watch could not be restored");
}

} // namespace

std::expected<void, Failure> verify_then_install(App& app, const PendingUpdate& update, const std::string& bytes)
{
    ReleaseFeed feed(feed_config(), app.system(), OMBRIX_VERSION, update.pubkey, true);
    // Bytes that don't match end here, before the hook can run, so there is no quit preparation to
    // undo.
    if (auto verified = feed.verify(update, bytes); !verified)
        return verified;
    bool on_quit = on_quit_install().load();
    // Set only when this call prepared the quit, so a failed install on quit doesn't undo the work
    // of the exit event.
    bool prepared = false;
    auto installed = feed.install(update, bytes, [&] {
        if (on_quit) {
            // The exit event has prepared the quit already.
            app.system().close_all();
        } else {
            prepare_quit(app);
            prepared = true;
        }
    });
    if (!installed && prepared)
        undo_quit_preparation(app);
    return installed;
}

std::expected<void, std::string> install_task(App& app)
{
    PendingUpdate update;
    std::string bytes;
    {
        // Record and file are read under one lock, so code that changes both under this mutex
        // can't leave one version's record with another's bytes. The install then works on copies,
        // with the lock released.
        auto& slot = update_slot();
        std::lock_guard lock(slot.mutex);
        if (!slot.update)
            return std::unexpected(std::string(NOTHING_READY));
        auto path = update_file_path(app);
        if (!path)
            return std::unexpected(std::string("no folder"));
        std::ifstream in(*path, std::ios::binary);
        if (in)
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in || in.bad()) {
            std::error_code ec(errno, std::generic_category());
            log_line(fmt::format("update install: couldn't read the download ({})", ec.message()));
            return std::unexpected(std::string(UNREADABLE_DOWNLOAD));
        }
        update = *slot.update;
    }
    if (std::getenv("APPIMAGE") != nullptr && !exe_folder_writable(app))
        return std::unexpected(std::string(CANNOT_REPLACE_ITSELF));
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (any_download_active(shared))
            return std::unexpected(std::string(DOWNLOAD_RUNNING));
    }
    auto installed = verify_then_install(app, update, bytes);
    if (installed) {
        app.exit_handled.store(true);
        return {};
    }
    log_line(fmt::format("update install failed: {}", installed.error().text));
    // Only a failed signature drops the staged update; after other failures it stays for a later
    // try.
    if (installed.error().kind == FailureKind::signature)
        discard_update(app);
    return std::unexpected(capitalize_first(update_error_message(installed.error())));
}

} // namespace updater

std::expected<void, std::string> verify_and_install(App& app, const PendingUpdate& update, const std::string& bytes)
{
    auto installed = updater::verify_then_install(app, update, bytes);
    if (!installed)
        return std::unexpected(installed.error().text);
    return {};
}

std::expected<void, std::string> install_update_now(App& app)
{
    // The exchange sets the flag and reads its old value in one step, so of two callers at once
    // just one sees false and goes on.
    if (update_installing().exchange(true))
        return std::unexpected(std::string(updater::ALREADY_INSTALLING));
    auto installed = updater::install_task(app);
    update_installing().store(false);
    // A started installer has ended the process; there is nothing to start again here.
    return installed;
}

std::atomic<bool>& update_installing_on_quit()
{
    return updater::on_quit_install();
}

} // namespace ombrix
