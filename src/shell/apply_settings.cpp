/*
 * Carries changed settings out into the running program: window, tray, pages, service views and
 * login entry. apply_settings compares the new values with the old field by field and, tray marks
 * aside, acts on what differs. Several steps are posted to the main loop or run on a background
 * thread, so they may finish after it returns. The state lock is held for short spells and is free
 * again before windows, tray or views are touched.
 */
#include "shell/apply_settings.h"

#include "base/log.h"
#include "bridge/page_call.h"
#include "chrome/identity.h"
#include "services/mute_all.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/badge_refresh.h"
#include "shell/theme.h"
#include "shell/tray_menu.h"
#include "shell/tray_values.h"
#include "shell/window_title.h"

#include <cmath>

namespace ombrix {

namespace {

bool zoom_differs(double a, double b)
{
    // The comparison is exact, and NaN counts as a change even against NaN.
    return std::isnan(a) || std::isnan(b) || a != b;
}

void apply_zoom(App& app, double zoom)
{
    auto window = app.system().window(MAIN_WINDOW_LABEL);
    auto chrome = app.system().webview(CHROME_LABEL);
    if (window && chrome)
        apply_ui_zoom(app, std::move(window), std::move(chrome), zoom);
}

void apply_theme(App& app, std::string_view theme)
{
    auto window = app.system().window(MAIN_WINDOW_LABEL);
    // Without the main window the menus keep their theme too, since the whole step ends here.
    if (!window)
        return;
    ThemeChoice choice = theme_from_setting(theme);
    (void)set_window_theme(app, window, choice);
    // Native menus belong to the main thread; a failed post or call is dropped like the others.
    (void)app.loop().call([&app, choice] { (void)set_menu_theme(app, choice); }, MAIN_CALL_DEADLINE);
    for (const auto& view : app.system().window_webviews(MAIN_WINDOW_LABEL))
        (void)set_webview_theme(app, view->label(), choice);
}

std::expected<void, std::string> switch_login_item(App& app, bool on)
{
    // A missing facility is reported as an error rather than ignored, so that
    // apply_launch_at_login puts the switch back.
    auto* facility = app.system().login_item();
    if (!facility)
        return std::unexpected(std::string("launch at login is not available on this system"));
    std::string name = login_entry_name(chrome::APP_IDENTIFIER);
    // Turning off needs just the entry's name, so a program path that cannot be found does not
    // stand in its way.
    if (!on)
        return facility->disable(name);
    auto program = app.system().program_file();
    if (!program)
        return std::unexpected(program.error());
    // The quotes keep a path with spaces in one piece when the entry is run as a command line.
    return facility->enable(name, "\"" + *program + "\"");
}

// A switch that could not be moved is stored back where it was, so that the chrome never shows a state the
// system does not have: the Settings view re-reads the state at once.
void apply_launch_at_login(App& app, bool on)
{
    auto switched = switch_login_item(app, on);
    if (switched)
        return;
    log_line("launch at login: " + switched.error());
    {
        // The guard's block ends before the notice and the event, so the refresh does not meet a
        // lock held here.
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Reached only after a change, so `!on` is the earlier value: a failed turn-on stores
        // false. Just this one field is written, which leaves other settings changed meanwhile
        // alone.
        shared.state.settings.launch_at_login = !on;
        shared.request_save();
    }
    app.post_notice((on ? "Couldn’t turn on launch at login: " : "Couldn’t turn off launch at login: ") +
                    switched.error());
    app.emit_to_chrome(ChromeEvent::navigate, R"({"kind":"refresh"})");
}

void set_tray_marks(App& app, bool dnd, bool mute_all)
{
    auto record = tray_values(app).tray();
    if (!record)
        return;
    // Each item's handle is taken under its own lock, one after the other, and the mark set without it.
    auto dnd_item = record->dnd_item();
    (void)set_menu_checked(app, dnd_item, dnd);
    auto mute_item = record->mute_item();
    (void)set_menu_checked(app, mute_item, mute_all);
}

} // namespace

std::vector<std::string> loaded_services(App& app, bool skip_private)
{
    std::vector<std::string> ids;
    auto& shared = app.shared();
    auto guard = shared.lock();
    // The snapshot and the service list are read under one guard, so they describe the same
    // moment. Ids are copied out, as the list is used after the lock is freed.
    auto snapshot = runtime_snapshot(shared.state, shared.runtimes, app.clock().monotonic());
    for (const auto& service : shared.state.services) {
        if (skip_private && service.is_private)
            continue;
        for (const auto& runtime : snapshot)
            if (runtime.id == service.id && runtime.loaded()) {
                ids.push_back(service.id);
                break;
            }
    }
    return ids;
}

std::string login_entry_name(std::string_view identifier)
{
    // Turning on and turning off both use this name; if it changed, an entry made under the old
    // one would no longer be found.
    if (identifier == chrome::APP_IDENTIFIER)
        return std::string(chrome::PRODUCT_NAME);
    return std::string(identifier);
}

void apply_settings(App& app, const Settings& now, const Settings& before)
{
    if (zoom_differs(now.ui_zoom, before.ui_zoom))
        apply_zoom(app, now.ui_zoom);

    if (now.theme != before.theme)
        apply_theme(app, now.theme);

    if (now.launch_at_login != before.launch_at_login)
        apply_launch_at_login(app, now.launch_at_login);

    // Not tied to a comparison: the marks are brought in line with the settings on each call.
    set_tray_marks(app, now.dnd, now.mute_all);

    if (now.mute_all != before.mute_all)
        (void)app.loop().post([&app] { apply_mute_all(app); });

    if (now.dnd_until != before.dnd_until || now.dnd != before.dnd)
        schedule_title_refresh(app);

    if (now.dock_badge != before.dock_badge) {
        update_window_title(app);
        (void)app.loop().post([&app] { badge_refresh_after_settings(app); });
    }

    if (now.disabled_keys != before.disabled_keys || now.key_map != before.key_map)
        push_keys_to_pages(app);

    // Only the step from on to off matters here, to end a flash that may be under way. The job
    // owns the window handle until it has run.
    if (before.flash_taskbar && !now.flash_taskbar)
        if (auto window = app.system().window(MAIN_WINDOW_LABEL))
            (void)app.loop().post([&app, window = std::move(window)] { stop_taskbar_flash(app, *window); });

    if (now.nav_bar != before.nav_bar) {
        // The ids are gathered first so that the hook is called without the state lock.
        auto ids = loaded_services(app, false);
        auto& hook = service_views_record(app).update_pill;
        if (hook)
            for (const auto& id : ids)
                hook(app, id, false, false);
    }

    // Acceleration outranks extensions: when both change, `!acceleration` is false and the private
    // services are rebuilt as well.
    bool acceleration = now.hardware_acceleration != before.hardware_acceleration;
    if (!acceleration && now.extensions_on == before.extensions_on)
        return;
    // Private services never run extensions: a switch of extensions alone leaves their views as they are.
    auto ids = loaded_services(app, !acceleration);
    // The restart gets its own thread so that apply_settings need not wait for it. If the thread
    // cannot start, the failure is logged and the new settings stay stored while the views run on
    // as they were.
    auto started = start_background_thread("rebuild views", [&app, ids = std::move(ids)]() mutable {
        restart_services(app, std::move(ids));
    });
    if (!started)
        log_line("could not rebuild the service views: " + started.error());
}

} // namespace ombrix
