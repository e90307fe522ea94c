/*
 * Locks and unlocks the app around one shared flag, `locked`, read and written under the state
 * lock. Locking sets the flag first and then carries out the visible steps; unlocking checks the
 * password with the state lock released, then clears the flag and tells the chrome. Whoever flips
 * the flag does the follow-up work, so a second lock or unlock racing the first sends no second
 * event.
 */
#include "lock/locking.h"

#include "base/log.h"
#include "base/time.h"
#include "bridge/page_activity.h"
#include "bridge/page_shortcuts.h"
#include "bridge/recent_notifications.h"
#include "lock/lock_verifier.h"
#include "lock/unlock_throttle.h"
#include "platform/taskbar.h"
#include "services/overlay.h"
#include "services/page_dialogs.h"
#include "services/page_events.h"
#include "services/permissions.h"
#include "services/popup_gate.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/tray_menu.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix {

namespace {

constexpr std::string_view SERVICE_VIEW_PREFIX = "svc-";
constexpr std::string_view POPUP_PREFIX = "popup-";
constexpr std::string_view EXTENSION_POPUP_PREFIX = "extpop-";

// When the thread cannot start, `body` does not run and the log is the only trace; the caller gets
// no result.
void start_or_log(const char* what, std::function<void()> body)
{
    if (auto started = start_background_thread("", std::move(body)); !started)
        log_line(fmt::format("{}: not started ({})", what, started.error()));
}

// Steps 2 to 15 of a lock: the pages leave the screen, what they opened closes, the chrome is told.
void carry_out_lock(App& app, bool by_hand)
{
    auto& shared = app.shared();
    log_line("locked");
    clear_page_selection(std::nullopt);
    schedule_title_refresh(app);
    lock::set_taskbar_preview_hidden(app, true);
    (void)app.loop().post([&app] { dismiss_page_dialog(app); });
    end_stale_media_ask(app);
    (void)capture_overlay(app, true, false);

    // Both lists are copied out under the state lock, so the posted tasks and the restart thread
    // work through them without holding it.
    std::vector<std::string> restart;
    std::vector<std::string> popup_windows;
    {
        auto guard = shared.lock();
        // A hibernated view is passed over even if its tools were once opened, so a lock does not
        // build it again.
        for (const auto& [id, record] : shared.runtimes)
            if (record.devtools_allowed && record.devtools_opened && record.status != ViewState::hibernated)
                restart.push_back(id);
        for (const auto& label : shared.popup_windows)
            if (label.starts_with(POPUP_PREFIX) || label.starts_with(EXTENSION_POPUP_PREFIX))
                popup_windows.push_back(label);
    }
    (void)app.loop().post([&app, popup_windows] {
        auto& system = app.system();
        std::vector<std::shared_ptr<platform::WebView>> views = system.window_webviews(MAIN_WINDOW_LABEL);
        for (const auto& label : popup_windows)
            for (auto& view : system.window_webviews(label))
                views.push_back(std::move(view));
        // The main window's views are gathered whole, so the label decides: one with another
        // prefix stays as it is.
        for (const auto& view : views)
            if (view->label().starts_with(SERVICE_VIEW_PREFIX) || view->label().starts_with(POPUP_PREFIX))
                (void)view->hide();
    });
    if (!restart.empty()) {
        // Developer tools reach into the page: a view that had them open is built again from scratch.
        start_or_log("restart after lock", [&app, restart] {
            for (const auto& id : restart)
                if (auto restarted = restart_service(app, id); !restarted)
                    log_line(fmt::format("could not restart {}: {}", id, restarted.error()));
        });
    }
    (void)app.loop().post([&app, popup_windows] {
        for (const auto& label : popup_windows)
            if (auto window = app.system().window(label))
                (void)window->destroy();
    });
    app.emit_to_chrome(ChromeEvent::lock, lock::lock_event_json(true, by_hand));
    {
        auto guard = shared.lock();
        empty_recent_notifications(shared);
    }
    prune_notifications(app);
    // A failed call counts as not on screen. The focus is then noted as pending instead of being
    // given at once.
    auto on_screen = on_main(app, [&app] { return main_window_on_screen(app); });
    if (on_screen && *on_screen) {
        focus_chrome(app);
    } else {
        auto guard = shared.lock();
        shared.housekeeping.chrome_focus_pending = true;
    }
}

} // namespace

void lock_now(App& app, bool by_hand)
{
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        // Test and set share one hold of the lock: of two callers at once, the second finds
        // `locked` set and returns, so the steps run once.
        if (!shared.state.settings.lock || shared.locked)
            return;
        shared.locked = true;
    }
    // The stage and the views are placed under the layout lock, which a task may hold while it waits for
    // the main thread: from there the rest goes to a thread of its own. The flag is already set, so
    // every refusal that reads it holds from this moment.
    if (app.loop().on_main_thread())
        start_or_log("lock", [&app, by_hand] { carry_out_lock(app, by_hand); });
    else
        carry_out_lock(app, by_hand);
}

void on_session_lock(App& app)
{
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        const auto& s = shared.state.settings;
        // This hold must end before `lock_now`, which takes the state lock itself and tests `lock`
        // and `locked` again.
        if (!s.lock_on_session_lock || !s.lock || shared.locked)
            return;
    }
    lock_now(app, false);
}

} // namespace ombrix

namespace ombrix::lock {

std::string lock_event_json(bool on, bool by_hand)
{
    // fmt writes a bool as true or false, which JSON takes as it stands; doubled braces come out
    // single. (true, false) gives {"on":true,"byHand":false}.
    return fmt::format(R"({{"on":{},"byHand":{}}})", on, by_hand);
}

void set_taskbar_preview_hidden(App& app, bool hidden)
{
    (void)app.loop().post([&app, hidden] {
        // Looked up when the task runs, because the window may be gone since it was posted.
        auto* taskbar = app.system().taskbar();
        if (!taskbar || !app.system().window(MAIN_WINDOW_LABEL))
            return;
        (void)taskbar->set_live_preview_hidden(MAIN_WINDOW_LABEL, hidden);
    });
}

bool apply_unlock(App& app)
{
    bool was_locked = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Read in the same hold that clears the flag, so only one of two racing callers sees it
        // set. The attempt counters are cleared either way.
        was_locked = shared.locked;
        shared.locked = false;
        reset_unlock_attempts(shared);
    }
    // A second unlock racing the first (the password and the system's prompt) has nothing left to undo:
    // one "unlocked" line and one event.
    if (!was_locked)
        return false;
    set_taskbar_preview_hidden(app, false);
    log_line("unlocked");
    schedule_title_refresh(app);
    app.emit_to_chrome(ChromeEvent::lock, lock_event_json(false, false));
    return true;
}

std::expected<bool, std::string> unlock(App& app, const std::string& password, const RunBlocking& run)
{
    std::string stored;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (!shared.locked)
            return true;
        // Counted before the password is looked at: a wrong one or a failed job leaves the count
        // standing, a right one clears it through `apply_unlock`.
        if (auto refusal = unlock_throttle(shared, unix_seconds(app.clock())))
            return std::unexpected(std::move(*refusal));
        if (!shared.state.settings.lock) {
            // `apply_unlock` takes the state lock itself, so this hold must go first. It also
            // clears the attempt counted just above.
            guard.unlock();
            apply_unlock(app);
            return true;
        }
        // A copy, since the check runs after the state lock is released.
        stored = *shared.state.settings.lock;
    }
    bool matches = false;
    if (auto ran = run([&] { matches = check_lock_password(stored, password); }); !ran)
        return std::unexpected(std::move(ran.error()));
    if (!matches)
        return false;
    apply_unlock(app);
    return true;
}

} // namespace ombrix::lock
