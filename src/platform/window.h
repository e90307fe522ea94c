#pragma once

#include "platform/geometry.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// Every failure of a window or web-view call is the backend's one-line reason.
template <class T>
using PlatformResult = std::expected<T, std::string>;

struct WindowOptions {
    std::string label;
    std::string title;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<Theme> theme; // none: follow the system
    bool visible = true;
};

enum class WindowEventKind {
    resized,
    moved,
    scale_factor_changed,
    focus_gained,
    focus_lost,
    theme_changed,
    close_requested,
    destroyed,
    file_drop,
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::resized;
    PhysicalSize size;              // resized
    PhysicalPosition position;      // moved
    double scale_factor = 1.0;      // scale_factor_changed
    Theme theme = Theme::light;     // theme_changed: the system's new theme
    // close_requested only: a handler that sets this keeps the window open.
    bool prevent_close = false;
};

// A native top-level window. Handles are shared; a handle outlives its window, and every call on a window
// that was destroyed answers an error. Every call is made on the main thread.
class Window {
public:
    using EventHandler = std::function<void(WindowEvent&)>;

    virtual ~Window() = default;

    virtual const std::string& label() const = 0;
    virtual bool alive() const = 0;

    virtual PlatformResult<PhysicalSize> inner_size() = 0;
    virtual PlatformResult<PhysicalSize> outer_size() = 0;
    virtual PlatformResult<PhysicalPosition> outer_position() = 0;
    virtual PlatformResult<double> scale_factor() = 0;
    // The monitor the window is on (none when the system cannot tell), with its work area.
    virtual PlatformResult<std::optional<Monitor>> current_monitor() = 0;
    virtual PlatformResult<std::vector<Monitor>> available_monitors() = 0;
    virtual PlatformResult<bool> is_maximized() = 0;
    virtual PlatformResult<bool> is_fullscreen() = 0;
    virtual PlatformResult<bool> is_minimized() = 0;
    virtual PlatformResult<bool> is_visible() = 0;
    virtual PlatformResult<bool> is_focused() = 0;
    // The theme the window shows now: its own when one was set, else the system's.
    virtual PlatformResult<Theme> theme() = 0;
    virtual PlatformResult<std::string> title() = 0;

    virtual PlatformResult<void> set_size(PhysicalSize size) = 0;
    virtual PlatformResult<void> set_min_inner_size(std::optional<LogicalSize> size) = 0;
    virtual PlatformResult<void> set_position(PhysicalPosition position) = 0;
    // Centres the window on its current monitor.
    virtual PlatformResult<void> center() = 0;
    virtual PlatformResult<void> show() = 0;
    virtual PlatformResult<void> hide() = 0;
    virtual PlatformResult<void> minimize() = 0;
    virtual PlatformResult<void> unminimize() = 0;
    // Asks for full screen on or off. The system changes it in its own time: `shown` runs on the main thread
    // once the window is seen in the asked state (at once when it is in it already). It never runs when the
    // window is destroyed first or the system ignores the request, so a caller waits for it with a deadline.
    virtual PlatformResult<void> set_fullscreen(bool fullscreen, std::function<void()> shown) = 0;
    virtual PlatformResult<void> set_focus() = 0;
    // Starts moving the window with the pointer, as a press on its title bar does (the chrome draws its own).
    virtual PlatformResult<void> start_dragging() = 0;
    // Maximises the window, or gives it back its size when it is maximised.
    virtual PlatformResult<void> toggle_maximize() = 0;
    virtual PlatformResult<void> set_title(std::string_view title) = 0;
    // None follows the system.
    virtual PlatformResult<void> set_theme(std::optional<Theme> theme) = 0;
    virtual PlatformResult<void> set_background_color(Rgba color) = 0;
    // Closes the window without a close request; its web views close with it.
    virtual PlatformResult<void> destroy() = 0;

    // One handler per window; a later call replaces it. It runs on the main thread.
    virtual void set_event_handler(EventHandler handler) = 0;
};

} // namespace ombrix::platform
