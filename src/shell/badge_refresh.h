#pragma once

// The unread total and attention mark shown on the tray (tooltip and dot) and on the taskbar button of
// "main" (the overlay). Each display changes only when what it shows changed. All of it runs on the main
// thread.

#include "platform/window.h"
#include "shell/badge_counts.h"

namespace ombrix {

class App;

// Refreshes the displays when the totals changed since they were last reported.
void badge_check(App& app);

// Refreshes the displays whatever the totals did: `dockBadge` may have changed.
void badge_refresh_after_settings(App& app);

// The tooltip, the dot and the overlay for these totals; with `dockBadge` off they show no count.
void refresh_tray_badge(App& app, UnreadTotals totals);

// Paints the dot on the tray picture or takes it off, when that changes anything.
void paint_tray_attention_dot(App& app, bool show);

// Ends the flashing of the window's taskbar button that a notification asked for; nothing when none did.
void stop_taskbar_flash(App& app, platform::Window& window);

} // namespace ombrix
