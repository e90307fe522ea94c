#include "shell/badge_refresh.h"

#include "platform/taskbar.h"
#include "shell/app.h"
#include "shell/badge_picture.h"
#include "shell/tray_values.h"

#include <algorithm>

namespace ombrix {

void badge_check(App& app)
{
    if (auto change = unread_totals_changed(app); change.changed)
        refresh_tray_badge(app, change.totals);
}

void badge_refresh_after_settings(App& app)
{
    refresh_tray_badge(app, unread_totals_changed(app).totals);
}

void refresh_tray_badge(App& app, UnreadTotals totals)
{
    bool dock_badge = true;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        dock_badge = shared.state.settings.dock_badge;
    }
    if (!dock_badge)
        totals = {};

    auto& values = tray_values(app);
    if (app.tray_checks()) {
        if (auto record = values.tray())
            (void)record->icon->set_tooltip(tray_tooltip(dock_badge, totals));
        paint_tray_attention_dot(app, totals.total > 0 || totals.attention);
    }

    if (!app.system().window(MAIN_WINDOW_LABEL))
        return;
    std::int32_t badge = totals.total > 0 ? static_cast<std::int32_t>(std::min<std::uint32_t>(totals.total, 10))
                         : totals.attention ? 0
                                            : -1;
    // An exchange, so that two refreshes never paint the same value twice.
    if (values.last_badge.exchange(badge) == badge)
        return;
    auto* taskbar = app.system().taskbar();
    if (!taskbar)
        return;
    if (badge < 0) {
        (void)taskbar->remove_overlay(MAIN_WINDOW_LABEL);
        return;
    }
    auto text = badge_text(badge);
    (void)taskbar->set_overlay(MAIN_WINDOW_LABEL, paint_overlay(text.glyphs, text.cell));
}

void paint_tray_attention_dot(App& app, bool show)
{
    auto record = tray_values(app).tray();
    if (!app.tray_checks() || !record || !record->base_picture)
        return;
    if (record->dot_shown.exchange(show) == show)
        return;
    (void)record->icon->set_picture(show ? paint_attention_dot(*record->base_picture) : *record->base_picture);
}

void stop_taskbar_flash(App& app, platform::Window& window)
{
    if (!tray_values(app).taskbar_flash_requested.exchange(false))
        return;
    if (auto* taskbar = app.system().taskbar())
        (void)taskbar->request_attention(window.label(), platform::AttentionKind::none);
}

} // namespace ombrix
