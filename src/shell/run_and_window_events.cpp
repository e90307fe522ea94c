/*
 * Reacts to the run loop's exit events and to the main window's events. A close either ends the
 * program through exit_app or, with close-to-tray on, is held back and the window is hidden or
 * minimized. An exit request with a code sets flags on the app that the later exit event relies on
 * when it decides about a waiting update. Settings are copied out under the state lock, which is
 * released before windows, toasts or the exit are touched.
 */
#include "shell/run_and_window_events.h"

#include "base/log.h"
#include "bridge/posted_toasts.h"
#include "bridge/toast_document.h"
#include "downloads/service_downloads.h"
#include "services/housekeeping.h"
#include "services/stage.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/badge_refresh.h"
#include "shell/exit_app.h"
#include "shell/quit_preparation.h"
#include "shell/theme.h"
#include "shell/tray_events.h"
#include "updater/staged_update.h"
#include "updater/update_install.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

namespace ombrix {

namespace {

// Reads the downloaded update into memory and passes the bytes to verify_and_install. Each failure
// is logged and ends only this step, so the quit goes on without the update.
void install_update_waiting_for_quit(App& app)
{
    auto& slot = update_slot();
    // Held until the function returns, so the staged update can't be swapped by another holder of
    // this mutex between the check and the end of the installation.
    std::lock_guard lock(slot.mutex);
    // The second argument is true for an ordinary quit and false once an exit with a code other
    // than 0 was requested.
    if (!slot.update || !update_applies_on_quit(app, !app.exit_requested_nonzero.load()))
        return;
    auto path = update_file_path(app);
    std::string bytes;
    bool read = false;
    if (path) {
        std::ifstream in(*path, std::ios::binary);
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            read = !in.bad();
        }
    }
    if (!read) {
        log_line("update on quit: couldn't read the download");
        return;
    }
    // Set before the installation starts and not cleared here, even when it fails.
    update_installing_on_quit().store(true);
    PendingUpdate update = *slot.update;
    if (auto installed = verify_and_install(app, update, bytes))
        log_line(fmt::format("update {} installed on quit", update.version));
    else
        log_line(fmt::format("update on quit failed: {}", installed.error()));
}

// The user's light or dark choice back on the window and on the pages of its views.
void restore_user_theme(App& app, const std::shared_ptr<platform::Window>& window, ThemeChoice choice)
{
    (void)set_window_theme(app, window, choice);
    // The window's theme and the theme of its pages are set separately, so each view in the window
    // needs its own call. A failure on one view doesn't stop the others.
    for (const auto& view : app.system().window_webviews(window->label()))
        (void)set_webview_theme(app, view->label(), choice);
}

void on_close_requested(App& app, platform::WindowEvent& event)
{
    bool close_to_tray = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        close_to_tray = shared.state.settings.close_to_tray;
    }
    if (!close_to_tray) {
        log_line("quit: the window was closed");
        exit_app(app, 0);
        return;
    }
    // Set before the window is looked up, so the close is held back even when the lookup finds
    // nothing.
    event.prevent_close = true;
    auto main = app.system().window(MAIN_WINDOW_LABEL);
    if (!main)
        return;
    // A hidden window can be reached again only through the tray, so without a tray host it is
    // minimized and keeps its place on the desktop. The notice belongs to the hidden case alone.
    if (app.tray_checks()) {
        (void)main->hide();
        show_close_to_tray_notice(app);
    } else {
        log_line("no tray host on this desktop: closing minimizes");
        (void)main->minimize();
    }
}

} // namespace

void on_run_event(App& app, platform::RunEvent& event)
{
    switch (event.kind) {
    case platform::RunEventKind::ready:
        break;
    case platform::RunEventKind::exit_requested:
        // A request without a code leaves the app's quit flags alone; only one with a code marks
        // the app as quitting.
        if (!event.code)
            break;
        app.quitting.store(true);
        finish_pending_save_choices(app);
        // Only ever set here, never cleared: after requests with 1 and then 0 the flag is still
        // true when the exit event reads it.
        if (*event.code != 0)
            app.exit_requested_nonzero.store(true);
        break;
    case platform::RunEventKind::exit:
        prepare_quit(app);
        // exchange answers the former value, so the first exit event gets false and installs, and
        // a repeated one gets true and skips. The quit preparation above runs on each exit event.
        if (!app.exit_handled.exchange(true))
            install_update_waiting_for_quit(app);
        break;
    }
}

void on_main_window_event(App& app, platform::WindowEvent& event)
{
    using Kind = platform::WindowEventKind;
    switch (event.kind) {
    case Kind::resized:
    case Kind::scale_factor_changed:
        show_active_service(app, false);
        break;
    case Kind::moved:
    case Kind::destroyed:
    case Kind::file_drop:
        break;
    case Kind::focus_gained: {
        app.focus_lost_to_taskbar.store(false);
        apply_caption_colour(app, true);
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (main)
            stop_taskbar_flash(app, *main);
        // A missing window or a failed query counts as visible. Only a definite "not visible"
        // keeps window_back from running.
        auto visible = main ? main->is_visible() : platform::PlatformResult<bool>(true);
        if (!visible || *visible)
            window_back(app);
        break;
    }
    case Kind::focus_lost:
        // Asked at the moment the focus goes, since the foreground window may change soon after.
        // Gaining the focus resets the answer to false.
        app.focus_lost_to_taskbar.store(foreground_is_taskbar(app));
        apply_caption_colour(app, false);
        app.focus_lost_at.put(app.clock().monotonic());
        break;
    case Kind::theme_changed: {
        std::string setting;
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            setting = shared.state.settings.theme;
        }
        auto choice = theme_from_setting(setting);
        auto theme = platform_theme(choice);
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        // Nothing is restored when the setting maps to no fixed platform theme. An event that
        // already carries the wanted theme is ignored too, so a theme event caused by the
        // restoring itself would end here instead of going round again.
        if (theme && main && event.theme != *theme)
            restore_user_theme(app, main, choice);
        break;
    }
    case Kind::close_requested:
        on_close_requested(app, event);
        break;
    }
}

void show_close_to_tray_notice(App& app)
{
    bool told = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Reads the old mark and sets the new one in one step under the lock: the first call gets
        // false and asks for a save, later calls get true and leave. The mark is set before the
        // toast is shown, so a toast that fails is not tried again.
        told = std::exchange(shared.state.close_told, true);
        if (!told)
            shared.request_save();
    }
    if (told)
        return;
    platform::Toast toast{
        .title = std::string(CLOSE_NOTICE_TITLE),
        .body = std::string(CLOSE_NOTICE_BODY),
        .silent = true,
        .tag = std::string(CLOSE_NOTICE_TAG),
        .group = std::string(NO_SERVICE_GROUP),
    };
    toast.document = xml_text(toast_xml({.title = toast.title, .body = toast.body, .silent = true}));
    // An earlier notice with the same tag and group goes first, along with its record. The new one
    // is recorded only after show succeeded, so the record never names a toast that failed.
    auto& toasts = app.system().toasts();
    (void)toasts.remove(toast.tag, toast.group);
    forget_posted_toasts(NO_SERVICE_TOAST_KEY);
    if (auto shown = toasts.show(toast); !shown) {
        log_line(fmt::format("toast failed: {}", shown.error()));
        return;
    }
    remember_posted_toast(NO_SERVICE_TOAST_KEY, toast.tag);
}

} // namespace ombrix
