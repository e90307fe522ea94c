#pragma once

// The main window "main": its creation settings and the two checks that keep a restored window usable.

#include "platform/window.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr double MAIN_WIDTH = 1280;
inline constexpr double MAIN_HEIGHT = 820;
inline constexpr double MAIN_MIN_WIDTH = 480;
inline constexpr double MAIN_MIN_HEIGHT = 400;

// The window's own theme for the `theme` setting: "light" or "dark", anything else follows the system.
std::optional<platform::Theme> window_theme_for_setting(std::string_view theme);

struct Placement {
    platform::PhysicalSize size;
    platform::PhysicalPosition position;
    bool operator==(const Placement&) const = default;
};

// A window at `current` made to fit the work area: each side no longer than the area's, then the position
// clamped so that the window lies inside it.
Placement fit_into_work_area(Placement current, platform::PhysicalRect work_area);

// Whether a box 100·s by 40·s pixels at the window's top-left corner (s the monitor's scale factor, each
// product cut to a whole number) overlaps some monitor, so that the title bar can be reached.
bool title_bar_reachable(platform::PhysicalPosition position, const std::vector<platform::Monitor>& monitors);

// Both checks on a live window; every failing query leaves the window as it is. Main thread.
void keep_inside_work_area(platform::Window& window);
void keep_title_bar_reachable(platform::Window& window);

// Creates "main" hidden, with the title, sizes and theme of the settings. Main thread.
platform::PlatformResult<std::shared_ptr<platform::Window>> create_main_window(App& app, std::string_view theme_setting);

} // namespace ombrix
