/*
 * Takes the process from launch to ready in one pass on the calling thread: folders and log, saved
 * state, the shared record, clean-up after earlier runs, tray, window and chrome view, then
 * updater, service loader and the standing loops. Later steps read what earlier ones put into App,
 * so the order matters. Threads hold App by reference and get their own copies of lists, taken
 * from the record in short holds of the state lock. Only missing user folders or a failure around
 * the main window and chrome view make the start return an error.
 */
#include "shell/setup_app.h"

#include "base/log.h"
#include "base/private_files.h"
#include "base/service_id.h"
#include "base/time.h"
#include "bridge/posted_toasts.h"
#include "downloads/unfinished.h"
#include "lock/hello.h"
#include "lock/locking.h"
#include "services/cache_jobs.h"
#include "services/data_folders.h"
#include "services/data_stores.h"
#include "services/housekeeping.h"
#include "services/keep_awake_loader.h"
#include "services/watchdog.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/chrome_view.h"
#include "shell/crash_log.h"
#include "shell/icon_cache.h"
#include "shell/last_version.h"
#include "shell/main_window.h"
#include "shell/run_and_window_events.h"
#include "shell/second_launch.h"
#include "shell/start_flags.h"
#include "shell/state_saving.h"
#include "shell/theme.h"
#include "shell/tray_menu.h"
#include "state/backup_folder.h"
#include "state/load_state.h"
#include "state/state_saver.h"
#include "updater/staged_update.h"
#include "updater/update_timer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view RUNNING_VERSION = "0.1.0";

// Sets the four folder fields together, or leaves them as they were when the user's folders cannot
// be found; setup_app tests each field before using it. A folder that cannot be created or made
// private does not stop the start.
void create_folders(App& app)
{
    auto folders = app.system().user_folders();
    if (!folders)
        return;
    app.config_folder = folders->config;
    app.local_data_folder = folders->local_data;
    app.cache_folder = folders->cache;
    app.log_folder = folders->log;
    // The data folder of this platform is the local-data folder; the cache folder is made when needed.
    for (const auto& folder : {folders->config, folders->local_data, folders->log})
        (void)create_private_folders(folder);
    // Earlier versions made these readable to every local user; the log's parent is the program's own too.
    for (const auto& folder : {folders->config, folders->local_data, folders->cache, folders->log,
                               folders->log.parent_path(), backups_dir(folders->config / "state.json")})
        (void)make_folder_private(folder);
}

void delete_tree(const fs::path& path)
{
    std::error_code ec;
    // The error goes into ec and is dropped, so a tree that is missing or cannot be fully removed
    // does not end the start.
    fs::remove_all(path, ec);
}

// Read before last_version is rewritten at the end of the start.
std::optional<std::uint64_t> saver_version_time(App& app, const LoadedState& loaded)
{
    // A load that raised a notice or came from a backup gives the saver no version time, even when
    // one is on record.
    if (loaded.notice || loaded.restored || !app.local_data_folder)
        return std::nullopt;
    auto time = version_start_time(*app.local_data_folder, RUNNING_VERSION);
    return time ? std::optional(wall_time_of(*time)) : std::nullopt;
}

// The second part of the start, from the tray to the threads that need the window.
std::expected<void, std::string> build_window_and_views(App& app, std::string_view theme_setting)
{
    app.trace("main window");
    auto main = create_main_window(app, theme_setting);
    if (!main)
        return std::unexpected(main.error());
    // Place, theme and background colour are settled before the show step further down.
    keep_inside_work_area(**main);
    keep_title_bar_reachable(**main);
    (void)set_menu_theme(app, theme_from_setting(theme_setting));
    (void)(*main)->set_background_color(chrome_background_color(**main));

    app.trace("chrome view");
    // The window's event handler is installed only after this succeeds, so on_main_window_event is
    // not reached through it while the chrome view is still being built.
    auto chrome = build_chrome_webview(app);
    if (!chrome)
        return std::unexpected(chrome.error());
    (*main)->set_event_handler([&app](platform::WindowEvent& e) { on_main_window_event(app, e); });

    app.trace("show window");
    // A hidden start calls neither minimize nor show, so with both flags given and a tray present,
    // hidden wins over minimized.
    if (!start_hidden(app)) {
        if (start_flags_from_args(app.args()).minimized) {
            if (auto r = (*main)->minimize(); !r)
                return std::unexpected(r.error());
        }
        if (auto r = (*main)->show(); !r)
            return std::unexpected(r.error());
    }

    app.trace("session watch");
    watch_session_lock_of_main(app);
    return {};
}

void apply_own_open_requests(App& app)
{
    auto& shared = app.shared();
    // Held to the end of the function, so both activations and the request appear as one change.
    // Filling open_request_slot under it follows the lock order in shared.h.
    auto guard = shared.lock();
    auto& state = shared.state;
    if (auto service = match_service_arg(state.services, app.args()))
        activate_service(state, *service);
    if (auto request = open_request_from_args(state, app.args())) {
        // The service must be read before the request is moved into the slot. This activation
        // comes second, so it has the last word over the service argument above.
        if (request->service)
            activate_service(state, *request->service);
        app.open_request_slot.put(std::move(*request));
    }
}

} // namespace

void watch_session_lock_of_main(App& app)
{
    auto& system = app.system();
    auto window = system.window(MAIN_WINDOW_LABEL);
    if (!window)
        return;
    // The callback only starts a thread, so on_session_lock does not run inside the system's
    // notification. It keeps a reference to app, which must outlive the watch.
    auto watched = system.watch_session_lock(*window, [&app] {
        start_needed_thread("", [&app] { on_session_lock(app); });
    });
    if (watched)
        app.session_watch.put(std::string(MAIN_WINDOW_LABEL));
    else
        log_line("session lock not watched");
}

std::expected<void, std::string> setup_app(App& app)
{
    auto& system = app.system();
    // Tested before anything else, so a launch that only asks to quit creates no folder, thread or
    // record here. The return matters when exit_process comes back to its caller.
    if (args_contain(app.args(), FLAG_QUIT)) {
        app.trace("quit at once");
        system.exit_process(0);
        return {};
    }

    app.trace("folders");
    create_folders(app);

    if (app.log_folder) {
        app.trace("log folder");
        // Log and crash hook are set up before the first thread starts and before the state is
        // loaded, so that both are covered.
        set_log_folder(*app.log_folder);
        install_crash_hook(*app.log_folder);
    }

    app.trace("thread: windows hello");
    // Runs beside the start, which does not wait for the answer. The shared record is not
    // registered yet, so this thread must not count on app.shared().
    start_needed_thread("", [&app] { (void)hello_availability(app); });

    if (app.sandbox_note.is_set())
        log_line("web content: " + app.sandbox_note.get());

    // create_folders sets all folders or none, so a missing one here means the lookup failed; it
    // is repeated to get the error text.
    if (!app.config_folder)
        return std::unexpected(system.user_folders().error());
    fs::path state_path = *app.config_folder / "state.json";

    app.trace("load state");
    LoadedState loaded = load_state(*app.config_folder, LoadOptions{
        .clock = &app.clock(),
        .total_memory = [&system] { return system.total_memory(); },
    });
    // Nothing can have raised a notice before this point, so posting it makes it the pending text.
    if (loaded.notice)
        app.post_notice(*loaded.notice);

    app.trace("register shared");
    auto shared = std::make_shared<Shared>(SharedSetup{
        .state = loaded.state,
        .saving = loaded.saving,
        .restored = loaded.restored,
        .started = app.started_at,
        .started_wall_ms = app.started_wall_ms,
        .state_path = state_path,
        .clock = &app.clock(),
    });
    // From here on app.shared() can be used, which the threads and helpers started below depend
    // on.
    app.register_shared(shared);

    app.trace("thread: start-up line");
    start_needed_thread("", [&app] { log_startup_line(app); });

    app.trace("download list");
    std::string theme_setting;
    std::vector<SavedDownload> unfinished;
    std::optional<std::uint64_t> update_ok, update_failed;
    {
        // take_download_id needs the state lock. With the counter at its initial 1, three saved
        // downloads get the ids 1, 2 and 3, and the next new download gets 4.
        auto guard = shared->lock();
        const auto now = app.clock().monotonic();
        for (const auto& saved : shared->state.downloads) {
            auto id = take_download_id(*shared);
            if (!id)
                break;
            // A saved entry comes back as finished, with received equal to total, so
            // any_download_active does not count it.
            shared->downloads.push_back(LiveDownload{.id = *id,
                                                     .service = saved.service,
                                                     .name = saved.name,
                                                     .path = saved.path,
                                                     .state = std::string(DOWNLOAD_DONE),
                                                     .received = saved.size,
                                                     .total = saved.size,
                                                     .finished = saved.finished,
                                                     .progress_at = now});
        }
    }

    app.trace("icons");
    // Called after the guard above is released: this is file work, and the icons lock may not be
    // taken while the state lock is held.
    load_icon_cache(*shared, *app.config_folder / "icons.json");

    if (loaded.saving) {
        app.trace("thread: state saver");
        start_saver(app, *shared, saver_version_time(app, loaded));
    }

    if (app.cache_folder) {
        app.trace("delete download staging");
        // The whole tree goes, so this has to stay ahead of the window and the service loader,
        // before a download of this run can put anything there.
        delete_tree(*app.cache_folder / "downloads");
    }

    {
        auto guard = shared->lock();
        unfinished = shared->state.unfinished;
    }
    if (!unfinished.empty()) {
        app.trace("thread: unfinished downloads");
        start_needed_thread("", [&app, unfinished] { fail_unfinished_downloads(app, unfinished); });
    }

    if (loaded.unreadable) {
        app.trace("thread: state-file watcher");
        // The path is captured by value because the thread can outlive this function's locals.
        start_needed_thread("", [&app, state_path] { watch_state_readable(app, state_path); });
    }

    app.trace("delete private sessions");
    // An empty path means there is no such folder to clear, and must not reach delete_tree.
    if (auto folder = private_sessions_dir(app); !folder.empty())
        delete_tree(folder);

    app.trace("data-store clean-up");
    std::vector<std::string> pending;
    std::vector<std::string> private_ids;
    {
        auto guard = shared->lock();
        auto& state = shared->state;
        // An id that belongs to a present service must not stay queued, or that service's data
        // would be deleted. With services A and B and the queue B, C, only C is left.
        std::erase_if(state.pending_deletes, [&](const std::string& id) {
            return !valid_service_id(id) ||
                   std::ranges::any_of(state.services, [&](const Service& s) { return s.id == id; });
        });
        pending = state.pending_deletes;
        // The first test covers a restore made by this start, the second one recorded in the
        // state. Either way private_ids stays empty, while the pending deletes still go ahead.
        if (loaded.restored || state.restored_from) {
            log_line("restored from a backup: private services' old sessions are left alone until the note is dismissed");
        } else {
            for (const auto& s : state.services)
                if (s.is_private)
                    private_ids.push_back(s.id);
        }
    }
    // TODO: runs on the async task runtime once the command layer brings it.
    start_needed_thread("", [&app, pending, private_ids] { delete_pending_sessions(app, pending, private_ids); });

    if (app.local_data_folder) {
        app.trace("updater folder");
        set_updater_folder(app, *app.local_data_folder);
        // Asked only after the updater folder is set. A file that is absent or cannot be removed
        // is ignored.
        if (auto update = update_file_path(app)) {
            std::error_code ec;
            fs::remove(*update, ec);
        }
    }

    app.trace("tray");
    {
        // One short hold copies everything the later steps need; it ends before the tray and the
        // window are built, because start_hidden takes the same lock.
        auto guard = shared->lock();
        theme_setting = shared->state.settings.theme;
        update_ok = shared->state.update_ok;
        update_failed = shared->state.update_failed;
    }
    // Has to come before the window: start_hidden answers true only when the tray exists, so
    // without one the window is shown and stays reachable.
    build_tray(app, system.window_icon());

    if (auto built = build_window_and_views(app, theme_setting); !built)
        return built;

    if (app.local_data_folder) {
        app.trace("last version");
        // Recorded only once the window stands, so a start that failed earlier leaves the old
        // version on file and the next one can still report the update.
        if (record_running_version(*app.local_data_folder, RUNNING_VERSION))
            app.updated_to.put(std::string(RUNNING_VERSION));
    }

    app.trace("update status");
    std::uint64_t now = now_ms(app.clock());
    // Keeps a saved time from lying in the future, as after the clock was set back. With now at
    // 1000, 1500 becomes 1000, 400 stays 400 and none stays none.
    auto not_later = [now](std::optional<std::uint64_t> t) { return t ? std::optional(std::min(*t, now)) : t; };
    seed_update_status(app, not_later(update_ok), not_later(update_failed));

    app.trace("thread: update timer");
    update_url_override(app);
    start_needed_thread("", [&app] { updater_timer(app); });

    app.trace("notification actions");
    register_notification_action_handler(app);

    app.trace("own open requests");
    // Done before the loader thread starts, so the service these arguments activate is already in
    // the state by then.
    apply_own_open_requests(app);

    if (!app.safe_mode()) {
        // Worked out once, so the trace line and the loader get the same answer. It takes the
        // state lock, which must not be held here.
        bool hidden = start_hidden(app);
        auto flags = start_flags_from_args(app.args());
        app.trace(fmt::format("thread: service loader (hidden {}, wake [{}])", hidden, fmt::join(flags.wake, ",")));
        start_needed_thread("", [&app, flags, hidden] {
            load_keep_awake_services(app, flags, hidden);
        });
    }

    app.trace("thread: main-watch");
    (void)start_background_thread("main-watch", [&app] { main_thread_watchdog(app); });

    app.trace("thread: hibernator");
    // The start goes on without this loop, but the log says so, because sleeping and checking of
    // services would otherwise stop unnoticed.
    if (auto started = start_background_thread("hibernator", [&app] { housekeeping_loop(app); }); !started)
        log_line(fmt::format("hibernator: not started ({}); nothing sleeps or is checked by itself", started.error()));

    app.trace("ready");
    return {};
}

} // namespace ombrix
