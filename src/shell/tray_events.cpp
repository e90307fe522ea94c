/*
 * Carries out picks from the tray menu and left clicks on the tray icon. A pick is matched by its
 * id and leads to a window, setting, pause, service or exit action; several of these do nothing
 * while the app is locked. Settings change under the state lock and are applied from copies after
 * its release, then the chrome is told to refresh. A click shows the main window or puts it away,
 * depending on whether it was in front just before the click moved the focus.
 */
#include "shell/tray_events.h"

#include "base/json.h"
#include "base/log.h"
#include "bridge/notification_pause.h"
#include "lock/locking.h"
#include "services/hibernate_inactive.h"
#include "services/reload.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/apply_settings.h"
#include "shell/background_thread.h"
#include "shell/exit_app.h"
#include "shell/tray_menu.h"
#include "shell/tray_values.h"

#include <fmt/format.h>

#include <array>

namespace ombrix {

namespace {

void emit_navigate(App& app, std::string payload)
{
    app.emit_to_chrome(ChromeEvent::navigate, std::move(payload));
}

void emit_refresh(App& app)
{
    emit_navigate(app, R"({"kind":"refresh"})");
}

// A check item flips itself when picked; this puts both back in line with the settings.
void restore_check_items(App& app)
{
    // Both values are copied under one lock and the menu is updated after its release. Without a
    // tray record there is nothing to restore.
    bool dnd = false;
    bool mute_all = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        dnd = shared.state.settings.dnd;
        mute_all = shared.state.settings.mute_all;
    }
    if (auto record = tray_values(app).tray()) {
        (void)set_menu_checked(app, record->dnd_item(), dnd);
        (void)set_menu_checked(app, record->mute_item(), mute_all);
    }
}

// "dnd" and "mute": flips the setting unless the app is locked.
void toggle_setting(App& app, bool dnd)
{
    auto& shared = app.shared();
    // Copies from before and after the flip let apply_settings compare them without holding the
    // lock.
    Settings before;
    Settings after;
    {
        auto guard = shared.lock();
        if (!shared.locked) {
            before = shared.state.settings;
            auto& settings = shared.state.settings;
            if (dnd) {
                settings.dnd = !settings.dnd;
                // A flip by hand also drops the end time, so a timed pause leaves no deadline
                // behind.
                settings.dnd_until.reset();
            } else {
                settings.mute_all = !settings.mute_all;
            }
            shared.request_save();
            after = settings;
        } else {
            // restore_check_items takes the state lock itself, so this guard must be released
            // first.
            guard.unlock();
            restore_check_items(app);
            return;
        }
    }
    apply_settings(app, after, before);
    emit_refresh(app);
}

bool app_locked(App& app)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    return shared.locked;
}

void open_service(App& app, std::string_view id)
{
    // Stays false when the app is locked or the id is unknown, disabled or private; the pick then
    // does nothing.
    bool show = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (!shared.locked)
            for (const auto& service : shared.state.services)
                if (service.id == id)
                    show = service.enabled && !service.is_private;
    }
    if (!show)
        return;
    raise_main_window(app);
    std::string payload = R"({"kind":"service","id":)";
    // The id is written as a JSON string, so quotes or backslashes in it can't break the payload.
    json::write_string(payload, id);
    payload += '}';
    emit_navigate(app, std::move(payload));
}

void pause(App& app, std::optional<std::string> kind)
{
    // The answer is a snapshot: the lock is released before the pause is set.
    if (app_locked(app))
        return;
    // An error answer is dropped: the chrome refreshes from the state either way.
    (void)pause_until(app, std::move(kind));
    emit_refresh(app);
}

bool within_grace(App& app, std::optional<platform::Clock::Instant> at)
{
    // The limit is exclusive, and a missing time is outside the grace.
    return at && app.clock().monotonic() - *at < TRAY_CLICK_GRACE;
}

bool main_in_front(App& app)
{
    // Clicking the icon takes the focus from the window, so a very recent loss still counts as
    // being in front.
    if (within_grace(app, app.focus_lost_at.peek()))
        return true;
    // After the grace, the window counts as in front only if the taskbar took the focus and still
    // has it, and no other window covers it. A failed query counts as not in front.
    if (!app.focus_lost_to_taskbar.load() || !foreground_is_taskbar(app))
        return false;
    auto* taskbar = app.system().taskbar();
    if (!taskbar)
        return false;
    auto above = taskbar->windows_above(MAIN_WINDOW_LABEL, COVER_TEST_MAX_WINDOWS);
    return above && cover_test(*above) == Cover::not_covered;
}

} // namespace

void handle_tray_event(App& app, const std::string& id)
{
    std::string_view pick = id;
    // Fixed ids are compared before the two prefixes. An id that matches nothing is ignored.
    if (pick == TRAY_ITEM_OPEN) {
        raise_main_window(app);
    } else if (pick == TRAY_ITEM_SETTINGS) {
        raise_main_window(app);
        emit_navigate(app, R"({"kind":"settings"})");
    } else if (pick == TRAY_ITEM_DND) {
        toggle_setting(app, true);
    } else if (pick == TRAY_ITEM_MUTE) {
        toggle_setting(app, false);
    } else if (pick == TRAY_ITEM_HIBERNATE) {
        if (app_locked(app)) {
            // The menu may have flipped a check mark, so both are set again from the settings.
            restore_check_items(app);
            return;
        }
        if (auto started = start_background_thread("", [&app] { hibernate_inactive_worker(app); }); !started)
            log_line(fmt::format("hibernate: not started ({})", started.error()));
    } else if (pick == TRAY_ITEM_RELOAD_ALL) {
        if (app_locked(app))
            return;
        // A refusal carries the progress of the reload already running, which is logged.
        if (auto reloading = reload_services(app); !reloading)
            log_line(fmt::format("reload all: already reloading ({} of {})", reloading.error().done,
                                 reloading.error().total));
    } else if (pick == TRAY_ITEM_LOCK) {
        lock_now(app, true);
    } else if (pick == TRAY_ITEM_QUIT) {
        log_line("quit: from the tray menu");
        exit_app(app, 0);
    } else if (pick == TRAY_ITEM_RESUME) {
        // No kind means resume; a pause item passes the part of its id after the prefix.
        pause(app, std::nullopt);
    } else if (pick.starts_with(PAUSE_ITEM_PREFIX)) {
        pause(app, std::string(pick.substr(PAUSE_ITEM_PREFIX.size())));
    } else if (pick.starts_with(SERVICE_ITEM_PREFIX)) {
        open_service(app, pick.substr(SERVICE_ITEM_PREFIX.size()));
    }
}

void on_tray_icon_event(App& app, const platform::TrayIconEvent& event)
{
    // Acting on the release alone makes a press and release count as one click.
    if (event.kind != platform::TrayIconEventKind::click || event.button != platform::MouseButton::left ||
        event.state != platform::ButtonState::up)
        return;
    auto main = app.system().window(MAIN_WINDOW_LABEL);
    if (!main)
        return;
    bool in_front = main_in_front(app);

    auto& values = tray_values(app);
    // A second click soon after the window was shown raises it again, so a double click doesn't
    // show and then hide it. This path leaves the stored time alone, so further clicks don't
    // extend the grace.
    if (within_grace(app, values.tray_shown_at())) {
        raise_main_window(app);
        return;
    }
    auto visible = main->is_visible();
    auto minimized = main->is_minimized();
    // An unreadable visibility counts as not shown, an unreadable minimized state as not
    // minimized.
    bool shown = visible && *visible && !(minimized && *minimized);
    if (shown && (in_front || app_is_foreground(app))) {
        // Hiding is used only when close to tray is active; otherwise the window is minimized.
        if (close_to_tray_active(app))
            (void)main->hide();
        else
            (void)main->minimize();
        return;
    }
    values.set_tray_shown_at(app.clock().monotonic());
    raise_main_window(app);
}

bool is_taskbar_class(std::string_view class_name)
{
    // Class names are compared whole and with their case.
    static constexpr std::array<std::string_view, 4> CLASSES = {
        "Shell_TrayWnd", "Shell_SecondaryTrayWnd", "NotifyIconOverflowWindow", "TopLevelWindowForOverflowXamlIsland"};
    for (auto c : CLASSES)
        if (class_name == c)
            return true;
    return false;
}

bool foreground_is_taskbar(App& app)
{
    auto* taskbar = app.system().taskbar();
    if (!taskbar)
        return false;
    auto name = taskbar->foreground_class_name();
    return name && is_taskbar_class(*name);
}

Cover cover_test(const platform::WindowsAbove& windows)
{
    // Without the main window's rectangle no overlap can be worked out, so it counts as not
    // covered.
    if (!windows.rect)
        return Cover::not_covered;
    const auto& main = *windows.rect;
    // Edges are computed in 64 bits so that position plus size has room for large coordinates.
    std::int64_t left = main.x, top = main.y;
    std::int64_t right = left + main.width, bottom = top + main.height;
    std::size_t looked_at = 0;
    for (const auto& w : windows.above) {
        // Skipped windows count towards the limit too, which bounds the loop and not just the
        // overlap tests.
        if (looked_at++ == COVER_TEST_MAX_WINDOWS)
            break;
        // Leaves out windows that don't count as cover, such as topmost ones, tool windows and our
        // own. An unknown cloaked state is taken as not cloaked.
        if (!w.visible || w.cloaked.value_or(false) || w.no_activate || w.tool_window || w.topmost ||
            w.own_process || is_taskbar_class(w.class_name) || !w.rect)
            continue;
        std::int64_t other_left = w.rect->x, other_top = w.rect->y;
        std::int64_t other_right = other_left + w.rect->width, other_bottom = other_top + w.rect->height;
        // Strict comparisons need a shared area. With the main window spanning 0 to 100, a
        // neighbour starting at 100 only touches it and doesn't cover it.
        if (left < other_right && other_left < right && top < other_bottom && other_top < bottom)
            return Cover::covered;
    }
    return Cover::not_covered;
}

} // namespace ombrix
