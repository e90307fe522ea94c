/*
 * Creates the main window and corrects its placement on the screen. The two keep_ functions read
 * the window's state, pass plain numbers to fit_into_work_area or title_bar_reachable, and touch
 * the window only when the result calls for it. They are best effort: a failed query leaves the
 * window alone, and failed changes are ignored.
 */
#include "shell/main_window.h"

#include "shell/app.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ombrix {

// Any text but these two exact words gives none, and the window is then created without a chosen
// theme.
std::optional<platform::Theme> window_theme_for_setting(std::string_view theme)
{
    if (theme == "light")
        return platform::Theme::light;
    if (theme == "dark")
        return platform::Theme::dark;
    return std::nullopt;
}

Placement fit_into_work_area(Placement current, platform::PhysicalRect work)
{
    Placement fitted = current;
    fitted.size.width = std::min(current.size.width, work.width);
    fitted.size.height = std::min(current.size.height, work.height);
    // The window is no larger than the area now, so the upper bound is never below the lower one.
    auto clamp_axis = [](std::int32_t at, std::int32_t start, std::int32_t area, std::int32_t extent) {
        // Summed in 64 bits, since start plus area may not fit in 32. With start 0, area 1920 and
        // extent 400 the last valid place is 1520, so a window at 1800 moves there.
        std::int64_t last = std::int64_t{start} + area - extent;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(at, start, std::max<std::int64_t>(start, last)));
    };
    fitted.position.x = clamp_axis(current.position.x, work.x, work.width, fitted.size.width);
    fitted.position.y = clamp_axis(current.position.y, work.y, work.height, fitted.size.height);
    return fitted;
}

bool title_bar_reachable(platform::PhysicalPosition position, const std::vector<platform::Monitor>& monitors)
{
    for (const auto& m : monitors) {
        // A box of 100 by 40 logical pixels at the window's top left corner stands for the title
        // bar, scaled for each monitor: 150 by 60 at 1.5. It must overlap the monitor, not just
        // touch it: at x = -150 it misses a monitor starting at 0, at -149 it counts.
        auto box_width = static_cast<std::int64_t>(std::trunc(100.0 * m.scale_factor));
        auto box_height = static_cast<std::int64_t>(std::trunc(40.0 * m.scale_factor));
        std::int64_t left = position.x, top = position.y;
        bool across = left + box_width > m.rect.x && left < std::int64_t{m.rect.x} + m.rect.width;
        bool down = top + box_height > m.rect.y && top < std::int64_t{m.rect.y} + m.rect.height;
        if (across && down)
            return true;
    }
    return false;
}

void keep_inside_work_area(platform::Window& window)
{
    auto size = window.outer_size();
    auto position = window.outer_position();
    auto monitor = window.current_monitor();
    auto maximized = window.is_maximized();
    auto fullscreen = window.is_fullscreen();
    if (!size || !position || !monitor || !*monitor || !maximized || !fullscreen || *maximized || *fullscreen)
        return;
    Placement now{*size, *position};
    Placement fitted = fit_into_work_area(now, (*monitor)->work_area);
    // Size goes first because the fitted position was worked out for the reduced size.
    if (fitted.size != now.size)
        (void)window.set_size(fitted.size);
    if (fitted.position != now.position)
        (void)window.set_position(fitted.position);
}

void keep_title_bar_reachable(platform::Window& window)
{
    auto position = window.outer_position();
    auto maximized = window.is_maximized();
    auto fullscreen = window.is_fullscreen();
    auto monitors = window.available_monitors();
    // An empty monitor list has to stop here: title_bar_reachable would answer false for it and
    // the window would be centred for no reason.
    if (!position || !maximized || !fullscreen || !monitors || *maximized || *fullscreen || monitors->empty())
        return;
    if (!title_bar_reachable(*position, *monitors))
        (void)window.center();
}

platform::PlatformResult<std::shared_ptr<platform::Window>> create_main_window(App& app, std::string_view theme_setting)
{
    platform::WindowOptions options{
        .label = std::string(MAIN_WINDOW_LABEL),
        .title = "Ombrix",
        .inner_size = {MAIN_WIDTH, MAIN_HEIGHT},
        .min_inner_size = platform::LogicalSize{MAIN_MIN_WIDTH, MAIN_MIN_HEIGHT},
        .theme = window_theme_for_setting(theme_setting),
        .visible = false,
    };
    return app.system().create_window(options);
}

} // namespace ombrix
